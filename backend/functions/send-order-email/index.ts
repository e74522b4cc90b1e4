// Order notices and the mass e-mail by e-mail. An order notice goes to the order's sender (or its recipient,
// when the address given is his), as the company's stored order names them; the mass e-mail (type exactly
// "email_masivo") only to one of the company's own senders, and only by the company's administrators and
// employees, whose page it is. The message is written here, every text in it escaped; the caller's body
// chooses nothing but which of those people, and the event must be the order's stored state.
import { Refusal, rpc } from "../_shared/backend.ts";
import {
    type Aviso,
    destinoDe,
    detallesDeOrden,
    enviarCorreo,
    escaparHtml,
    fraseDelEstado,
    noEsDestinatario,
    ordenDelAviso,
    registroDeOrden,
    serveAviso,
    texto,
    textoLimpio,
} from "../_shared/avisos.ts";

interface Correo {
    para: string;
    asunto: string;
    html: string;
    texto: string;
}

const clave = (email: string) => email.trim().toLowerCase();

function parrafos(t: string): string {
    return escaparHtml(t).replace(/\r?\n/g, "<br>");
}

// The mass e-mail: the page's title as subject (one line) and heading, its message as text, and one picture per
// web address given (any other entry is dropped); control characters are dropped from both texts.
function correoMasivo(body: Record<string, unknown>, para: string): { correo: Correo; imagenes: string[] } {
    const titulo = textoLimpio(texto(body, "titulo"), false);
    const mensaje = textoLimpio(texto(body, "mensaje"), true);
    const entradas: unknown[] = Array.isArray(body.imagenes_urls) ? body.imagenes_urls : [];
    const imagenes = entradas.filter((url): url is string =>
        typeof url === "string" && /^https?:\/\//i.test(url) && url === textoLimpio(url, false)
    );
    let html = `<h1>${escaparHtml(titulo)}</h1><p>${parrafos(mensaje)}</p>`;
    for (const url of imagenes) html += `<img src="${escaparHtml(url)}" alt="">`;
    return { correo: { para, asunto: titulo, html, texto: `${titulo}\n\n${mensaje}` }, imagenes };
}

// Who may send the mass e-mail: its page's users (and the deployment's own privileged key).
const ROLES_EMAIL_MASIVO = ["ADMINISTRADOR", "EMPLEADO"];

Deno.serve(serveAviso<Correo>("send-order-email", async (body, tenantId, remitente, plazo) => {
    if (body.tipo === "email_masivo" && remitente.rol !== null && !ROLES_EMAIL_MASIVO.includes(remitente.rol)) {
        throw new Refusal(
            403,
            "role_not_allowed",
            "Solo los administradores y empleados de la empresa envían el email masivo",
        );
    }
    const dado = destinoDe(body, "email");
    const email = dado.trim();
    if (!email) throw new Refusal(400, "invalid_request", "email es obligatorio");
    if (body.tipo === "email_masivo") {
        const r = await rpc("es_email_de_emisor", { p_tenant_id: tenantId, p_email: email }, plazo);
        if (r.status !== 200) throw new Error("es_email_de_emisor: " + JSON.stringify(r.body));
        if (r.body !== true) {
            throw new Refusal(403, "recipient_not_allowed", "La dirección no es la de un emisor de la empresa");
        }
        const { correo, imagenes } = correoMasivo(body, email);
        const aviso: Aviso = {
            funcion: "send-order-email",
            tenantId,
            destino: email,
            tipo: "email_masivo",
            ordenId: null,
            asunto: correo.asunto,
            registro: {
                // as the caller gave it, as an order notice's record keeps it
                email: dado,
                tipo: "email_masivo",
                titulo: correo.asunto,
                mensaje: textoLimpio(texto(body, "mensaje"), true),
                imagenes_urls: imagenes,
            },
        };
        return { aviso, mensaje: correo };
    }

    const delAviso = await ordenDelAviso(body, tenantId, remitente, plazo);
    const { ordenId, orden, tipo, estado } = delAviso;
    const aEmisor = orden.emails_emisor.find((e) => clave(e) === clave(email));
    const aDestinatario = aEmisor ? undefined : orden.emails_destinatario.find((e) => clave(e) === clave(email));
    const para = aEmisor ?? aDestinatario;
    if (!para) throw noEsDestinatario();
    const nombre = (aEmisor ? orden.emisor : orden.destinatario) ?? "";
    const sujeto = !aEmisor && orden.emisor ? `El envío que te mandó ${orden.emisor}` : "Tu envío";
    const empresa = orden.empresa ?? "";
    const frase = `${sujeto} #${orden.numero_orden} ${fraseDelEstado(estado)}.`;
    const detalles = detallesDeOrden(orden);
    const foto = estado === "ENTREGADO" && orden.foto_entrega && /^https:\/\//i.test(orden.foto_entrega)
        ? orden.foto_entrega
        : null;
    const html = [
        `<p>Hola${nombre ? " " + escaparHtml(nombre) : ""},</p>`,
        `<p>${escaparHtml(frase)}</p>`,
        detalles.length
            ? `<ul>${detalles.map(([k, v]) => `<li><b>${escaparHtml(k)}:</b> ${escaparHtml(v)}</li>`).join("")}</ul>`
            : "",
        foto ? `<p><a href="${escaparHtml(foto)}">Ver la foto de la entrega</a></p>` : "",
        empresa ? `<p>${escaparHtml(empresa)}</p>` : "",
    ].join("");
    const plano = [
        `Hola${nombre ? " " + nombre : ""},`,
        frase,
        ...detalles.map(([k, v]) => `${k}: ${v}`),
        empresa,
    ].filter((l) => l).join("\n");
    const asunto = `${empresa ? empresa + ": " : ""}${frase}`;
    const aviso: Aviso = {
        funcion: "send-order-email",
        tenantId,
        destino: para,
        tipo,
        ordenId,
        asunto,
        registro: registroDeOrden(body, "email", email, !aEmisor, delAviso),
    };
    return { aviso, mensaje: { para, asunto, html, texto: plano } };
}, (m, aviso, plazo) => enviarCorreo(m, aviso, plazo)));
