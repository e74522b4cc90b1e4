// The local backend driven by the official JavaScript client: if this client is satisfied, the gateway speaks
// the hosted protocols as the program expects them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { createClient } from '@supabase/supabase-js';

const env = Object.fromEntries(
  readFileSync(process.env.QUENZAR_BACKEND_ENV, 'utf8')
    .split('\n')
    .filter((l) => l.includes('='))
    .map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]),
);
const url = env.QUENZAR_BACKEND_URL;
const token = () => randomBytes(5).toString('hex');
const options = (vsn) => ({
  auth: { persistSession: false, autoRefreshToken: false },
  realtime: vsn ? { vsn } : undefined,
});
const service = createClient(url, env.QUENZAR_SERVICE_ROLE_KEY, options());

let company;
let admin;
let client;

async function newUser(tenantId, rol, password = `Clave-${token()}`) {
  const email = `${rol.toLowerCase()}-${token()}@${tenantId.slice(0, 8)}.conformidad.test`;
  const { data, error } = await service.auth.admin.createUser({ email, password, email_confirm: true });
  assert.equal(error, null);
  const { error: rowError } = await service
    .from('usuarios')
    .insert({ auth_id: data.user.id, email, nombre: `${rol} ${token()}`, rol, tenant_id: tenantId });
  assert.equal(rowError, null);
  return { id: data.user.id, email, password };
}

async function signedIn(user, vsn) {
  const c = createClient(url, env.QUENZAR_ANON_KEY, options(vsn));
  const { error } = await c.auth.signInWithPassword({ email: user.email, password: user.password });
  assert.equal(error, null);
  return c;
}

async function newCompany() {
  const { data, error } = await service
    .from('tenants')
    .insert({ nombre: `Conformidad ${token()}`, slug: `conformidad-${token()}` })
    .select('id, nombre')
    .single();
  assert.equal(error, null);
  return data;
}

before(async () => {
  company = await newCompany();
  admin = await newUser(company.id, 'ADMINISTRADOR');
  client = await signedIn(admin);
});

after(async () => {
  await client?.removeAllChannels();
});

test('password sign-in, user, refresh and sign-out', async () => {
  const c = createClient(url, env.QUENZAR_ANON_KEY, options());
  const wrong = await c.auth.signInWithPassword({ email: admin.email, password: 'incorrecta' });
  assert.equal(wrong.error?.message, 'Invalid login credentials');
  assert.equal(wrong.error?.code, 'invalid_credentials');

  const { data, error } = await c.auth.signInWithPassword({ email: admin.email, password: admin.password });
  assert.equal(error, null);
  assert.equal(data.user.id, admin.id);
  assert.ok(data.session.expires_at > Date.now() / 1000);
  const me = await c.auth.getUser();
  assert.equal(me.data.user.email, admin.email);

  const refreshed = await c.auth.refreshSession();
  assert.equal(refreshed.error, null);
  assert.notEqual(refreshed.data.session.refresh_token, data.session.refresh_token);
  const reused = await c.auth.refreshSession({ refresh_token: data.session.refresh_token });
  assert.equal(reused.error?.code, 'refresh_token_already_used');

  // Local: a global sign-out would also end the session the later tests share.
  const other = await signedIn(admin);
  assert.equal((await other.auth.signOut({ scope: 'local' })).error, null);
});

test('unconfirmed e-mail is refused with its own message', async () => {
  const email = `sin-confirmar-${token()}@${company.id.slice(0, 8)}.conformidad.test`;
  await service.auth.admin.createUser({ email, password: 'Clave-123456', email_confirm: false });
  const c = createClient(url, env.QUENZAR_ANON_KEY, options());
  const { error } = await c.auth.signInWithPassword({ email, password: 'Clave-123456' });
  assert.equal(error?.message, 'Email not confirmed');
});

test('filters, ordering, paging and single rows', async () => {
  const rows = [
    { emisor_nombre: 'Ana', estado: 'POR ENVIAR', cantidad_bultos: 1, es_urgente: true },
    { emisor_nombre: 'Beto', estado: 'EN TRANSITO', cantidad_bultos: 3 },
    { emisor_nombre: 'Celia, la (C)', estado: 'ENTREGADO', cantidad_bultos: 5 },
    { emisor_nombre: null, estado: 'POR ENVIAR', cantidad_bultos: 2 },
  ].map((r) => ({ ...r, tenant_id: company.id }));
  const inserted = await client.from('ordenes').insert(rows).select('id, numero_orden');
  assert.equal(inserted.error, null);
  assert.equal(inserted.data.length, 4);
  assert.ok(inserted.data.every((r) => /^\d+$/.test(r.numero_orden)));

  const names = async (q) => {
    const { data, error } = await q;
    assert.equal(error, null);
    return data.map((r) => r.emisor_nombre);
  };
  const base = () => client.from('ordenes').select('emisor_nombre').eq('tenant_id', company.id);
  assert.deepEqual(await names(base().order('emisor_nombre', { ascending: false, nullsFirst: false })), [
    'Celia, la (C)', 'Beto', 'Ana', null,
  ]);
  assert.deepEqual(await names(base().neq('estado', 'POR ENVIAR').order('emisor_nombre')), ['Beto', 'Celia, la (C)']);
  assert.deepEqual(await names(base().gt('cantidad_bultos', 2).order('cantidad_bultos')), ['Beto', 'Celia, la (C)']);
  assert.deepEqual(await names(base().gte('cantidad_bultos', 3).lt('cantidad_bultos', 5)), ['Beto']);
  assert.deepEqual(await names(base().lte('cantidad_bultos', 1)), ['Ana']);
  assert.deepEqual(await names(base().like('emisor_nombre', 'Be%')), ['Beto']);
  assert.deepEqual(await names(base().ilike('emisor_nombre', '%celia%')), ['Celia, la (C)']);
  assert.deepEqual(await names(base().is('emisor_nombre', null)), [null]);
  assert.deepEqual(await names(base().in('emisor_nombre', ['Ana', 'Celia, la (C)']).order('emisor_nombre')), [
    'Ana', 'Celia, la (C)',
  ]);
  assert.deepEqual(await names(base().not('emisor_nombre', 'is', null).not('estado', 'in', '(ENTREGADO)').order('emisor_nombre')), [
    'Ana', 'Beto',
  ]);
  assert.deepEqual(await names(base().or('emisor_nombre.is.null,es_urgente.eq.true').order('emisor_nombre', { nullsFirst: true })), [
    null, 'Ana',
  ]);
  assert.deepEqual(await names(base().match({ estado: 'EN TRANSITO', cantidad_bultos: 3 })), ['Beto']);
  assert.deepEqual(await names(base().order('cantidad_bultos').limit(2)), ['Ana', null]);

  const page = await client
    .from('ordenes')
    .select('emisor_nombre', { count: 'exact' })
    .eq('tenant_id', company.id)
    .order('cantidad_bultos')
    .range(1, 2);
  assert.equal(page.error, null);
  assert.equal(page.count, 4);
  assert.deepEqual(page.data.map((r) => r.emisor_nombre), [null, 'Beto']);

  const head = await client.from('ordenes').select('*', { count: 'exact', head: true }).eq('tenant_id', company.id);
  assert.equal(head.count, 4);

  const one = await client.from('usuarios').select('rol, email').eq('auth_id', admin.id).single();
  assert.equal(one.error, null);
  assert.equal(one.data.rol, 'ADMINISTRADOR');
  const none = await client.from('ordenes').select('id').eq('tenant_id', company.id).eq('estado', 'CANCELADA').single();
  assert.equal(none.error?.code, 'PGRST116');
  assert.equal(none.status, 406);
  const maybeNone = await client.from('ordenes').select('id').eq('tenant_id', company.id).eq('estado', 'CANCELADA').maybeSingle();
  assert.equal(maybeNone.error, null);
  assert.equal(maybeNone.data, null);
  const maybeOne = await client.from('ordenes').select('emisor_nombre').eq('tenant_id', company.id).eq('estado', 'EN TRANSITO').maybeSingle();
  assert.equal(maybeOne.data.emisor_nombre, 'Beto');
  const maybeMany = await client.from('ordenes').select('id').eq('tenant_id', company.id).eq('estado', 'POR ENVIAR').maybeSingle();
  assert.equal(maybeMany.error?.code, 'PGRST116');
});

test('embedded rows and aliases', async () => {
  const dest = await client
    .from('destinatarios')
    .insert({ tenant_id: company.id, nombre: 'Dora', telefono: '+5355500000', provincia: 'Granma' })
    .select()
    .single();
  assert.equal(dest.error, null);
  await client.from('ordenes').insert({ tenant_id: company.id, destinatario_id: dest.data.id, emisor_nombre: 'Eva' });
  const { data, error } = await client
    .from('ordenes')
    .select('emisor:emisor_nombre, destinatarios!left(nombre, telefono, provincia), sucursales!left(nombre)')
    .eq('destinatario_id', dest.data.id)
    .single();
  assert.equal(error, null);
  assert.equal(data.emisor, 'Eva');
  assert.deepEqual(data.destinatarios, { nombre: 'Dora', telefono: '+5355500000', provincia: 'Granma' });
  assert.equal(data.sucursales, null);
});

test('insert, upsert, update and delete return the rows asked for', async () => {
  const created = await client
    .from('emisores')
    .insert({ tenant_id: company.id, nombre: 'Fede', telefono: '3055551234', pais: 'USA' })
    .select()
    .single();
  assert.equal(created.error, null);
  assert.equal(created.data.nombre, 'Fede');
  assert.ok(created.data.id);

  const updated = await client.from('emisores').update({ email: 'fede@x.test' }).eq('id', created.data.id).select('id, email');
  assert.deepEqual(updated.data, [{ id: created.data.id, email: 'fede@x.test' }]);

  const upsert = () =>
    client
      .from('salidas_programadas')
      .upsert({ tenant_id: company.id, fecha_salida: '2031-01-15', activa: true }, { onConflict: 'tenant_id,fecha_salida' })
      .select('fecha_salida, activa');
  const first = await upsert();
  const second = await upsert();
  assert.equal(first.error, null);
  assert.deepEqual(second.data, [{ fecha_salida: '2031-01-15', activa: true }]);
  const count = await client.from('salidas_programadas').select('id', { count: 'exact', head: true }).eq('tenant_id', company.id);
  assert.equal(count.count, 1);

  const removed = await client.from('emisores').delete().eq('id', created.data.id).select('nombre');
  assert.deepEqual(removed.data, [{ nombre: 'Fede' }]);

  const duplicate = await service.from('tenants').insert({ nombre: 'x', slug: `dup-${token()}` }).select('slug').single();
  const again = await service.from('tenants').insert({ nombre: 'y', slug: duplicate.data.slug });
  assert.equal(again.error?.code, '23505');
  assert.equal(again.error?.details, `Key (slug)=(${duplicate.data.slug}) already exists.`);
});

test('remote procedure', async () => {
  await service.from('ordenes').insert({ tenant_id: company.id, monto_cobrar: 7.5, pagado: true });
  const { data, error } = await client.rpc('get_recaudacion_actual', { p_tenant_id: company.id });
  assert.equal(error, null);
  assert.equal(data[0].total_recaudado, 7.5);
  assert.equal(data[0].cantidad_ordenes, 1);
  const missing = await client.rpc('no_existe', {});
  assert.equal(missing.error?.code, 'PGRST202');
});

for (const vsn of ['1.0.0', '2.0.0']) {
  test(`realtime subscription receives an insert (vsn ${vsn})`, async () => {
    const c = await signedIn(admin, vsn);
    // The feed may still be handing over inserts of the tests before (committed before the join, read after it):
    // wait for this test's own row.
    const received = new Promise((resolve) => {
      const channel = c
        .channel(`ordenes_changes_${company.id}_${vsn}`)
        .on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'ordenes', filter: `tenant_id=eq.${company.id}` }, (p) => {
          if (p.new?.emisor_nombre === `rt-${vsn}`) resolve(p);
        });
      channel.subscribe(async (status) => {
        if (status === 'SUBSCRIBED') {
          // The join reply is not the end of setting up: insert only once the socket is ready.
          await new Promise((r) => setTimeout(r, 200));
          await client.from('ordenes').insert({ tenant_id: company.id, emisor_nombre: `rt-${vsn}` });
        }
      });
    });
    let timer;
    try {
      const payload = await Promise.race([
        received,
        new Promise((_, reject) => {
          timer = setTimeout(() => reject(new Error('no event')), 30000);
        }),
      ]);
      assert.equal(payload.eventType, 'INSERT');
      assert.equal(payload.table, 'ordenes');
      assert.equal(payload.new.tenant_id, company.id);
    } finally {
      clearTimeout(timer);
      // An open socket would keep the test process alive after a failure.
      await c.removeAllChannels();
    }
  });
}

test('storage upload and public download', async () => {
  // Files live in their company's folder; the company's own pictures are its administrators' to store.
  const name = `${company.id}/imagen_${token()}.png`;
  const bytes = Buffer.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3, 4]);
  const up = await client.storage.from('empresas').upload(name, bytes, { contentType: 'image/png' });
  assert.equal(up.error, null);
  assert.equal(up.data.path, name);
  const { data } = client.storage.from('empresas').getPublicUrl(name);
  assert.ok(data.publicUrl.startsWith(`${url}/storage/v1/object/public/empresas/`));
  const response = await fetch(data.publicUrl);
  assert.equal(response.status, 200);
  assert.deepEqual(Buffer.from(await response.arrayBuffer()), bytes);
  const dup = await client.storage.from('empresas').upload(name, bytes, { contentType: 'image/png' });
  assert.ok(dup.error);
  const missing = await client.storage.from('no-existe').upload('a.png', bytes);
  assert.equal(missing.error?.message, 'Bucket not found');
});

test('functions invoke', async () => {
  // A notice goes only to the people of the company's own stored order.
  const { error: senderError } = await service
    .from('emisores')
    .insert({ tenant_id: company.id, nombre: 'Cliente', email: 'cliente@x.test' });
  assert.equal(senderError, null);
  const { data: order, error: orderError } = await service
    .from('ordenes')
    .insert({ tenant_id: company.id, emisor_nombre: 'Cliente' })
    .select('id')
    .single();
  assert.equal(orderError, null);
  const { data, error } = await client.functions.invoke('send-order-email', {
    body: { email: 'cliente@x.test', orden: { id: order.id, numero_orden: '1001', estado: 'POR ENVIAR' },
            tenant_id: company.id },
  });
  assert.equal(error, null);
  assert.equal(data.success, true);
  const refused = await client.functions.invoke('send-order-email', {
    body: { email: 'otro@x.test', orden: { id: order.id, estado: 'POR ENVIAR' }, tenant_id: company.id },
  });
  assert.equal(refused.error?.name, 'FunctionsHttpError');
  const missing = await client.functions.invoke('no-existe', { body: {} });
  assert.equal(missing.error?.name, 'FunctionsHttpError');
});

test('a new password ends the other sessions and keeps the one that set it', async () => {
  const user = await newUser(company.id, 'EMPLEADO');
  const setter = await signedIn(user);
  const other = await signedIn(user);
  const otherSession = (await other.auth.getSession()).data.session;
  const { error } = await setter.auth.updateUser({ password: `Nueva-${token()}` });
  assert.equal(error, null);
  // The caller's session goes on: its user and its refresh.
  assert.equal((await setter.auth.getUser()).error, null);
  assert.equal((await setter.auth.refreshSession()).error, null);
  // The other one is over: its access to the user and its refresh token.
  const fresh = createClient(url, env.QUENZAR_ANON_KEY, options());
  const user2 = await fresh.auth.getUser(otherSession.access_token);
  assert.equal(user2.error?.name, 'AuthSessionMissingError'); // the client's name for "session_not_found"
  assert.equal(user2.data.user, null);
  const refreshed = await fresh.auth.refreshSession({ refresh_token: otherSession.refresh_token });
  assert.ok(refreshed.error);
  assert.equal(refreshed.data.session, null);
});

async function uploadedFolder() {
  const folder = `${company.id}/busqueda-${token()}`;
  for (const name of ['Entrega_1.png', 'entrega_2.png', 'otra_entrega.png']) {
    const up = await client.storage.from('empresas').upload(`${folder}/${name}`, Buffer.from('firma'), { contentType: 'image/png' });
    assert.equal(up.error, null);
  }
  return folder;
}

test('storage search matches the start of names, in any letter case', async () => {
  const folder = await uploadedFolder();
  const found = await client.storage.from('empresas').list(folder, { search: 'entrega' });
  assert.equal(found.error, null);
  assert.deepEqual(found.data.map((f) => f.name).sort(), ['Entrega_1.png', 'entrega_2.png']);
});

test('signed addresses serve the object to whoever holds them', async () => {
  const folder = await uploadedFolder();
  const bytes = Buffer.from('firma');
  const one = await client.storage.from('empresas').createSignedUrl(`${folder}/entrega_2.png`, 60);
  assert.equal(one.error, null);
  const response = await fetch(one.data.signedUrl);
  assert.equal(response.status, 200);
  assert.deepEqual(Buffer.from(await response.arrayBuffer()), bytes);
  // The token is for that object only.
  const forged = one.data.signedUrl.replace('entrega_2.png', 'Entrega_1.png');
  assert.notEqual((await fetch(forged)).status, 200);

  const many = await client.storage
    .from('empresas')
    .createSignedUrls([`${folder}/Entrega_1.png`, `${folder}/no-existe.png`], 60);
  assert.equal(many.error, null);
  assert.equal(many.data.length, 2);
  assert.equal(many.data[0].error, null);
  assert.equal((await fetch(many.data[0].signedUrl)).status, 200);
  assert.ok(many.data[1].error);
  assert.equal(many.data[1].signedUrl, null);

  // Another company's object is not signed for this caller; a missing object is not "Bucket not found".
  const outsider = await signedIn(await newUser((await newCompany()).id, 'ADMINISTRADOR'));
  const refused = await outsider.storage.from('empresas').createSignedUrl(`${folder}/entrega_2.png`, 60);
  assert.ok(refused.error);
  assert.notEqual(refused.error.message, 'Bucket not found');
  const missing = await client.storage.from('empresas').createSignedUrl(`${folder}/no-existe.png`, 60);
  assert.ok(missing.error);
  assert.notEqual(missing.error.message, 'Bucket not found');
});

test('an update or delete without a filter is refused', async () => {
  const branches = [{ nombre: 'Centro' }, { nombre: 'Norte' }].map((b) => ({ ...b, tenant_id: company.id }));
  assert.equal((await client.from('sucursales').insert(branches)).error, null);
  const updated = await client.from('sucursales').update({ nombre: 'Todas' });
  assert.equal(updated.status, 400);
  assert.equal(updated.error?.code, '21000');
  assert.equal(updated.error?.message, 'UPDATE requires a WHERE clause');
  const deleted = await client.from('sucursales').delete();
  assert.equal(deleted.status, 400);
  assert.equal(deleted.error?.code, '21000');
  assert.equal(deleted.error?.message, 'DELETE requires a WHERE clause');
  const left = await client.from('sucursales').select('nombre').eq('tenant_id', company.id).in('nombre', ['Centro', 'Norte']);
  assert.equal(left.data.length, 2);
});
