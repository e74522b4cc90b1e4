-- One delivered order is paid to its courier once. A courier's parallel requests for the same order all passed a
-- check that took no lock, and the acceptance of a second request then paid its amount for orders already paid.
-- Now each order of an open ("PENDIENTE") or accepted request is held in solicitudes_pago_ordenes, whose key is the
-- order: a second request listing it waits for the first one's transaction and is refused once that commits,
-- whoever writes it. The acceptance refuses a request whose orders are already paid or held by another request.
--
-- The acceptance no longer writes ordenes.fecha_pago: that column is when the customer paid (the courier app writes
-- it at delivery); when the courier was paid is the request's fecha_aceptacion, reached through solicitud_pago_id.
-- Rows written by earlier acceptances keep what they hold.

create table if not exists public.solicitudes_pago_ordenes (
    orden_id text primary key, -- ordenes.id as lower-case text, as requests list them
    solicitud_id uuid not null references public.solicitudes_pago_repartidores (id) on delete cascade
);
create index if not exists solicitudes_pago_ordenes_solicitud_idx on public.solicitudes_pago_ordenes (solicitud_id);
alter table public.solicitudes_pago_ordenes enable row level security;
revoke all on public.solicitudes_pago_ordenes from public, anon, authenticated;
drop trigger if exists local_backend_publish on public.solicitudes_pago_ordenes;

-- The listed order ids of a request, as keys: texts only, lower case, each once.
create or replace function public.ordenes_de_solicitud(p_lista jsonb) returns setof text
language sql immutable set search_path = pg_catalog as $$
    select distinct lower(e #>> '{}')
      from jsonb_array_elements(case when jsonb_typeof(p_lista) = 'array' then p_lista else '[]'::jsonb end) e
     where jsonb_typeof(e) = 'string'
$$;
revoke execute on function public.ordenes_de_solicitud(jsonb) from public, anon;

-- Requests that held orders before: an accepted one keeps the orders it paid, then the accepted, then the oldest.
-- Requests that listed an order another one holds keep it listed; their acceptance is refused (below).
do $$
declare
    sueltas int;
begin
    insert into public.solicitudes_pago_ordenes (orden_id, solicitud_id)
    select distinct on (x.orden) x.orden, s.id
      from public.solicitudes_pago_repartidores s
     cross join lateral public.ordenes_de_solicitud(s.ordenes_incluidas) as x(orden)
      left join public.ordenes o on o.id::text = x.orden
     where s.estado in ('PENDIENTE', 'ACEPTADO')
     order by x.orden, (o.solicitud_pago_id = s.id) is true desc, s.estado = 'ACEPTADO' desc, s.fecha_solicitud, s.id
    on conflict (orden_id) do nothing;
    select count(*) into sueltas
      from public.solicitudes_pago_repartidores s
     cross join lateral public.ordenes_de_solicitud(s.ordenes_incluidas) as x(orden)
     where s.estado in ('PENDIENTE', 'ACEPTADO')
       and not exists (select 1 from public.solicitudes_pago_ordenes l where l.orden_id = x.orden and l.solicitud_id = s.id);
    if sueltas > 0 then
        raise warning 'solicitudes_pago_repartidores: % listed order(s) were already in another open or accepted '
                      'request; those requests cannot be accepted', sueltas;
    end if;
end
$$;

-- Keeps the held orders in step with the request: held while it is open or accepted, released when it is
-- cancelled or rejected. Definer rights: no client reaches the table.
create or replace function public.solicitudes_pago_retener_ordenes() returns trigger
language plpgsql security definer set search_path = public, pg_catalog as $$
declare
    abierta boolean := new.estado in ('PENDIENTE', 'ACEPTADO');
    orden text;
    numero text;
begin
    if tg_op = 'UPDATE' then
        if abierta = (old.estado in ('PENDIENTE', 'ACEPTADO'))
           and new.ordenes_incluidas is not distinct from old.ordenes_incluidas then
            return null;
        end if;
        delete from public.solicitudes_pago_ordenes where solicitud_id = new.id;
    end if;
    if not abierta then
        return null;
    end if;
    -- In key order, so two requests over the same orders queue on the first one they share.
    for orden in select o from public.ordenes_de_solicitud(new.ordenes_incluidas) o order by o loop
        insert into public.solicitudes_pago_ordenes (orden_id, solicitud_id)
        values (orden, new.id)
        on conflict (orden_id) do nothing;
        if not found then
            select o.numero_orden into numero from public.ordenes o where o.id::text = orden;
            raise exception 'La orden #% ya está en otra solicitud de pago pendiente o aceptada', coalesce(numero, orden)
                using errcode = '23505';
        end if;
    end loop;
    return null;
end
$$;
revoke execute on function public.solicitudes_pago_retener_ordenes() from public, anon;

drop trigger if exists solicitudes_pago_retener_ordenes on public.solicitudes_pago_repartidores;
create or replace trigger solicitudes_pago_retener_ordenes after insert or update of estado, ordenes_incluidas
    on public.solicitudes_pago_repartidores
    for each row execute function public.solicitudes_pago_retener_ordenes();

-- A courier's new request (see 0401): whether its orders are free of other requests is now the held orders' to
-- say, which a courier's own reads could not tell once he reads only his own requests.
create or replace function public.solicitudes_pago_validar() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
declare
    yo public.usuarios;
    ids jsonb := coalesce(new.ordenes_incluidas, '[]'::jsonb);
    monto_maximo constant numeric := 1000000; -- the largest amount one request may ask for
    malas int;
begin
    if current_user not in ('anon', 'authenticated') or not public.es_repartidor_actual() then
        return new;
    end if;
    yo := public.repartidor_actual();
    if new.repartidor_id is distinct from yo.id::text or new.tenant_id is distinct from yo.tenant_id then
        raise exception 'permission denied: a payment request is the courier''s own' using errcode = '42501';
    end if;
    new.repartidor_nombre := yo.nombre;
    if new.monto is null or new.monto = 'NaN'::numeric or new.monto <= 0
       or new.monto > monto_maximo then
        raise exception 'invalid amount: a request asks for more than 0 and at most %', monto_maximo
            using errcode = '22023';
    end if;
    if new.kilometros_recorridos is not null
       and (new.kilometros_recorridos = 'NaN'::numeric or new.kilometros_recorridos < 0
            or new.kilometros_recorridos > 100000) then
        raise exception 'invalid distance' using errcode = '22023';
    end if;
    if new.moneda is null or new.moneda not in ('CUP', 'USD') then
        raise exception 'invalid currency' using errcode = '22023';
    end if;
    if jsonb_typeof(ids) <> 'array'
       or exists (select 1 from jsonb_array_elements(ids) e where jsonb_typeof(e) <> 'string') then
        raise exception 'invalid order list' using errcode = '22023';
    end if;
    if (select count(distinct lower(e)) from jsonb_array_elements_text(ids) e) <> jsonb_array_length(ids) then
        raise exception 'an order is listed twice' using errcode = '22023';
    end if;
    select count(*) into malas
    from jsonb_array_elements_text(ids) e(id)
    where not exists (
        select 1 from public.ordenes o
        where o.id::text = lower(e.id) and o.tenant_id = yo.tenant_id and o.repartidor_nombre = yo.nombre
          and o.estado = 'ENTREGADO' and o.fecha_entrega is not null and o.pagada is not true);
    if malas > 0 then
        raise exception 'permission denied: % listed order(s) are not delivered, unpaid orders of this courier', malas
            using errcode = '42501';
    end if;
    new.total_ordenes_entregadas := jsonb_array_length(ids);
    new.estado := 'PENDIENTE';
    new.dinero_enviado := false;
    new.aceptado_por := null;
    new.aceptado_por_nombre := null;
    new.fecha_aceptacion := null;
    return new;
end
$$;

-- A decision's time, when the page sends one, is a real moment: 'infinity' would sort every later decision
-- before it and never show as a date.
create or replace function public.fecha_de_decision(p_fecha timestamp) returns timestamp
language plpgsql immutable set search_path = pg_catalog as $$
begin
    if p_fecha is not null and not isfinite(p_fecha) then
        raise exception 'Fecha inválida: la fecha del pago debe ser un momento real' using errcode = '22008';
    end if;
    return coalesce(p_fecha, localtimestamp);
end
$$;
revoke execute on function public.fecha_de_decision(timestamp) from public, anon;

-- Accepts a pending request of the caller's company (see 0700). Its listed orders are locked first; when one of
-- them is already paid, or held by another open or accepted request, the acceptance is refused and nothing is
-- written. The orders it marks keep their fecha_pago.
create or replace function public.aceptar_solicitud_pago(p_solicitud_id uuid, p_monto numeric default null,
                                                         p_moneda text default null, p_fecha timestamp default null)
returns jsonb
language plpgsql volatile security definer set search_path = public, pg_catalog as $$
declare
    yo public.usuarios := public.administrador_que_decide();
    s public.solicitudes_pago_repartidores;
    monto_maximo constant numeric := 1000000;
    v_monto numeric;
    v_moneda text;
    v_fecha timestamp := public.fecha_de_decision(p_fecha);
    ids text[];
    repartidor public.usuarios;
    v_ocupadas text;
    v_marcadas int := 0;
    v_aviso boolean := false;
begin
    if p_monto is not null and (p_monto = 'NaN'::numeric or p_monto <= 0 or p_monto > monto_maximo
                                or p_monto <> round(p_monto, 2)) then
        raise exception 'Monto inválido: mayor que 0, a lo sumo % y con dos decimales como máximo', monto_maximo
            using errcode = '22023';
    end if;
    if p_moneda is not null and p_moneda not in ('CUP', 'USD') then
        raise exception 'Moneda inválida: CUP o USD' using errcode = '22023';
    end if;
    s := public.solicitud_pendiente_bloqueada(p_solicitud_id, yo.tenant_id);
    v_monto := coalesce(p_monto, s.monto, 0);
    v_moneda := coalesce(p_moneda, s.moneda, 'CUP');
    ids := array(select public.ordenes_de_solicitud(s.ordenes_incluidas));

    -- Locked in key order: an acceptance of another request over the same orders waits here and then sees them
    -- paid.
    perform 1 from public.ordenes o
     where o.tenant_id = s.tenant_id and o.id::text = any(ids)
     order by o.id
       for update;
    select string_agg('#' || coalesce(o.numero_orden, o.id::text), ', ' order by o.numero_orden, o.id)
      into v_ocupadas
      from public.ordenes o
     where o.tenant_id = s.tenant_id and o.id::text = any(ids)
       and (o.pagada is true
            or o.solicitud_pago_id <> s.id
            or exists (select 1 from public.solicitudes_pago_ordenes l
                        where l.orden_id = o.id::text and l.solicitud_id <> s.id));
    if v_ocupadas is not null then
        raise exception 'No se puede aceptar: las órdenes % ya están pagadas o en otra solicitud de pago', v_ocupadas
            using errcode = '55000';
    end if;

    update public.solicitudes_pago_repartidores
       set estado = 'ACEPTADO', fecha_aceptacion = v_fecha, aceptado_por = coalesce(auth.uid()::text, ''),
           aceptado_por_nombre = coalesce(yo.nombre, 'Admin'), monto = v_monto, moneda = v_moneda
     where id = s.id
    returning * into s;

    if coalesce(s.repartidor_id, '') <> '' and not exists (
        select 1 from public.notificaciones_repartidores n
         where n.repartidor_id = s.repartidor_id and n.pago_id = s.id::text and n.tipo = 'PAGO_ACEPTADO') then
        insert into public.notificaciones_repartidores (repartidor_id, tenant_id, tipo, titulo, mensaje, pago_id, leida)
        values (s.repartidor_id, s.tenant_id, 'PAGO_ACEPTADO', 'Pago Aceptado',
                'Tu solicitud de pago de ' || public.texto_monto_aviso(s.monto, s.moneda) || ' ha sido aceptada',
                s.id::text, false);
        v_aviso := true;
    end if;

    select u.* into repartidor from public.usuarios u
     where u.id::text = s.repartidor_id and u.tenant_id = s.tenant_id;
    update public.ordenes o
       set pagada = true, solicitud_pago_id = s.id
     where o.tenant_id = s.tenant_id
       and o.id::text = any(ids)
       and o.estado = 'ENTREGADO'
       and o.pagada is not true
       and (public.nombre_repartidor_igual(o.repartidor_nombre, s.repartidor_nombre)
            or public.nombre_repartidor_igual(o.repartidor_nombre, repartidor.nombre));
    get diagnostics v_marcadas = row_count;

    return jsonb_build_object('solicitud', to_jsonb(s), 'ordenes_marcadas', v_marcadas, 'aviso_creado', v_aviso);
end
$$;
revoke execute on function public.aceptar_solicitud_pago(uuid, numeric, text, timestamp) from public, anon;
grant execute on function public.aceptar_solicitud_pago(uuid, numeric, text, timestamp) to authenticated, service_role;

-- Cancels a pending request (see 0700); its orders are free again for another request.
create or replace function public.cancelar_solicitud_pago(p_solicitud_id uuid, p_fecha timestamp default null)
returns jsonb
language plpgsql volatile security definer set search_path = public, pg_catalog as $$
declare
    yo public.usuarios := public.administrador_que_decide();
    v_fecha timestamp := public.fecha_de_decision(p_fecha);
    s public.solicitudes_pago_repartidores;
    v_aviso boolean := false;
begin
    s := public.solicitud_pendiente_bloqueada(p_solicitud_id, yo.tenant_id);
    update public.solicitudes_pago_repartidores
       set estado = 'CANCELADA', fecha_aceptacion = v_fecha,
           aceptado_por = coalesce(auth.uid()::text, ''), aceptado_por_nombre = coalesce(yo.nombre, 'Admin')
     where id = s.id
    returning * into s;

    if coalesce(s.repartidor_id, '') <> '' and not exists (
        select 1 from public.notificaciones_repartidores n
         where n.repartidor_id = s.repartidor_id and n.pago_id = s.id::text and n.tipo = 'PAGO_CANCELADO') then
        insert into public.notificaciones_repartidores (repartidor_id, tenant_id, tipo, titulo, mensaje, pago_id, leida)
        values (s.repartidor_id, s.tenant_id, 'PAGO_CANCELADO', 'Pago Cancelado',
                'Tu solicitud de pago de ' || public.texto_monto_aviso(s.monto, coalesce(s.moneda, 'CUP'))
                    || ' ha sido cancelada'
                    || coalesce('. Motivo: ' || nullif(s.motivo_cancelacion, ''), ''),
                s.id::text, false);
        v_aviso := true;
    end if;
    return jsonb_build_object('solicitud', to_jsonb(s), 'aviso_creado', v_aviso);
end
$$;
revoke execute on function public.cancelar_solicitud_pago(uuid, timestamp) from public, anon;
grant execute on function public.cancelar_solicitud_pago(uuid, timestamp) to authenticated, service_role;
