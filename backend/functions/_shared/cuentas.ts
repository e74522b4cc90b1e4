// Making the sign-in account of a new user so that a failure leaves nothing behind that blocks a retry, and so
// that parallel creations of one address make one account with one row.
//
// A creation first claims its address in the database (reservar_alta, 1002): while the claim is alive, every
// other creation of the address is refused as taken. The claim is the call's mark, which the account carries in
// its app metadata (`alta_por_funcion`, which its user cannot change), and the row is written only in the
// transaction that ends the claim (cerrar_alta), so a call that lost its claim can never bind its account. When
// the auth call fails or runs out of time, it may still have made the account: the address is looked up and the
// account removed when it bears this call's mark. An account that bears a mark but has no row, found by a call
// that holds the address's claim, was made by a call that can no longer bind it (it stopped between the steps,
// or its claim lapsed): a leftover, removed first; and so is an account without a row whose address was never
// confirmed (a sign-up by someone who does not hold it). A confirmed account without a mark, or one with a
// row, belongs to somebody: its address is taken.
import { authAdmin, codeOf, esTiempoAgotado, isUuid, messageOf, Plazo, Refusal, type Reply, rpc } from "./backend.ts";

interface Direccion {
    cuenta: { id: string; alta: string | null; confirmada: boolean; vinculada: boolean } | null;
    pendientes: string[]; // companies whose usuarios rows without an account wait for the address
}

async function direccion(email: string, plazo: Plazo): Promise<Direccion> {
    const r = await rpc("cuenta_por_email", { p_email: email }, plazo);
    if (r.status !== 200 || typeof r.body !== "object" || r.body === null) {
        throw new Error(`cuenta_por_email: ${messageOf(r)}`);
    }
    return { cuenta: r.body.cuenta ?? null, pendientes: Array.isArray(r.body.pendientes) ? r.body.pendientes : [] };
}

const direccionTomada = () =>
    new Refusal(422, "email_exists", "A user with this email address has already been registered");

// Removes an account; failures are only logged (the next creation of the address removes a leftover).
export async function quitarCuenta(authId: string): Promise<boolean> {
    try {
        const r = await authAdmin("DELETE", `users/${authId}`, undefined, new Plazo(5000));
        if (r.status === 200 || r.status === 204 || r.status === 404) return true;
        console.error(`❌ No se pudo eliminar la cuenta ${authId}: ${messageOf(r)}`);
    } catch (e) {
        console.error(`❌ No se pudo eliminar la cuenta ${authId}:`, e instanceof Error ? e.message : String(e));
    }
    return false;
}

// After a failed or timed-out creation: the account this call made, if it exists after all.
async function quitarLoQueHizo(email: string, alta: string) {
    try {
        const d = await direccion(email, new Plazo(5000));
        if (d.cuenta && d.cuenta.alta === alta && !d.cuenta.vinculada) await quitarCuenta(d.cuenta.id);
    } catch (e) {
        console.error(
            "❌ No se pudo revisar la cuenta de una alta fallida:",
            e instanceof Error ? e.message : String(e),
        );
    }
}

export interface NuevaCuenta {
    email: string;
    password: string;
    userMetadata: Record<string, unknown>;
    // The company the new user joins: a pending row of any other company keeps its address. Null for a new
    // company (every pending row is another company's).
    empresa: string | null;
    plazo: Plazo;
}

// An account made under the call's claim of its address (`marca`), whose row is still to be written.
export interface Alta {
    email: string;
    marca: string;
    authId: string;
}

async function reservar(email: string, marca: string, plazo: Plazo) {
    const r = await rpc("reservar_alta", { p_email: email, p_alta: marca }, plazo);
    if (r.status !== 200 || typeof r.body !== "boolean") throw new Error(`reservar_alta: ${messageOf(r)}`);
    // Another creation of the address is under way: one of them makes it, and it is taken for the others.
    if (!r.body) throw direccionTomada();
}

// Lets go of the call's claim; a failure is only logged (the claim lapses by itself).
async function soltar(email: string, marca: string) {
    try {
        const r = await rpc("soltar_alta", { p_email: email, p_alta: marca }, new Plazo(5000));
        if (r.status >= 300) console.error(`❌ No se pudo soltar la reserva de un alta: ${messageOf(r)}`);
    } catch (e) {
        console.error("❌ No se pudo soltar la reserva de un alta:", e instanceof Error ? e.message : String(e));
    }
}

// Undoes an alta whose row was not written: the account goes, then the address is free again.
export async function deshacerAlta(a: Alta) {
    await quitarCuenta(a.authId);
    await soltar(a.email, a.marca);
}

// Claims the address, then makes the account (e-mail confirmed) and answers it with the claim, or throws a
// Refusal (the claim let go): 422 with the auth service's code and text when it refused, or when another
// creation holds the address, 502 when it failed, 504 when it did not answer in time. The caller writes the
// row with the claim's mark (cerrar_alta) or calls deshacerAlta.
export async function crearCuenta(n: NuevaCuenta): Promise<Alta> {
    const marca = crypto.randomUUID();
    await reservar(n.email, marca, n.plazo);
    try {
        return { email: n.email, marca, authId: await crearConReserva(n, marca) };
    } catch (e) {
        await soltar(n.email, marca);
        throw e;
    }
}

async function crearConReserva(n: NuevaCuenta, marca: string): Promise<string> {
    const d = await direccion(n.email, n.plazo);
    if (d.pendientes.some((t) => t !== n.empresa)) throw direccionTomada();
    if (d.cuenta) {
        if (d.cuenta.vinculada || (!d.cuenta.alta && d.cuenta.confirmada)) throw direccionTomada();
        if (!(await quitarCuenta(d.cuenta.id))) {
            throw new Refusal(502, "auth_error", "No se pudo liberar la cuenta de un alta anterior sin terminar");
        }
    }
    let creada: Reply | null = null;
    let fallo: unknown = null;
    try {
        creada = await authAdmin("POST", "users", {
            email: n.email,
            password: n.password,
            email_confirm: true,
            user_metadata: n.userMetadata,
            app_metadata: { alta_por_funcion: marca },
        }, n.plazo);
    } catch (e) {
        fallo = e;
    }
    const authId = creada?.body?.id ?? creada?.body?.user?.id;
    const respondio = creada !== null && (creada.status === 200 || creada.status === 201);
    if (respondio && isUuid(authId)) return authId;

    await quitarLoQueHizo(n.email, marca);
    if (creada && creada.status >= 400 && creada.status < 500) {
        throw new Refusal(422, codeOf(creada), messageOf(creada));
    }
    if (respondio) throw new Refusal(502, "no_user", "Error al crear el usuario en Authentication");
    if (fallo !== null) {
        console.error(
            "❌ El servicio de cuentas no respondió:",
            fallo instanceof Error ? fallo.message : String(fallo),
        );
        if (esTiempoAgotado(fallo)) {
            throw new Refusal(504, "auth_timeout", "El servicio de cuentas no respondió a tiempo; no se creó nada");
        }
        throw new Refusal(502, "auth_error", "No se pudo contactar el servicio de cuentas; no se creó nada");
    }
    throw new Refusal(502, codeOf(creada!), messageOf(creada!));
}
