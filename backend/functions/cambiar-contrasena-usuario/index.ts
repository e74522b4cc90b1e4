// Sets the sign-in password of another user. A company's administrator sets those of the couriers, collectors
// and employees of his own company; the platform administrator those of the companies' administrators. Nobody
// sets an administrator's password but the platform administrator, nor his own here.
import { answer, authAdmin, isUuid, messageOf, passwordOf, Refusal, rest, serveJson } from "../_shared/backend.ts";

const notFound = () => new Refusal(404, "user_not_found", "No se encontró el usuario");

Deno.serve(serveJson(async (caller, body, plazo) => {
    if (!caller.puedeEscribir || (caller.rol !== "ADMINISTRADOR" && caller.rol !== "SUPER_ADMIN")) {
        throw new Refusal(403, "not_admin", "not_admin: el usuario no puede cambiar contraseñas de otros");
    }
    const extra = Object.keys(body).filter((k) => !["usuario_id", "new_password", "rol"].includes(k));
    if (extra.length) throw new Refusal(400, "invalid_request", `Campos no admitidos: ${extra.join(", ")}`);
    if (!isUuid(body.usuario_id)) throw new Refusal(400, "invalid_request", "usuario_id no es válido");
    const password = passwordOf(body.new_password);

    const rows = await rest(
        "GET",
        `usuarios?select=id,auth_id,rol,tenant_id&id=eq.${body.usuario_id}`,
        undefined,
        undefined,
        plazo,
    );
    if (rows.status !== 200) throw new Error(`usuarios: ${messageOf(rows)}`);
    const target = Array.isArray(rows.body) && rows.body.length === 1 ? rows.body[0] : null;
    const rol = String(target?.rol ?? "").toUpperCase();
    // Another company's users do not exist for a company's administrator; a page that expected another role
    // holds a stale row.
    if (!target || (caller.rol === "ADMINISTRADOR" && target.tenant_id !== caller.tenantId)) throw notFound();
    if (typeof body.rol === "string" && body.rol.toUpperCase() !== rol) throw notFound();
    const allowed = caller.rol === "SUPER_ADMIN"
        ? rol === "ADMINISTRADOR" && target.tenant_id !== null
        : rol === "REPARTIDOR" || rol === "EMPLEADO";
    if (!allowed) {
        throw new Refusal(403, "not_admin", "not_admin: no puede cambiar la contraseña de este usuario");
    }
    if (!isUuid(target.auth_id)) throw new Refusal(404, "user_not_found", "El usuario no tiene cuenta de acceso");

    const updated = await authAdmin("PUT", `users/${target.auth_id}`, { password }, plazo);
    if (updated.status !== 200) {
        throw new Refusal(updated.status >= 400 && updated.status < 500 ? 422 : 502, "auth_error", messageOf(updated));
    }
    return answer(200, { success: true });
}));
