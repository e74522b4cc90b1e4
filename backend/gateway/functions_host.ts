// The local backend's function runtime: serves every function of the folder given as the first argument on one
// loopback port, each exactly as written for the hosted runtime (its index.ts calls Deno.serve once). A
// request for /<name>/… goes to that function's handler. Prints "functions host listening on 127.0.0.1:PORT"
// once it serves.
type Handler = (request: Request, info?: unknown) => Response | Promise<Response>;

const folder = Deno.args[0];
if (!folder) {
    console.error("usage: functions_host.ts FUNCTIONS_DIR");
    Deno.exit(2);
}

const handlers = new Map<string, Handler>();
let loading = "";
const realServe = Deno.serve.bind(Deno);

// Collects the handler a function's Deno.serve call hands over, in any of its call forms.
// deno-lint-ignore no-explicit-any
(Deno as any).serve = (...args: any[]) => {
    const handler: Handler | undefined = args.find((a) => typeof a === "function") ?? args[0]?.handler;
    if (!loading || !handler) throw new Error("Deno.serve outside of a function's loading");
    handlers.set(loading, handler);
    return { finished: new Promise(() => {}), shutdown: async () => {}, ref() {}, unref() {}, addr: {} };
};

const names: string[] = [];
for await (const entry of Deno.readDir(folder)) {
    if (entry.isDirectory && !entry.name.startsWith("_") && !entry.name.startsWith(".")) names.push(entry.name);
}
for (const name of names.sort()) {
    const path = `${folder}/${name}/index.ts`;
    try {
        await Deno.stat(path);
    } catch {
        continue;
    }
    loading = name;
    await import(new URL(`file://${await Deno.realPath(path)}`).href);
    loading = "";
    if (!handlers.has(name)) console.error(`⚠️ ${name}: index.ts did not call Deno.serve`);
}

realServe({
    hostname: "127.0.0.1",
    port: 0,
    onListen: ({ port }) => console.log(`functions host listening on 127.0.0.1:${port} (${[...handlers.keys()]})`),
}, async (request, info) => {
    const name = new URL(request.url).pathname.split("/")[1] ?? "";
    const handler = handlers.get(name);
    if (!handler) {
        return Response.json({ code: "NOT_FOUND", message: "Requested function was not found" }, { status: 404 });
    }
    try {
        return await handler(request, info);
    } catch (e) {
        console.error(`❌ ${name}:`, e instanceof Error ? e.message : String(e));
        return Response.json({ code: "WORKER_ERROR", message: "Function exited due to an error" }, {
            status: 500,
        });
    }
});
