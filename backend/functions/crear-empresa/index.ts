// The platform administrator creates a company with its first administrator: the sign-in account (e-mail
// confirmed, the password he chose), then the tenants row and the administrator's usuarios row together in one
// transaction, all three or none. The last step commits only while the function's time is not up, so the console
// (which waits 30 s) never hears of a failure that later turns out a success. The texts of refusals are those the
// console classifies: the auth service's ("User already registered", "Unable to validate email address: invalid
// format", "Password …") and the database's ("duplicate key value violates unique constraint "tenants_slug_key"",
// "Key (slug)=(…)").
import {
    answer,
    codeOf,
    emailOf,
    esTiempoAgotado,
    messageOf,
    Plazo,
    Refusal,
    rest,
    rpc,
    serveJson,
    sinControles,
} from "../_shared/backend.ts";
import { type Alta, crearCuenta, deshacerAlta } from "../_shared/cuentas.ts";

const CAMPOS = [
    "nombre",
    "slug",
    "email_contacto",
    "telefono",
    "logo_url",
    "notas",
    "admin_email",
    "admin_password",
    "admin_nombre",
];

function invalid(message: string): never {
    throw new Refusal(400, "invalid_request", message);
}

function text(body: Record<string, unknown>, key: string): string {
    const v = body[key];
    if (v === undefined || v === null) return "";
    if (typeof v !== "string") invalid(`${key} debe ser un texto`);
    return sinControles(key, v).trim();
}

// A logo typed by hand is shown by every client that reads the company: only a secure web address, by the rule
// the backend holds a client's logo to (es_direccion_https), which this function's privileged write passes by.
// deno-lint-ignore no-control-regex
const direccionHttps =
    /^https:\/\/[a-z0-9]([a-z0-9.-]*[a-z0-9])?(:[0-9]{1,5})?([/?#][^\s\u0000-\u001f\u007f"'<>\\]*)?$/i;

function logoUrl(value: string): string | null {
    if (!value) return null;
    if (!direccionHttps.test(value)) invalid("La URL del logo debe empezar con https:// y ser una dirección web");
    return value;
}

// The database's words for a slug in use, as a unique violation on tenants says them.
const slugEnUso = (slug: string) =>
    new Refusal(
        409,
        "23505",
        `duplicate key value violates unique constraint "tenants_slug_key" Key (slug)=(${slug}) already exists.`,
    );

// The company as stored, when the last step committed although its answer did not arrive.
async function empresaCreada(tenantId: string, authId: string) {
    try {
        const plazo = new Plazo(5000);
        const t = await rest("GET", `tenants?select=*&id=eq.${tenantId}`, undefined, undefined, plazo);
        const u = await rest("GET", `usuarios?select=*&auth_id=eq.${authId}`, undefined, undefined, plazo);
        if (t.status === 200 && u.status === 200 && t.body?.length === 1 && u.body?.length === 1) {
            return { tenant: t.body[0], usuario: u.body[0] };
        }
    } catch (e) {
        console.error("❌ No se pudo revisar la empresa:", e instanceof Error ? e.message : String(e));
    }
    return null;
}

Deno.serve(serveJson(async (caller, body, plazo) => {
    if (caller.rol !== "SUPER_ADMIN") {
        throw new Refusal(403, "not_admin", "not_admin: solo el administrador de la plataforma crea empresas");
    }
    const extra = Object.keys(body).filter((k) => !CAMPOS.includes(k));
    if (extra.length) invalid(`Campos no admitidos: ${extra.join(", ")}`);

    const nombre = text(body, "nombre");
    const slug = text(body, "slug").toLowerCase();
    if (!nombre || !slug) invalid("Nombre y Slug son obligatorios");
    if (!/^[a-z0-9-]+$/.test(slug)) {
        invalid("El slug solo puede contener letras minúsculas, números y guiones (ejemplo: mi-empresa-123)");
    }
    const adminEmail = text(body, "admin_email");
    const adminNombre = text(body, "admin_nombre");
    const password = text(body, "admin_password");
    if (!adminEmail) invalid("El email del administrador es obligatorio");
    emailOf(adminEmail);
    if (password.length < 6) throw new Refusal(400, "weak_password", "Password should be at least 6 characters");
    if (!adminNombre) invalid("El nombre del administrador es obligatorio");
    const optional = (key: string) => text(body, key) || null;
    const tenantId = crypto.randomUUID();
    const fila = {
        id: tenantId,
        nombre,
        slug,
        email_contacto: optional("email_contacto"),
        telefono: optional("telefono"),
        logo_url: logoUrl(text(body, "logo_url")),
        notas: optional("notas"),
    };

    // A slug in use is refused before any account is made.
    const tomado = await rest(
        "GET",
        `tenants?select=id&slug=eq.${encodeURIComponent(slug)}`,
        undefined,
        undefined,
        plazo,
    );
    if (tomado.status !== 200) throw new Error(`tenants: ${messageOf(tomado)}`);
    if (Array.isArray(tomado.body) && tomado.body.length) throw slugEnUso(slug);

    let alta: Alta;
    try {
        alta = await crearCuenta({
            email: adminEmail,
            password,
            userMetadata: { nombre: adminNombre, tenant_id: tenantId },
            empresa: null,
            plazo,
        });
    } catch (e) {
        // The account service of the hosted project says "already been registered" where sign-up says
        // "already registered"; the console knows the second.
        if (e instanceof Refusal && e.code === "email_exists") {
            throw new Refusal(e.status, e.code, "User already registered");
        }
        throw e;
    }

    // The last step must end before the time does, with a margin for its answer to come back.
    const limite = new Date(plazo.fin - 3000).toISOString();
    let creada;
    try {
        creada = await rpc("crear_empresa_con_administrador", {
            p_tenant: fila,
            p_usuario: { auth_id: alta.authId, nombre: adminNombre, email: adminEmail, creado_por: caller.authId },
            p_plazo: limite,
            p_alta: alta.marca,
        }, plazo);
    } catch (e) {
        const hecha = await empresaCreada(tenantId, alta.authId);
        if (hecha) return answer(200, { success: true, ...hecha });
        await deshacerAlta(alta);
        if (esTiempoAgotado(e)) {
            throw new Refusal(504, "timeout", "La creación de la empresa no terminó a tiempo; no se creó nada");
        }
        throw e;
    }
    if (creada.status === 200 && creada.body?.tenant && creada.body?.usuario) {
        return answer(200, { success: true, tenant: creada.body.tenant, usuario: creada.body.usuario });
    }
    await deshacerAlta(alta);
    if (creada.body?.code === "57014") {
        throw new Refusal(504, "timeout", "La creación de la empresa no terminó a tiempo; no se creó nada");
    }
    // The database's own words ("duplicate key … tenants_slug_key", "Key (slug)=(…) already exists.").
    const detail = creada.body?.details ? ` ${creada.body.details}` : "";
    throw new Refusal(
        creada.status >= 400 && creada.status < 500 ? 409 : 502,
        codeOf(creada),
        messageOf(creada) + detail,
    );
}));
