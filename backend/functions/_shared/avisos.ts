// What the two notice functions share. A notice goes out in a company's name, so it is no relay: the caller must
// be a user of that company who may write (the platform administrator and the privileged key for any company),
// the addressee and what the notice tells come from the company's own stored order (or, for the mass e-mail,
// from its own senders), a courier speaks only of his own orders, every text is written into the message
// escaped, and a caller and a company send only so many a minute. The message is then handed to the mail
// service or the WhatsApp service that the deployment's settings name.
import {
    answer,
    bearerOf,
    callerOf,
    env,
    isUuid,
    jsonObjectOf,
    messageOf,
    Plazo,
    PLAZO_FUNCION_MS,
    Refusal,
    type Reply,
    rest,
    rpc,
} from "./backend.ts";

export interface Remitente {
    authId: string | null; // null for the privileged key
    rol: string | null; // upper case; null for the privileged key
}

export const ESTADOS = [
    "POR ENVIAR",
    "EN TRANSITO",
    "EN REPARTO",
    "LISTO PARA RECOGER",
    "ENTREGADO",
    "ATRASADO",
    "CANCELADA",
    "POR RECOGER",
    "EN CAMINO",
    "RECOGIDO",
];

function invalido(message: string): never {
    throw new Refusal(400, "invalid_request", message);
}

export function texto(body: Record<string, unknown>, key: string): string {
    const v = body[key];
    if (v === undefined || v === null) return "";
    if (typeof v !== "string") invalido(`${key} debe ser un texto`);
    return v;
}

// deno-lint-ignore no-control-regex
const CONTROLES = /[\u0000-\u001f\u007f]/;
// deno-lint-ignore no-control-regex
const CONTROLES_SALVO_LINEAS = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/g;

// An address or phone the notice is for: a text without control characters or broken characters (half of a
// UTF-16 pair), which the database and the services refuse or read otherwise.
export function destinoDe(body: Record<string, unknown>, key: string): string {
    const v = texto(body, key);
    if (CONTROLES.test(v) || !v.isWellFormed()) {
        invalido(`${key} contiene caracteres de control o no válidos`);
    }
    return v;
}

// A text the caller writes into a message (the mass e-mail's title and message): control characters dropped
// (line breaks and tabs kept where `lineas`, else made blanks), a broken character made U+FFFD. A NUL or half
// of a UTF-16 pair reached the database's JSON and the request failed with 500.
export function textoLimpio(t: string, lineas: boolean): string {
    const limpio = t.toWellFormed().replace(CONTROLES_SALVO_LINEAS, "");
    return lineas ? limpio : limpio.replace(/[\t\r\n]+/g, " ");
}

// Who sends, for which company. The privileged key may send for any company; a user only for his own (the
// platform administrator for any), and only while he may write: a suspended user, or one of a suspended
// company, sends nothing.
async function remitenteDe(req: Request, body: Record<string, unknown>, plazo: Plazo): Promise<Remitente> {
    const token = bearerOf(req);
    if (!token) throw new Refusal(401, "not_authenticated", "Falta la sesión del usuario");
    if (token === env("SUPABASE_SERVICE_ROLE_KEY")) return { authId: null, rol: null };
    let caller;
    try {
        caller = await callerOf(req, plazo);
    } catch (e) {
        if (e instanceof Refusal && e.status === 403) {
            throw new Refusal(403, "not_member", "El usuario no pertenece a ninguna empresa");
        }
        throw e;
    }
    if (caller.rol !== "SUPER_ADMIN" && caller.tenantId !== body.tenant_id) {
        throw new Refusal(403, "not_member", "El usuario no pertenece a esta empresa");
    }
    if (!caller.puedeEscribir) {
        throw new Refusal(403, "read_only", "Una cuenta suspendida o de una empresa suspendida no envía avisos");
    }
    return { authId: caller.authId, rol: caller.rol };
}

export interface Aviso {
    funcion: string;
    tenantId: string;
    destino: string; // the address or phone it goes to
    tipo: string; // "email_masivo", "orden_creada" or the order's new state ("en_reparto", …)
    ordenId: string | null; // the stored order it tells of; null for the mass e-mail
    asunto: string; // the subject as written (for WhatsApp, its greeting line)
    // What the record keeps of the request: for an order notice the address or phone as given, the kind, whom it
    // went to (`tipo_destinatario`) and the order's id and state; for the mass e-mail its texts and pictures.
    registro: Record<string, unknown>;
}

// Counts the notice against the limits and records it (registrar_aviso, which bounds what it keeps); a caller or
// company over its share gets 429, a record the database refuses 400. Answers the record and whether the notice
// repeats the latest one of its order to its destination.
async function registrar(a: Aviso, remitente: Remitente, plazo: Plazo): Promise<{ id: number; repetido: boolean }> {
    const r = await rpc("registrar_aviso", {
        p_funcion: a.funcion,
        p_tenant_id: a.tenantId,
        p_usuario: remitente.authId,
        p_destino: a.destino,
        p_tipo: a.tipo,
        p_orden: a.ordenId,
        p_asunto: a.asunto,
        p_payload: a.registro,
    }, plazo);
    if (r.status === 429) {
        throw new Refusal(429, "rate_limited", messageOf(r), { "Retry-After": "60" });
    }
    if (r.status >= 400 && r.status < 500) {
        throw new Refusal(400, "invalid_request", `El aviso no se puede registrar: ${messageOf(r)}`);
    }
    if (r.status !== 200 || typeof r.body?.id !== "number") throw new Error(`registrar_aviso: ${messageOf(r)}`);
    return { id: r.body.id, repetido: r.body.repetido === true };
}

async function marcar(id: number, estado: "enviado" | "fallido") {
    try {
        const r = await rest("PATCH", `avisos_enviados?id=eq.${id}`, { estado }, "return=minimal", new Plazo(5000));
        if (r.status >= 300) console.error(`❌ Aviso ${id} sin marcar: ${messageOf(r)}`);
    } catch (e) {
        console.error(`❌ Aviso ${id} sin marcar:`, e instanceof Error ? e.message : String(e));
    }
}

// A service that refused or failed: what the function answers.
export class EntregaFallida extends Error {}

// Wraps a notice function: POST with a JSON object that names its company (and whose order, when it names one,
// is that company's), the caller checked, then `preparar` finds the addressee and writes the message; the notice
// is counted and recorded, handed on by `entregar`, and marked sent (200) or failed (502). A repeat of the latest
// notice of its order to its destination within the hour is answered as already sent (200, `ya_enviado`) and
// not handed on again: the program takes any 200 as sent.
export function serveAviso<M>(
    funcion: string,
    preparar: (
        body: Record<string, unknown>,
        tenantId: string,
        remitente: Remitente,
        plazo: Plazo,
    ) => Promise<{ aviso: Aviso; mensaje: M }>,
    entregar: (mensaje: M, aviso: Aviso, plazo: Plazo) => Promise<void>,
) {
    return async (req: Request): Promise<Response> => {
        if (req.method === "OPTIONS") return answer(200, "ok");
        const plazo = new Plazo(PLAZO_FUNCION_MS);
        try {
            if (req.method !== "POST") throw new Refusal(405, "method_not_allowed", "Solo se acepta POST");
            const b = await jsonObjectOf(req);
            if (!isUuid(b.tenant_id)) invalido("tenant_id es obligatorio");
            const orden = b.orden;
            if (orden !== undefined && (typeof orden !== "object" || orden === null || Array.isArray(orden))) {
                invalido("orden debe ser un objeto");
            }
            const ordenTenant = (orden as Record<string, unknown> | undefined)?.tenant_id;
            if (ordenTenant !== undefined && ordenTenant !== b.tenant_id) {
                invalido("orden.tenant_id nombra otra empresa");
            }
            const remitente = await remitenteDe(req, b, plazo);
            const { aviso, mensaje } = await preparar(b, b.tenant_id as string, remitente, plazo);
            const { id, repetido } = await registrar({ ...aviso, funcion }, remitente, plazo);
            if (repetido) {
                return answer(200, {
                    success: true,
                    ya_enviado: true,
                    mensaje: "Este aviso ya se envió a este destino; no se envía de nuevo",
                });
            }
            try {
                await entregar(mensaje, { ...aviso, funcion }, plazo);
            } catch (e) {
                await marcar(id, "fallido");
                console.error(`❌ ${funcion}: no se entregó:`, e instanceof Error ? e.message : String(e));
                if (e instanceof Refusal) throw e;
                throw new Refusal(502, "delivery_failed", "El servicio de envío no aceptó el mensaje");
            }
            await marcar(id, "enviado");
            return answer(200, { success: true });
        } catch (e) {
            if (e instanceof Refusal) {
                return answer(e.status, { success: false, error: e.message, code: e.code }, e.headers);
            }
            console.error(`❌ ${funcion}:`, e instanceof Error ? e.name + ": " + e.message : String(e));
            return answer(500, { success: false, error: "Error interno del servidor", code: "internal_error" });
        }
    };
}

// The order of the company a notice is about, with whom it may reach (backend function destinos_de_orden).
export interface DestinosDeOrden {
    numero_orden: string;
    estado: string;
    emisor: string | null;
    destinatario: string | null;
    direccion_destino: string | null;
    provincia_destino: string | null;
    fecha_estimada_entrega: string | null;
    repartidor: string | null;
    foto_entrega: string | null;
    empresa: string | null;
    pais: string;
    asignada_al_remitente: boolean; // a courier caller's own order (named by him, or he is a master courier)
    emails_emisor: string[];
    telefonos_emisor: string[];
    emails_destinatario: string[];
    telefonos_destinatario: string[];
}

export interface AvisoDeOrden {
    ordenId: string;
    orden: DestinosDeOrden;
    tipo: string; // "orden_creada" or the new state's key
    estado: string;
}

// The order notice's common checks: the event (`tipo` exactly "orden_creada", or none and a known `estado`),
// and the order itself, read from the company's stored orders. A courier or collector tells only of an order
// that is his. The event must be the order's stored state ("orden_creada": "POR ENVIAR"): every caller of the
// program writes the state first and then tells of it, so a body naming another state is a stale or a false
// notice, refused rather than turned into a notice of the stored state (which would repeat the later state's
// notice, or announce what the caller never meant to).
export async function ordenDelAviso(
    body: Record<string, unknown>,
    tenantId: string,
    remitente: Remitente,
    plazo: Plazo,
): Promise<AvisoDeOrden> {
    const orden = (body.orden ?? {}) as Record<string, unknown>;
    if (!isUuid(orden.id)) invalido("orden.id debe ser el id de una orden");
    const tipo = body.tipo;
    if (tipo !== undefined && tipo !== null && tipo !== "orden_creada") invalido("tipo no es válido");
    const estado = tipo === "orden_creada" ? "POR ENVIAR" : orden.estado;
    if (typeof estado !== "string" || !ESTADOS.includes(estado)) invalido("orden.estado no es válido");
    const r: Reply = await rpc(
        "destinos_de_orden",
        { p_orden: orden.id, p_tenant_id: tenantId, p_remitente: remitente.authId },
        plazo,
    );
    if (r.status !== 200) throw new Error(`destinos_de_orden: ${messageOf(r)}`);
    if (!r.body) throw new Refusal(404, "order_not_found", "La orden no existe en esta empresa");
    const guardada = r.body as DestinosDeOrden;
    if (remitente.rol === "REPARTIDOR" && guardada.asignada_al_remitente !== true) {
        throw new Refusal(403, "order_not_assigned", "La orden no está asignada a este repartidor");
    }
    const almacenado = String(guardada.estado ?? "").trim().toUpperCase();
    if (almacenado !== estado) {
        throw new Refusal(
            409,
            "state_mismatch",
            `La orden #${guardada.numero_orden} está en ${almacenado}, no en ${estado}: no se envía el aviso`,
        );
    }
    return {
        ordenId: orden.id,
        orden: guardada,
        tipo: tipo === "orden_creada" ? "orden_creada" : estado.toLowerCase().replaceAll(" ", "_"),
        estado,
    };
}

// What an order notice's record keeps of its request (see Aviso.registro).
export function registroDeOrden(
    body: Record<string, unknown>,
    clave: "email" | "telefono",
    destino: string,
    aDestinatario: boolean,
    a: AvisoDeOrden,
): Record<string, unknown> {
    return {
        [clave]: destino,
        ...(body.tipo === "orden_creada" ? { tipo: "orden_creada" } : {}),
        tipo_destinatario: aDestinatario,
        orden: { id: a.ordenId, estado: a.estado },
    };
}

export const noEsDestinatario = () =>
    new Refusal(403, "recipient_not_allowed", "La dirección no es la del emisor ni la del destinatario de la orden");

export function escaparHtml(t: string): string {
    return t.replaceAll("&", "&amp;").replaceAll("<", "&lt;").replaceAll(">", "&gt;").replaceAll('"', "&quot;")
        .replaceAll("'", "&#39;");
}

// What an order event says, for the sender ("tu envío") and for the recipient ("el envío que te mandan").
export function fraseDelEstado(estado: string): string {
    switch (estado) {
        case "POR ENVIAR":
            return "fue registrado";
        case "EN TRANSITO":
            return "está en tránsito";
        case "EN REPARTO":
            return "salió a reparto";
        case "LISTO PARA RECOGER":
            return "está listo para recoger";
        case "ENTREGADO":
            return "fue entregado";
        case "ATRASADO":
            return "viene con retraso";
        case "CANCELADA":
            return "fue cancelado";
        case "POR RECOGER":
            return "espera su recogida";
        case "EN CAMINO":
            return "tiene al recolector en camino";
        default:
            return "fue recogido";
    }
}

// The order's details worth telling, as label and value, only those it has.
export function detallesDeOrden(o: DestinosDeOrden): [string, string][] {
    const fecha = o.fecha_estimada_entrega ? o.fecha_estimada_entrega.slice(0, 10) : "";
    const lugar = [o.provincia_destino, o.pais].filter((v) => v && v.trim()).join(", ");
    return ([
        ["Destinatario", o.destinatario ?? ""],
        ["Dirección", o.direccion_destino ?? ""],
        ["Destino", lugar],
        ["Entrega estimada", fecha],
        ["Repartidor", o.repartidor && o.repartidor !== "Sin asignar" ? o.repartidor : ""],
    ] as [string, string][]).filter(([, v]) => v.trim() !== "");
}

function ajuste(nombre: string): string {
    const v = Deno.env.get(nombre);
    if (!v) throw new Refusal(503, "not_configured", `Falta el ajuste ${nombre} del servicio de envío`);
    return v.replace(/\/+$/, "");
}

async function enviarA(url: string, token: string, cuerpo: unknown, plazo: Plazo) {
    const res = await fetch(url, {
        method: "POST",
        headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
        body: JSON.stringify(cuerpo),
        signal: AbortSignal.timeout(Math.max(1, Math.min(15000, plazo.restante()))),
    });
    const respuesta = await res.text();
    if (res.status < 200 || res.status >= 300) {
        throw new EntregaFallida(`HTTP ${res.status}: ${respuesta.slice(0, 200)}`);
    }
}

// The mail service (an HTTP e-mail API: POST <QUENZAR_MAIL_API_URL>/emails with the key QUENZAR_MAIL_API_KEY,
// from QUENZAR_MAIL_FROM). The company and the kind travel as tags, for the service's own records.
export function enviarCorreo(
    m: { para: string; asunto: string; html: string; texto: string },
    aviso: Aviso,
    plazo: Plazo,
): Promise<void> {
    return enviarA(`${ajuste("QUENZAR_MAIL_API_URL")}/emails`, ajuste("QUENZAR_MAIL_API_KEY"), {
        from: ajuste("QUENZAR_MAIL_FROM"),
        to: [m.para],
        subject: m.asunto,
        html: m.html,
        text: m.texto,
        tags: [{ name: "tenant_id", value: aviso.tenantId }, { name: "tipo", value: aviso.tipo }],
    }, plazo);
}

// The WhatsApp service (the WhatsApp Business Cloud API: POST <QUENZAR_WHATSAPP_API_URL>/<phone number id>/messages
// with the token QUENZAR_WHATSAPP_TOKEN). A business may open a conversation only with an approved template:
// with QUENZAR_WHATSAPP_TEMPLATE set, the text goes as that template's one body parameter (language
// QUENZAR_WHATSAPP_TEMPLATE_LANG, "es" when not set); without it, as a plain text message.
export function enviarWhatsApp(m: { telefono: string; texto: string }, aviso: Aviso, plazo: Plazo): Promise<void> {
    const plantilla = Deno.env.get("QUENZAR_WHATSAPP_TEMPLATE");
    const contenido = plantilla
        ? {
            type: "template",
            template: {
                name: plantilla,
                language: { code: Deno.env.get("QUENZAR_WHATSAPP_TEMPLATE_LANG") || "es" },
                // A template parameter holds no line breaks, tabs or runs of spaces.
                components: [{
                    type: "body",
                    parameters: [{ type: "text", text: m.texto.replace(/\s+/g, " ").trim() }],
                }],
            },
        }
        : { type: "text", text: { preview_url: false, body: m.texto } };
    return enviarA(
        `${ajuste("QUENZAR_WHATSAPP_API_URL")}/${ajuste("QUENZAR_WHATSAPP_PHONE_NUMBER_ID")}/messages`,
        ajuste("QUENZAR_WHATSAPP_TOKEN"),
        {
            messaging_product: "whatsapp",
            recipient_type: "individual",
            to: m.telefono.replace(/^\+/, ""),
            biz_opaque_callback_data: `${aviso.tenantId}:${aviso.tipo}`,
            ...contenido,
        },
        plazo,
    );
}

// The phone rule of the program's WhatsApp notices, so a number compares as the program sent it.
export function normalizarTelefono(telefono: string): string {
    const t = telefono.replace(/[\s\-()]/g, "");
    if (t.startsWith("+")) return t;
    if (t.startsWith("1") && t.length === 11) return "+" + t;
    if (t.length === 10 && /^[2-9]\d{9}$/.test(t)) return "+1" + t;
    if (t.startsWith("53")) return "+" + t;
    if (t.length === 7 || t.length === 8) return "+53" + t;
    return t;
}
