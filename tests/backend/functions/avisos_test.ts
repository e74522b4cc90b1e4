// The notice functions' pure rules, run by Deno on the sources that deploy. The phone rule must be the
// program's own (services/whatsapp_service): the function compares the number the program sent with the stored
// one after it, so a difference refuses legitimate notices.
import { destinoDe, escaparHtml, normalizarTelefono, textoLimpio } from "../../../backend/functions/_shared/avisos.ts";

function igual(actual: unknown, esperado: unknown, caso: string) {
    if (actual !== esperado) {
        throw new Error(`${caso}: ${JSON.stringify(actual)} en vez de ${JSON.stringify(esperado)}`);
    }
}

Deno.test("the phone rule of the program", () => {
    const casos: [string, string][] = [
        ["(305) 555-1234", "+13055551234"],
        ["1 305 555 1234", "+13055551234"],
        ["+53 5 555 1234", "+5355551234"],
        ["55551234", "+5355551234"],
        ["5551234", "+535551234"],
        ["53551234", "+53551234"],
        ["5355512345", "+15355512345"],
        ["0123456789", "0123456789"],
        ["1234567890", "1234567890"],
        ["123456", "123456"],
        ["123456789012", "123456789012"],
        [" ( ) - ", ""],
        ["555.1234", "+53555.1234"],
        ["\t305\u00a0555 1234", "+13055551234"],
    ];
    for (const [entrada, salida] of casos) igual(normalizarTelefono(entrada), salida, entrada);
});

Deno.test("escaped text holds no markup", () => {
    igual(
        escaparHtml(`<img src=x onerror="a('b')">&`),
        "&lt;img src=x onerror=&quot;a(&#39;b&#39;)&quot;&gt;&amp;",
        "html",
    );
});

Deno.test("a message's texts lose control characters and broken characters", () => {
    const casos: [string, boolean, string][] = [
        ["Hola\u0000 mundo\u0007", true, "Hola mundo"],
        ["L1\nL2\tx\r\n", true, "L1\nL2\tx\r\n"],
        ["Asunto\r\n\tsigue", false, "Asunto sigue"],
        ["a\ud83db", true, "a\ufffdb"],
        ["ñ€😀", false, "ñ€😀"],
        ["\u001b[31m\u007f", true, "[31m"],
    ];
    for (const [entrada, lineas, salida] of casos) igual(textoLimpio(entrada, lineas), salida, JSON.stringify(entrada));
});

Deno.test("an address or phone with a control or broken character is refused", () => {
    for (const malo of ["a@b.test\u0000", "\u0001a@b.test", "a\ud800@b.test", "+53\n5555"]) {
        let refusal: unknown = null;
        try {
            destinoDe({ email: malo }, "email");
        } catch (e) {
            refusal = e;
        }
        igual((refusal as { status?: number } | null)?.status, 400, JSON.stringify(malo));
    }
    igual(destinoDe({ email: " a@b.test " }, "email"), " a@b.test ", "plain");
});
