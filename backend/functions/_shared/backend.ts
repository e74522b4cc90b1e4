// What every account function shares: the project's address and keys as the function runtime provides them,
// the caller's identity from the request's token, calls of the auth administration and the table interface
// with the privileged key, and the JSON answers.

export interface Caller {
    authId: string;
    usuarioId: string;
    rol: string; // upper case
    tenantId: string | null;
    // The caller may write: the platform administrator always; anyone else while his company is active and his
    // own account is not suspended (the same rule the row rules apply).
    puedeEscribir: boolean;
}

export class Refusal extends Error {
    constructor(
        public status: number,
        public code: string,
        message: string,
        public headers: Record<string, string> = {},
    ) {
        super(message);
    }
}

const cors = {
    "Access-Control-Allow-Origin": "*",
    "Access-Control-Allow-Headers": "authorization, x-client-info, apikey, content-type",
};

export function answer(status: number, body: unknown, headers: Record<string, string> = {}): Response {
    return new Response(JSON.stringify(body), {
        status,
        headers: { ...cors, ...headers, "Content-Type": "application/json" },
    });
}

export function refusalAnswer(e: unknown): Response {
    if (e instanceof Refusal) {
        return answer(e.status, { success: false, error: e.message, code: e.code }, e.headers);
    }
    // Only the kind of failure goes to the log: request bodies carry passwords.
    console.error("❌ Error inesperado:", e instanceof Error ? e.name + ": " + e.message : String(e));
    return answer(500, { success: false, error: "Error interno del servidor", code: "internal_error" });
}

// The request's body, which must be a JSON object.
export async function jsonObjectOf(req: Request): Promise<Record<string, unknown>> {
    let body: unknown;
    try {
        body = await req.json();
    } catch {
        throw new Refusal(400, "invalid_body", "El cuerpo de la petición no es JSON");
    }
    if (typeof body !== "object" || body === null || Array.isArray(body)) {
        throw new Refusal(400, "invalid_body", "El cuerpo de la petición debe ser un objeto JSON");
    }
    return body as Record<string, unknown>;
}

// Wraps a handler with the parts every function needs: CORS preflight, POST only, a JSON object body, and the
// time its work may take, counted from the request's arrival.
export function serveJson(
    handler: (caller: Caller, body: Record<string, unknown>, plazo: Plazo) => Promise<Response>,
) {
    return async (req: Request): Promise<Response> => {
        if (req.method === "OPTIONS") return new Response("ok", { headers: cors });
        const plazo = new Plazo(PLAZO_FUNCION_MS);
        try {
            if (req.method !== "POST") throw new Refusal(405, "method_not_allowed", "Solo se acepta POST");
            const caller = await callerOf(req, plazo);
            return await handler(caller, await jsonObjectOf(req), plazo);
        } catch (e) {
            return refusalAnswer(e);
        }
    };
}

export function env(name: string): string {
    const value = Deno.env.get(name);
    if (!value) throw new Error(`missing ${name}`);
    return value;
}

const url = () => env("SUPABASE_URL").replace(/\/+$/, "");

function privileged(extra: Record<string, string> = {}): Record<string, string> {
    const key = env("SUPABASE_SERVICE_ROLE_KEY");
    return { apikey: key, Authorization: `Bearer ${key}`, "Content-Type": "application/json", ...extra };
}

export interface Reply {
    status: number;
    body: any;
}

// The time a function's work may take. The program waits 30 s for a function: its steps end well within that,
// so the caller never gives up on work that then completes.
export const PLAZO_FUNCION_MS = 20000;

export class Plazo {
    readonly fin: number;
    constructor(ms: number) {
        this.fin = Date.now() + ms;
    }
    restante(): number {
        return this.fin - Date.now();
    }
    senal(): AbortSignal {
        return AbortSignal.timeout(Math.max(1, this.restante()));
    }
}

// Whether a failure is a call that ran out of its time.
export function esTiempoAgotado(e: unknown): boolean {
    return e instanceof DOMException && (e.name === "TimeoutError" || e.name === "AbortError");
}

async function send(
    method: string,
    path: string,
    headers: Record<string, string>,
    body?: unknown,
    plazo?: Plazo,
): Promise<Reply> {
    const res = await fetch(url() + path, {
        method,
        headers,
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: plazo ? plazo.senal() : AbortSignal.timeout(20000),
    });
    const text = await res.text();
    let parsed: any = null;
    try {
        parsed = text ? JSON.parse(text) : null;
    } catch {
        parsed = { message: text };
    }
    return { status: res.status, body: parsed };
}

// The table interface with the privileged key: `path` after /rest/v1/, values already encoded by the caller.
export function rest(method: string, path: string, body?: unknown, prefer?: string, plazo?: Plazo): Promise<Reply> {
    return send(method, "/rest/v1/" + path, privileged(prefer ? { Prefer: prefer } : {}), body, plazo);
}

// A remote procedure with the privileged key.
export function rpc(name: string, args: Record<string, unknown>, plazo?: Plazo): Promise<Reply> {
    return send("POST", "/rest/v1/rpc/" + name, privileged(), args, plazo);
}

// The auth administration with the privileged key: `path` after /auth/v1/admin/.
export function authAdmin(method: string, path: string, body?: unknown, plazo?: Plazo): Promise<Reply> {
    return send(method, "/auth/v1/admin/" + path, privileged(), body, plazo);
}

// The text of an auth or table refusal, whatever shape it came in.
export function messageOf(reply: Reply): string {
    const b = reply.body ?? {};
    return String(b.msg ?? b.message ?? b.error_description ?? b.error ?? `HTTP ${reply.status}`);
}

export function codeOf(reply: Reply): string {
    const b = reply.body ?? {};
    return String(b.error_code ?? (typeof b.code === "string" ? b.code : "") ?? "") || `http_${reply.status}`;
}

const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
export const isUuid = (v: unknown): v is string => typeof v === "string" && uuid.test(v);

export function bearerOf(req: Request): string {
    return (req.headers.get("Authorization") ?? "").replace(/^Bearer\s+/i, "").trim();
}

// Who calls: the account of the request's token (the auth service checks the token and that the account still
// exists), then his usuarios row and its company. No row, no role.
export async function callerOf(req: Request, plazo?: Plazo): Promise<Caller> {
    const token = bearerOf(req);
    if (!token) throw new Refusal(401, "not_authenticated", "Falta la sesión del usuario");
    const who = await send(
        "GET",
        "/auth/v1/user",
        {
            apikey: env("SUPABASE_ANON_KEY"),
            Authorization: `Bearer ${token}`,
        },
        undefined,
        plazo,
    );
    const authId = who.status === 200 ? who.body?.id : undefined;
    if (!isUuid(authId)) throw new Refusal(401, "not_authenticated", "La sesión no es válida");
    const rows = await rest(
        "GET",
        `usuarios?select=id,rol,tenant_id,cuenta_suspendida,tenants(activo)&auth_id=eq.${authId}`,
        undefined,
        undefined,
        plazo,
    );
    if (rows.status !== 200) throw new Error(`usuarios: ${messageOf(rows)}`);
    if (!Array.isArray(rows.body) || rows.body.length !== 1) {
        throw new Refusal(403, "not_admin", "not_admin: el usuario no tiene permisos");
    }
    const row = rows.body[0];
    const rol = String(row.rol ?? "").toUpperCase();
    const suspendida = row.cuenta_suspendida === true || row.cuenta_suspendida === "true" ||
        row.cuenta_suspendida === 1;
    return {
        authId,
        usuarioId: String(row.id),
        rol,
        tenantId: row.tenant_id ?? null,
        puedeEscribir: rol === "SUPER_ADMIN" || (!suspendida && row.tenants?.activo === true),
    };
}

// Control characters (a NUL above all) pass a JSON body but fail in the auth service or the tables, possibly
// after an account was made: texts with them are refused before anything is written.
export function sinControles(key: string, value: string): string {
    // deno-lint-ignore no-control-regex
    if (/[\u0000-\u001f\u007f]/.test(value)) {
        throw new Refusal(400, "invalid_request", `${key} contiene caracteres de control`);
    }
    return value;
}

// The address rule of the program's sign-in (src/data/regla_email.cpp holds the same pattern): an account made
// here can always sign in there. Applied to the trimmed address the account is made with.
const email = /^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+$/;

export function emailOf(value: unknown): string {
    const address = typeof value === "string" ? value.trim() : "";
    if (address.length > 254 || !email.test(address)) {
        throw new Refusal(400, "validation_failed", "Unable to validate email address: invalid format");
    }
    return address;
}

// The password rule of creating and of resetting alike: surrounding blanks dropped, six characters at least.
export function passwordOf(value: unknown): string {
    const password = typeof value === "string" ? sinControles("password", value).trim() : "";
    if (password.length < 6) {
        throw new Refusal(400, "weak_password", "La contraseña debe tener al menos 6 caracteres");
    }
    return password;
}
