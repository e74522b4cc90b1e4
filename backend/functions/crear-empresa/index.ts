// The platform administrator creates a company with its first administrator: the tenants row, the sign-in
// account (e-mail confirmed, the password he chose) and the administrator's usuarios row, all three or none.
// A failed step undoes the earlier ones. The texts of refusals are those the console classifies: the auth
// service's ("User already registered", "Unable to validate email address: invalid format", "Password …") and
// the database's ("duplicate key value violates unique constraint "tenants_slug_key"", "Key (slug)=(…)").
import { answer, authAdmin, codeOf, emailOf, isUuid, messageOf, Refusal, rest, serveJson } from "../_shared/backend.ts";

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
    return v.trim();
}

// A logo typed by hand is shown by every client that reads the company: only a secure web address.
function logoUrl(value: string): string | null {
    if (!value) return null;
    let url: URL;
    try {
        url = new URL(value);
    } catch {
        invalid("La URL del logo no es válida");
    }
    if (url.protocol !== "https:" || !url.hostname) invalid("La URL del logo debe empezar con https://");
    return value;
}

async function undo(what: string, method: string, path: string, admin: boolean) {
    const reply = admin ? await authAdmin(method, path) : await rest(method, path);
    if (reply.status >= 300) console.error(`❌ No se pudo deshacer ${what}: ${messageOf(reply)}`);
}

Deno.serve(serveJson(async (caller, body) => {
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
    const fila = {
        nombre,
        slug,
        email_contacto: optional("email_contacto"),
        telefono: optional("telefono"),
        logo_url: logoUrl(text(body, "logo_url")),
        notas: optional("notas"),
    };

    const tenant = await rest("POST", "tenants", fila, "return=representation");
    if (tenant.status !== 201 || !Array.isArray(tenant.body) || tenant.body.length !== 1) {
        // The database's own words ("duplicate key … tenants_slug_key", "Key (slug)=(…) already exists.").
        const detail = tenant.body?.details ? ` ${tenant.body.details}` : "";
        throw new Refusal(tenant.status === 409 ? 409 : 502, codeOf(tenant), messageOf(tenant) + detail);
    }
    const tenantId = String(tenant.body[0].id);

    const created = await authAdmin("POST", "users", {
        email: adminEmail,
        password,
        email_confirm: true,
        user_metadata: { nombre: adminNombre, tenant_id: tenantId },
    });
    const authId = created.body?.id ?? created.body?.user?.id;
    if ((created.status !== 200 && created.status !== 201) || !isUuid(authId)) {
        await undo(`la empresa ${tenantId}`, "DELETE", `tenants?id=eq.${tenantId}`, false);
        if (created.status === 200 || created.status === 201) {
            throw new Refusal(502, "no_user", "No se pudo crear el usuario en Auth. Respuesta: " + JSON.stringify(created.body));
        }
        const code = codeOf(created);
        // The account service of the hosted project says "already been registered" where sign-up says
        // "already registered"; the console knows the second.
        const message = code === "email_exists" ? "User already registered" : messageOf(created);
        throw new Refusal(created.status >= 400 && created.status < 500 ? 422 : 502, code, message);
    }

    const usuario = await rest("POST", "usuarios", {
        auth_id: authId,
        nombre: adminNombre,
        email: adminEmail,
        rol: "ADMINISTRADOR",
        tenant_id: tenantId,
        creado_por: caller.authId,
    }, "return=representation");
    if (usuario.status === 201 && Array.isArray(usuario.body) && usuario.body.length === 1) {
        return answer(200, { success: true, tenant: tenant.body[0], usuario: usuario.body[0] });
    }
    await undo(`la cuenta ${authId}`, "DELETE", `users/${authId}`, true);
    await undo(`la empresa ${tenantId}`, "DELETE", `tenants?id=eq.${tenantId}`, false);
    throw new Refusal(usuario.status >= 400 && usuario.status < 500 ? 409 : 502, codeOf(usuario), messageOf(usuario));
}));
