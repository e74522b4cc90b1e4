-- The self-service order form is used by people who are not signed in. They reach nothing of the tables; two
-- functions serve the form instead, for an active company only, with a limit on calls per client address:
--   autoservicio_buscar       the company's name, logo, operating country and its provinces, or what the form
--                             fills in for a known sender or recipient found by phone;
--   autoservicio_crear_orden  checks what the form checks and writes sender, recipient, order and courier notice in
--                             one transaction; it never overwrites a stored customer (it fills empty fields only).
-- Both answer a JSON object: {"ok": true, ...} or {"ok": false, "codigo": ..., "mensaje": ...}. Refusals are
-- answers rather than errors, so that a refused call still counts against the limit.

-- Calls per key (function, client address and, for the per-company limits, the company key as given) and window.
create table if not exists public.autoservicio_llamadas (
    clave text not null,
    ventana timestamptz not null,
    cuenta integer not null,
    primary key (clave, ventana)
);
create index if not exists autoservicio_llamadas_ventana_idx on public.autoservicio_llamadas (ventana);
alter table public.autoservicio_llamadas enable row level security;
revoke all on public.autoservicio_llamadas from public, anon, authenticated;
drop trigger if exists local_backend_publish on public.autoservicio_llamadas;

-- The limits: `funcion` "buscar" or "crear" per address and company, "todas" per address over both.
create table if not exists public.autoservicio_limites (
    funcion text primary key,
    max_llamadas integer not null check (max_llamadas > 0),
    ventana_segundos integer not null check (ventana_segundos > 0),
    por_empresa boolean not null
);
alter table public.autoservicio_limites enable row level security;
revoke all on public.autoservicio_limites from public, anon, authenticated;
-- The rows go in last: a pending change-feed event would forbid altering the table.
drop trigger if exists local_backend_publish on public.autoservicio_limites;
insert into public.autoservicio_limites (funcion, max_llamadas, ventana_segundos, por_empresa) values
    ('buscar', 60, 60, true),
    ('crear', 10, 600, true),
    ('todas', 600, 60, false)
on conflict (funcion) do nothing;

-- The caller's address as the edge in front of the database saw it (the hosted service's proxy sets
-- cf-connecting-ip and x-forwarded-for; the local gateway sets x-forwarded-for from the socket and drops what a
-- client sent in either).
create or replace function public.autoservicio_direccion_cliente() returns text
language sql stable set search_path = public, pg_catalog as $$
    select coalesce(
        nullif(trim(h ->> 'cf-connecting-ip'), ''),
        nullif(trim(split_part(h ->> 'x-forwarded-for', ',', 1)), ''),
        'desconocida')
    from (select coalesce(nullif(current_setting('request.headers', true), ''), '{}')::json as h) x
$$;

-- Counts one call; answers the refusal when a limit is passed, else null.
create or replace function public.autoservicio_contar(p_funcion text, p_tenant text) returns jsonb
language plpgsql volatile security definer set search_path = public, pg_catalog as $$
declare
    v_ip text := public.autoservicio_direccion_cliente();
    v_limite record;
    v_ventana timestamptz;
    v_cuenta integer;
    v_excedido boolean := false;
begin
    delete from public.autoservicio_llamadas where ventana < now() - interval '1 day';
    for v_limite in select * from public.autoservicio_limites where funcion in (p_funcion, 'todas') loop
        v_ventana := to_timestamp(floor(extract(epoch from now()) / v_limite.ventana_segundos)
                                  * v_limite.ventana_segundos);
        insert into public.autoservicio_llamadas as l (clave, ventana, cuenta)
        values (v_limite.funcion || '|' || v_ip
                    || case when v_limite.por_empresa then '|' || left(coalesce(p_tenant, ''), 64) else '' end,
                v_ventana, 1)
        on conflict (clave, ventana) do update set cuenta = l.cuenta + 1
        returning cuenta into v_cuenta;
        v_excedido := v_excedido or v_cuenta > v_limite.max_llamadas;
    end loop;
    if v_excedido then
        return jsonb_build_object('ok', false, 'codigo', 'limite', 'mensaje',
            'Demasiadas solicitudes. Por favor, espere unos minutos e intente nuevamente.');
    end if;
    return null;
end
$$;

-- The active company of a key given as text, or null (unknown, malformed or inactive).
create or replace function public.autoservicio_empresa(p_tenant text) returns public.tenants
language plpgsql stable security definer set search_path = public, pg_catalog as $$
declare
    v_empresa public.tenants;
begin
    if p_tenant is null or p_tenant !~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
        return null;
    end if;
    select * into v_empresa from public.tenants t where t.id = p_tenant::uuid and t.activo is true;
    return v_empresa;
end
$$;

create or replace function public.autoservicio_pais(p_empresa public.tenants) returns text
language sql immutable as $$
    select coalesce(nullif(p_empresa.pais_operacion, ''), 'Cuba')
$$;

-- The phone rules of the operating country (the form's own).
create or replace function public.autoservicio_longitud_telefono(p_pais text) returns integer
language sql immutable as $$
    select case when p_pais in ('Cuba', 'Uruguay') then 8 else 10 end
$$;

create or replace function public.autoservicio_telefono_destinatario_valido(p_pais text, p_digitos text) returns boolean
language sql immutable as $$
    select case
        when p_digitos is null or p_digitos = '' or p_digitos !~ '^[0-9]+$' then false
        when p_pais = 'Cuba' then
            case when left(p_digitos, 1) = '5' then length(p_digitos) = 8 else length(p_digitos) in (7, 8) end
        when p_pais = 'Uruguay' then length(p_digitos) = 8
        when p_pais in ('Estados Unidos', 'Canadá', 'México') then length(p_digitos) = 10
        else length(p_digitos) between 7 and 10
    end
$$;

create or replace function public.autoservicio_mensaje_telefono(p_pais text) returns text
language sql immutable as $$
    select 'Teléfono inválido. ' || case
        when p_pais = 'Cuba' then 'Para Cuba: celulares 8 dígitos iniciando en 5; fijos 7–8 dígitos.'
        when p_pais = 'Uruguay' then 'Para Uruguay: 8 dígitos.'
        when p_pais in ('Estados Unidos', 'Canadá') then 'Para ' || p_pais || ': 10 dígitos.'
        when p_pais = 'México' then 'Para México: 10 dígitos.'
        else 'Por favor ingresa un número de teléfono válido para ' || coalesce(p_pais, 'el país seleccionado') || '.'
    end
$$;

-- Whether a courier serves a province by the self-service rule: no provinces (null, empty list, empty text) or
-- another kind of value serves every province; a list must hold it; a text must contain it.
create or replace function public.autoservicio_atiende(p_asignadas jsonb, p_provincia text) returns boolean
language sql immutable as $$
    select case
        when p_asignadas is null or jsonb_typeof(p_asignadas) = 'null' then true
        when jsonb_typeof(p_asignadas) = 'array' then
            jsonb_array_length(p_asignadas) = 0 or p_asignadas @> jsonb_build_array(p_provincia)
        when jsonb_typeof(p_asignadas) = 'string' then
            (p_asignadas #>> '{}') = '' or strpos(p_asignadas #>> '{}', p_provincia) > 0
        else true
    end
$$;

create or replace function public.autoservicio_rechazo(p_codigo text, p_mensaje text) returns jsonb
language sql immutable as $$
    select jsonb_build_object('ok', false, 'codigo', p_codigo, 'mensaje', p_mensaje)
$$;

-- What the form needs of its company, or what it fills in for a phone.
--   p_tipo "empresa": {nombre, logo_url, pais_operacion, provincias: [names, Z to A], municipios: {province: [names]}}
--   p_tipo "emisor": p_telefono is the sender key (its digits are used, at least 8); {nombre, email, empresa} or null
--   p_tipo "destinatario": p_telefono the typed phone, p_codigo the country's dialling code; the stages of the
--     form's lookup (code with "+", the digits alone, the code without "+", then the company's first 200 rows);
--     p_boton: the search button's third stage keeps every row it reads.
--     {nombre, direccion, provincia, municipio, consejo_popular_batey} or null
create or replace function public.autoservicio_buscar(p_tenant_id text, p_tipo text, p_telefono text default null,
                                           p_codigo text default null, p_boton boolean default false)
returns jsonb
language plpgsql volatile security definer set search_path = public, pg_catalog as $$
declare
    v_limite jsonb;
    v_empresa public.tenants;
    v_pais text;
    v_digitos text;
    v_codigo text;
    v_clave text;
    v_longitud integer;
    v_fila record;
begin
    v_limite := public.autoservicio_contar('buscar', p_tenant_id);
    if v_limite is not null then
        return v_limite;
    end if;
    v_empresa := public.autoservicio_empresa(p_tenant_id);
    if v_empresa.id is null then
        return public.autoservicio_rechazo('empresa', 'Empresa no disponible');
    end if;
    v_pais := public.autoservicio_pais(v_empresa);

    if p_tipo = 'empresa' then
        return jsonb_build_object('ok', true, 'empresa', jsonb_build_object(
            'nombre', v_empresa.nombre,
            'logo_url', v_empresa.logo_url,
            'pais_operacion', v_pais,
            'provincias', coalesce((
                select jsonb_agg(pr.nombre order by pr.nombre desc)
                from public.provincias pr join public.paises pa on pa.id = pr.pais_id
                where pa.nombre = v_pais and pa.activo and pr.activo), '[]'::jsonb),
            'municipios', coalesce((
                select jsonb_object_agg(x.provincia, x.nombres)
                from (select pr.nombre as provincia, jsonb_agg(m.nombre order by m.nombre desc) as nombres
                      from public.municipios m
                      join public.provincias pr on pr.id = m.provincia_id
                      join public.paises pa on pa.id = pr.pais_id
                      where pa.nombre = v_pais and pa.activo and pr.activo and m.activo
                      group by pr.nombre) x), '{}'::jsonb)));
    end if;

    v_digitos := regexp_replace(coalesce(p_telefono, ''), '[^0-9]', '', 'g');

    if p_tipo = 'emisor' then
        -- A short key would match most phones; the form never searches with fewer than 8 digits.
        if length(v_digitos) < 8 or length(v_digitos) > 15 then
            return jsonb_build_object('ok', true, 'emisor', null);
        end if;
        select e.nombre, e.email, e.empresa into v_fila
        from public.emisores e
        where e.tenant_id = v_empresa.id and e.telefono ilike '%' || v_digitos || '%'
        order by e.created_at, e.id
        limit 1;
        if not found then
            return jsonb_build_object('ok', true, 'emisor', null);
        end if;
        return jsonb_build_object('ok', true, 'emisor',
            jsonb_build_object('nombre', v_fila.nombre, 'email', v_fila.email, 'empresa', v_fila.empresa));
    end if;

    if p_tipo = 'destinatario' then
        v_longitud := public.autoservicio_longitud_telefono(v_pais);
        if length(v_digitos) < v_longitud or length(v_digitos) > 20 then
            return jsonb_build_object('ok', true, 'destinatario', null);
        end if;
        v_clave := right(v_digitos, v_longitud);
        v_codigo := left(regexp_replace(coalesce(p_codigo, ''), '[^0-9]', '', 'g'), 4);
        select d.* into v_fila from (
            select d.*, 1 as etapa, d.created_at as orden from (
                select * from public.destinatarios x
                where x.tenant_id = v_empresa.id and v_codigo <> ''
                  and x.telefono ilike '%+' || v_codigo || v_clave || '%'
                order by x.created_at, x.id limit 5) d
            union all
            select d.*, 2, d.created_at from (
                select * from public.destinatarios x
                where x.tenant_id = v_empresa.id and x.telefono ilike '%' || v_clave || '%'
                order by x.created_at, x.id limit 10) d
            where regexp_replace(d.telefono, '[^0-9]', '', 'g') like '%' || v_clave
            union all
            select d.*, 3, d.created_at from (
                select * from public.destinatarios x
                where x.tenant_id = v_empresa.id and v_codigo <> ''
                  and x.telefono ilike '%' || v_codigo || v_clave || '%'
                order by x.created_at, x.id limit case when p_boton then 5 else 10 end) d
            where p_boton or regexp_replace(d.telefono, '[^0-9]', '', 'g') like '%' || v_clave
            union all
            select d.*, 4, d.created_at from (
                select * from public.destinatarios x
                where x.tenant_id = v_empresa.id
                order by x.created_at, x.id limit 200) d
            where regexp_replace(coalesce(d.telefono, ''), '[^0-9]', '', 'g') like '%' || v_clave
        ) d
        order by d.etapa, d.orden, d.id
        limit 1;
        if not found then
            return jsonb_build_object('ok', true, 'destinatario', null);
        end if;
        return jsonb_build_object('ok', true, 'destinatario', jsonb_build_object(
            'nombre', v_fila.nombre, 'direccion', v_fila.direccion, 'provincia', v_fila.provincia,
            'municipio', v_fila.municipio, 'consejo_popular_batey', v_fila.consejo_popular_batey));
    end if;

    return public.autoservicio_rechazo('tipo', 'Búsqueda no reconocida');
end
$$;

-- The submission. p_datos: emisor_nombre, emisor_email, emisor_telefono, emisor_empresa, destinatario_nombre,
-- destinatario_telefono, destinatario_direccion, provincia, municipio, consejo_popular_batey. Answers
-- {"ok": true, "numero_orden": ...} or a refusal with the form's own message.
create or replace function public.autoservicio_crear_orden(p_tenant_id text, p_datos jsonb) returns jsonb
language plpgsql volatile security definer set search_path = public, pg_catalog as $$
declare
    v_limite jsonb;
    v_empresa public.tenants;
    v_pais text;
    v_codigo text;
    v_emisor_nombre text := btrim(coalesce(p_datos ->> 'emisor_nombre', ''));
    v_emisor_email text := btrim(coalesce(p_datos ->> 'emisor_email', ''));
    v_emisor_telefono text := regexp_replace(coalesce(p_datos ->> 'emisor_telefono', ''), '[^0-9]', '', 'g');
    v_emisor_empresa text := nullif(btrim(coalesce(p_datos ->> 'emisor_empresa', '')), '');
    v_dest_nombre text := btrim(coalesce(p_datos ->> 'destinatario_nombre', ''));
    v_dest_telefono text := regexp_replace(coalesce(p_datos ->> 'destinatario_telefono', ''), '[^0-9]', '', 'g');
    v_dest_direccion text := btrim(coalesce(p_datos ->> 'destinatario_direccion', ''));
    v_provincia text := nullif(p_datos ->> 'provincia', '');
    v_municipio text := nullif(p_datos ->> 'municipio', '');
    v_consejo text := nullif(btrim(coalesce(p_datos ->> 'consejo_popular_batey', '')), '');
    v_emisor_id uuid;
    v_dest_id uuid;
    v_repartidor record;
    v_orden record;
    v_ahora timestamp := localtimestamp;
begin
    v_limite := public.autoservicio_contar('crear', p_tenant_id);
    if v_limite is not null then
        return v_limite;
    end if;
    if jsonb_typeof(p_datos) is distinct from 'object' then
        return public.autoservicio_rechazo('validacion', 'Datos de la orden no válidos');
    end if;
    -- The form's checks, in its order and with its texts.
    if v_emisor_nombre = '' then
        return public.autoservicio_rechazo('validacion', 'Por favor completa el nombre del emisor');
    end if;
    if v_emisor_email = '' then
        return public.autoservicio_rechazo('validacion', 'Por favor completa el email del emisor (obligatorio)');
    end if;
    if strpos(v_emisor_email, '@') = 0 or strpos(v_emisor_email, '.') = 0 then
        return public.autoservicio_rechazo('validacion', 'Por favor ingresa un email válido para el emisor');
    end if;
    if v_dest_nombre = '' then
        return public.autoservicio_rechazo('validacion', 'Por favor completa el nombre del destinatario');
    end if;
    if v_dest_direccion = '' then
        return public.autoservicio_rechazo('validacion', 'Por favor completa la dirección del destinatario');
    end if;
    if v_provincia is null or v_municipio is null then
        return public.autoservicio_rechazo('validacion', 'Por favor selecciona provincia y municipio del destinatario');
    end if;
    v_empresa := public.autoservicio_empresa(p_tenant_id);
    if v_empresa.id is null then
        return public.autoservicio_rechazo('empresa', 'Error: No se puede crear la orden sin identificar la empresa');
    end if;
    if length(v_emisor_telefono) <> 10 then
        return public.autoservicio_rechazo('validacion', 'El teléfono del emisor debe tener 10 dígitos');
    end if;
    v_pais := public.autoservicio_pais(v_empresa);
    v_codigo := left(regexp_replace(coalesce(p_datos ->> 'codigo_pais', ''), '[^0-9]', '', 'g'), 4);
    if v_codigo = '' then
        v_codigo := '53';
    end if;
    -- Only numbers longer than the country's longest phone lose a leading dialling code, so a Cuban number that
    -- itself begins with 53 keeps its digits.
    if length(v_dest_telefono) > public.autoservicio_longitud_telefono(v_pais)
       and left(v_dest_telefono, length(v_codigo)) = v_codigo then
        v_dest_telefono := substr(v_dest_telefono, length(v_codigo) + 1);
    end if;
    if not public.autoservicio_telefono_destinatario_valido(v_pais, v_dest_telefono) then
        return public.autoservicio_rechazo('validacion', public.autoservicio_mensaje_telefono(v_pais));
    end if;
    -- Texts of a reasonable size only: this form is open to anyone holding the company's link.
    if greatest(length(v_emisor_nombre), length(v_emisor_email), length(coalesce(v_emisor_empresa, '')),
                length(v_dest_nombre), length(v_provincia), length(v_municipio),
                length(coalesce(v_consejo, ''))) > 200 or length(v_dest_direccion) > 500 then
        return public.autoservicio_rechazo('validacion', 'Datos demasiado largos');
    end if;

    -- The sender: the company's row with exactly these digits gets its empty fields filled; otherwise a new row.
    select e.id into v_emisor_id from public.emisores e
    where e.tenant_id = v_empresa.id and regexp_replace(coalesce(e.telefono, ''), '[^0-9]', '', 'g') = v_emisor_telefono
    order by e.created_at, e.id limit 1;
    if v_emisor_id is null then
        insert into public.emisores (tenant_id, nombre, email, telefono, empresa)
        values (v_empresa.id, v_emisor_nombre, v_emisor_email, v_emisor_telefono, v_emisor_empresa)
        returning id into v_emisor_id;
    else
        update public.emisores set
            nombre = coalesce(nullif(nombre, ''), v_emisor_nombre),
            email = coalesce(nullif(email, ''), v_emisor_email),
            empresa = coalesce(nullif(empresa, ''), v_emisor_empresa)
        where id = v_emisor_id;
    end if;

    -- The recipient: stored with or without the dialling code; the same rule.
    select d.id into v_dest_id from public.destinatarios d
    where d.tenant_id = v_empresa.id
      and regexp_replace(coalesce(d.telefono, ''), '[^0-9]', '', 'g') in (v_dest_telefono, v_codigo || v_dest_telefono)
    order by d.created_at, d.id limit 1;
    if v_dest_id is null then
        insert into public.destinatarios (tenant_id, nombre, telefono, direccion, provincia, municipio,
                                          consejo_popular_batey)
        values (v_empresa.id, v_dest_nombre, v_dest_telefono, v_dest_direccion, v_provincia, v_municipio, v_consejo)
        returning id into v_dest_id;
    else
        update public.destinatarios set
            nombre = coalesce(nullif(nombre, ''), v_dest_nombre),
            direccion = coalesce(nullif(direccion, ''), v_dest_direccion),
            provincia = coalesce(nullif(provincia, ''), v_provincia),
            municipio = coalesce(nullif(municipio, ''), v_municipio),
            consejo_popular_batey = coalesce(nullif(consejo_popular_batey, ''), v_consejo)
        where id = v_dest_id;
    end if;

    -- The courier: the first of the company's couriers (in the order they were created) who serves the
    -- province, else the first of them.
    select u.id, u.nombre into v_repartidor from public.usuarios u
    where u.tenant_id = v_empresa.id and upper(u.rol) = 'REPARTIDOR'
    order by not public.autoservicio_atiende(u.provincias_asignadas, v_provincia), u.created_at, u.id
    limit 1;

    insert into public.ordenes (tenant_id, emisor_id, emisor_nombre, destinatario_id, destinatario_nombre,
                                direccion_destino, telefono_destinatario, provincia_destino, municipio_destino,
                                consejo_popular_batey, descripcion, estado, fecha_creacion, fecha_entrega,
                                repartidor_nombre, notas, es_urgente, cantidad_bultos, creado_por_nombre,
                                requiere_pago, monto_cobrar, moneda, pagado, tiene_remesa, requiere_firma)
    values (v_empresa.id, v_emisor_id, v_emisor_nombre, v_dest_id, v_dest_nombre, v_dest_direccion, v_dest_telefono,
            v_provincia, v_municipio, v_consejo,
            'Paquete de ' || v_emisor_nombre || ' para ' || v_dest_nombre, 'POR ENVIAR', v_ahora,
            v_ahora + interval '7 days', v_repartidor.nombre, 'Orden creada mediante autoservicio', false, 1,
            'Cliente (Autoservicio)', false, 0.0, 'USD', false, false, false)
    returning id, numero_orden into v_orden;

    if v_repartidor.id is not null and coalesce(v_repartidor.nombre, '') <> '' then
        insert into public.notificaciones_repartidores (repartidor_id, tenant_id, tipo, titulo, mensaje, orden_id,
                                                        numero_orden, leida, created_at)
        values (v_repartidor.id::text, v_empresa.id, 'nueva_orden', 'Nueva Orden Asignada',
                'Nueva orden asignada: Orden #' || coalesce(v_orden.numero_orden, 'N/A'), v_orden.id,
                coalesce(v_orden.numero_orden, 'N/A'), false, v_ahora);
    end if;

    return jsonb_build_object('ok', true, 'numero_orden', v_orden.numero_orden);
end
$$;

revoke execute on function public.autoservicio_direccion_cliente(), public.autoservicio_contar(text, text),
    public.autoservicio_empresa(text), public.autoservicio_pais(public.tenants),
    public.autoservicio_longitud_telefono(text), public.autoservicio_telefono_destinatario_valido(text, text),
    public.autoservicio_mensaje_telefono(text), public.autoservicio_atiende(jsonb, text),
    public.autoservicio_rechazo(text, text)
    from public, anon, authenticated;
revoke execute on function public.autoservicio_buscar(text, text, text, text, boolean),
    public.autoservicio_crear_orden(text, jsonb) from public;
grant execute on function public.autoservicio_buscar(text, text, text, text, boolean),
    public.autoservicio_crear_orden(text, jsonb) to anon, authenticated, service_role;
