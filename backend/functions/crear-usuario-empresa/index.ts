// An administrator creates a courier, collector or employee of his own company: the sign-in account (e-mail
// confirmed, the password he chose) and its usuarios row, both or neither. The company is the caller's; the
// body never names it.
import {
    answer,
    type Caller,
    codeOf,
    emailOf,
    esTiempoAgotado,
    messageOf,
    passwordOf,
    Plazo,
    Refusal,
    rest,
    rpc,
    serveJson,
    sinControles,
} from "../_shared/backend.ts";
import { crearCuenta, deshacerAlta } from "../_shared/cuentas.ts";

const ROLES = ["REPARTIDOR", "EMPLEADO"];
const TIPOS_REPARTIDOR = ["REPARTIDOR", "RECOLECTOR"];
const VEHICULOS = ["moto", "bicicleta", "van", "camion", "auto"];
const CAMPOS = [
    "email",
    "password",
    "nombre",
    "rol",
    "telefono",
    "direccion",
    "tipo_repartidor",
    "tipo_vehiculo",
    "provincias_asignadas",
];

function invalid(message: string): never {
    throw new Refusal(400, "invalid_request", message);
}

// A trimmed text, null when blank or absent.
function optionalText(body: Record<string, unknown>, key: string): string | null {
    const v = body[key];
    if (v === undefined || v === null) return null;
    if (typeof v !== "string") invalid(`${key} debe ser un texto`);
    return sinControles(key, v).trim() || null;
}

function oneOf(body: Record<string, unknown>, key: string, allowed: string[]): string | null {
    const v = optionalText(body, key);
    if (v !== null && !allowed.includes(v)) invalid(`${key} no es válido: ${v}`);
    return v;
}

// Province names as the couriers page stores them: one text joined by ",", or a list of names.
function provincias(body: Record<string, unknown>): string | null {
    const v = body.provincias_asignadas;
    if (v === undefined || v === null) return null;
    if (Array.isArray(v)) {
        if (!v.every((p) => typeof p === "string")) invalid("provincias_asignadas debe ser una lista de textos");
        return v.length ? sinControles("provincias_asignadas", v.join(",")) : null;
    }
    if (typeof v !== "string") invalid("provincias_asignadas debe ser un texto o una lista");
    return sinControles("provincias_asignadas", v);
}

function rowOf(caller: Caller, body: Record<string, unknown>, authId: string | null) {
    const rol = typeof body.rol === "string" ? body.rol : "";
    const courier = rol === "REPARTIDOR";
    return {
        auth_id: authId,
        email: sinControles("email", body.email as string).trim(),
        nombre: typeof body.nombre === "string" ? sinControles("nombre", body.nombre).trim() : "",
        rol,
        telefono: optionalText(body, "telefono"),
        direccion: optionalText(body, "direccion"),
        tipo_repartidor: courier ? oneOf(body, "tipo_repartidor", TIPOS_REPARTIDOR) ?? "REPARTIDOR" : null,
        tipo_vehiculo: courier ? oneOf(body, "tipo_vehiculo", VEHICULOS) : null,
        provincias_asignadas: courier ? provincias(body) : null,
        tenant_id: caller.tenantId,
        creado_por: caller.authId,
    };
}

Deno.serve(serveJson(async (caller, body, plazo) => {
    if (caller.rol !== "ADMINISTRADOR" || !caller.tenantId || !caller.puedeEscribir) {
        throw new Refusal(403, "not_admin", "not_admin: solo el administrador de una empresa activa crea usuarios");
    }
    const extra = Object.keys(body).filter((k) => !CAMPOS.includes(k));
    if (extra.length) invalid(`Campos no admitidos: ${extra.join(", ")}`);
    const rol = body.rol;
    if (typeof rol !== "string" || !ROLES.includes(rol)) {
        throw new Refusal(403, "role_not_allowed", "Solo se crean usuarios con rol REPARTIDOR o EMPLEADO");
    }
    if (typeof body.email !== "string" || !body.email.trim()) invalid("El email es obligatorio");
    emailOf(body.email);
    if (body.nombre !== undefined && typeof body.nombre !== "string") invalid("nombre debe ser un texto");
    if (rol !== "REPARTIDOR") {
        for (const k of ["tipo_repartidor", "tipo_vehiculo", "provincias_asignadas"]) {
            if (body[k] !== undefined && body[k] !== null) invalid(`${k} solo se admite para repartidores`);
        }
    }
    const password = passwordOf(body.password);
    const row = rowOf(caller, body, null); // checks every field before the account exists

    const alta = await crearCuenta({
        email: row.email,
        password,
        userMetadata: { nombre: row.nombre, tenant_id: caller.tenantId },
        empresa: caller.tenantId,
        plazo,
    });

    // The row is written only while this call still holds its claim of the address, and only before its time
    // is up, with a margin for the answer to come back.
    const tarde = () => new Refusal(504, "timeout", "La creación del usuario no terminó a tiempo; no se creó nada");
    let completada;
    try {
        completada = await rpc("completar_alta_usuario", {
            p_alta: alta.marca,
            p_fila: { ...row, auth_id: alta.authId },
            p_plazo: new Date(plazo.fin - 3000).toISOString(),
        }, plazo);
    } catch (e) {
        // The row may have been written after all: it is what the account is for.
        const found = await rest(
            "GET",
            `usuarios?select=*&auth_id=eq.${alta.authId}`,
            undefined,
            undefined,
            new Plazo(5000),
        ).catch(() => null);
        if (found?.status === 200 && Array.isArray(found.body) && found.body.length === 1) {
            return answer(200, { success: true, usuario: found.body[0] });
        }
        await deshacerAlta(alta);
        if (esTiempoAgotado(e)) throw tarde();
        throw e;
    }
    if (completada.status === 200 && completada.body?.auth_id === alta.authId) {
        return answer(200, { success: true, usuario: completada.body });
    }
    // No row, no account: nobody could sign in to it, and the e-mail would stay taken.
    await deshacerAlta(alta);
    if (completada.body?.code === "57014") throw tarde();
    throw new Refusal(
        completada.status >= 400 && completada.status < 500 ? 409 : 502,
        codeOf(completada),
        messageOf(completada),
    );
}));
