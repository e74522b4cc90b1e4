// The notice functions' pure rules, run by Deno on the sources that deploy. The phone rule must be the
// program's own (services/whatsapp_service): the function compares the number the program sent with the stored
// one after it, so a difference refuses legitimate notices.
import { escaparHtml, normalizarTelefono } from "../../../backend/functions/_shared/avisos.ts";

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
