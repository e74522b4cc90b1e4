// Order notices by WhatsApp, to the order's sender or to its recipient (`tipo_destinatario`), at a phone number
// that the company's stored order holds for that person, about the state the order holds (a courier only about
// his own orders); the message is written here from the stored order.
import { Refusal } from "../_shared/backend.ts";
import {
    type Aviso,
    destinoDe,
    detallesDeOrden,
    enviarWhatsApp,
    fraseDelEstado,
    noEsDestinatario,
    normalizarTelefono,
    ordenDelAviso,
    registroDeOrden,
    serveAviso,
} from "../_shared/avisos.ts";

interface Mensaje {
    telefono: string;
    texto: string;
}

Deno.serve(serveAviso<Mensaje>("send-order-whatsapp", async (body, tenantId, remitente, plazo) => {
    const dado = destinoDe(body, "telefono");
    const pedido = normalizarTelefono(dado);
    if (!pedido) throw new Refusal(400, "invalid_request", "telefono es obligatorio");
    if (typeof body.tipo_destinatario !== "boolean") {
        throw new Refusal(400, "invalid_request", "tipo_destinatario debe ser verdadero o falso");
    }
    const aDestinatario = body.tipo_destinatario;
    const delAviso = await ordenDelAviso(body, tenantId, remitente, plazo);
    const { ordenId, orden, tipo, estado } = delAviso;
    const telefonos = aDestinatario ? orden.telefonos_destinatario : orden.telefonos_emisor;
    const telefono = telefonos.map(normalizarTelefono).find((t) => t === pedido);
    if (!telefono) throw noEsDestinatario();
    const nombre = (aDestinatario ? orden.destinatario : orden.emisor) ?? "";
    const sujeto = aDestinatario && orden.emisor ? `El envío que te mandó ${orden.emisor}` : "Tu envío";
    const saludo = `Hola${nombre ? " " + nombre : ""}. ${sujeto} #${orden.numero_orden} ${fraseDelEstado(estado)}.`;
    const lineas = [
        orden.empresa ? `*${orden.empresa}*` : "",
        saludo,
        ...detallesDeOrden(orden).map(([k, v]) => `${k}: ${v}`),
    ];
    // deno-lint-ignore no-control-regex
    const limpio = lineas.filter((l) => l).join("\n").replace(/[\u0000-\u0009\u000b-\u001f\u007f]/g, " ");
    const aviso: Aviso = {
        funcion: "send-order-whatsapp",
        tenantId,
        destino: telefono,
        tipo,
        ordenId,
        asunto: saludo,
        registro: registroDeOrden(body, "telefono", dado, aDestinatario, delAviso),
    };
    return { aviso, mensaje: { telefono, texto: limpio } };
}, (m, aviso, plazo) => enviarWhatsApp(m, aviso, plazo)));
