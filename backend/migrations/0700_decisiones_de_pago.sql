-- Courier payments decided by the backend. Accepting, cancelling and the payroll run are one function each, one
-- transaction each: the request row (or the company's accepted rows) is locked first, so a second click, a second
-- administrator or a stale list finds the request already decided and is refused, and two payroll runs at once
-- produce one payroll. Administrators no longer write requests or payroll records directly; only these functions
-- do (the platform administrator and the privileged key keep their access for repairs).
--
-- Times written here (fecha_aceptacion, fecha_pago, fecha_envio) are the caller's local clock, as every client
-- written time of the schema is (timestamp without zone); the page sends it. Without one the server's clock is used.

-- The caller as an administrator of an active company whose account may write; refused otherwise.
create or replace function public.administrador_que_decide() returns public.usuarios
language plpgsql stable security definer set search_path = public, pg_catalog as $$
declare
    yo public.usuarios;
begin
    select u.* into yo from public.usuarios u join auth.users a on a.id = u.auth_id
     where u.auth_id = auth.uid() and upper(u.rol) = 'ADMINISTRADOR';
    if yo.id is null or yo.tenant_id is null or not public.puede_escribir() then
        raise exception 'permission denied: only an active company administrator decides courier payments'
            using errcode = '42501';
    end if;
    return yo;
end
$$;
revoke execute on function public.administrador_que_decide() from public, anon;

-- "$" before an amount in USD, "CUP" otherwise, then the amount with two decimals: the courier notices' money.
create or replace function public.texto_monto_aviso(monto numeric, moneda text) returns text
language sql immutable set search_path = pg_catalog as $$
    select case when moneda = 'USD' then '$' else 'CUP' end || round(coalesce(monto, 0), 2)::text
$$;
revoke execute on function public.texto_monto_aviso(numeric, text) from public, anon;

-- The request of the caller's company, locked; refused unless it is still pending.
create or replace function public.solicitud_pendiente_bloqueada(p_solicitud_id uuid, p_tenant uuid)
returns public.solicitudes_pago_repartidores
language plpgsql volatile security definer set search_path = public, pg_catalog as $$
declare
    s public.solicitudes_pago_repartidores;
begin
    select * into s from public.solicitudes_pago_repartidores
     where id = p_solicitud_id and tenant_id = p_tenant for update;
    if s.id is null then
        raise exception 'La solicitud de pago no existe en esta empresa' using errcode = 'P0002';
    end if;
    if s.estado is distinct from 'PENDIENTE' then
        raise exception '%', case s.estado
            when 'ACEPTADO' then 'Esta solicitud ya fue aceptada'
                                 || coalesce(' por ' || nullif(s.aceptado_por_nombre, ''), '')
            when 'CANCELADA' then 'Esta solicitud ya fue cancelada'
                                  || coalesce(' por ' || nullif(s.aceptado_por_nombre, ''), '')
            when 'RECHAZADO' then 'Esta solicitud fue rechazada'
            else 'Esta solicitud ya no está pendiente' end
            using errcode = '55000';
    end if;
    return s;
end
$$;
revoke execute on function public.solicitud_pendiente_bloqueada(uuid, uuid) from public, anon;

-- Accepts a pending request of the caller's company, with another amount (above 0, at most two decimals) or
-- currency when given; writes the courier's notice unless one of this acceptance exists; marks paid the listed
-- orders that are the courier's delivered, unpaid orders of the request's company (no other listed id changes).
-- Answers {solicitud: the row as accepted, ordenes_marcadas: how many orders it marked, aviso_creado}.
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
    v_fecha timestamp := coalesce(p_fecha, localtimestamp);
    ids jsonb;
    repartidor public.usuarios;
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
                'Tu solicitud de pago de ' || public.texto_monto_aviso(v_monto, v_moneda) || ' ha sido aceptada',
                s.id::text, false);
        v_aviso := true;
    end if;

    ids := case when jsonb_typeof(s.ordenes_incluidas) = 'array' then s.ordenes_incluidas else '[]'::jsonb end;
    select u.* into repartidor from public.usuarios u
     where u.id::text = s.repartidor_id and u.tenant_id = s.tenant_id;
    update public.ordenes o
       set pagada = true, fecha_pago = v_fecha, solicitud_pago_id = s.id
     where o.tenant_id = s.tenant_id
       and o.id::text in (select lower(x #>> '{}') from jsonb_array_elements(ids) x
                           where jsonb_typeof(x) = 'string')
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

-- Cancels a pending request of the caller's company (amount and currency stay) and writes the courier's notice,
-- with the company like the acceptance's, unless one of this cancellation exists. Answers {solicitud,
-- aviso_creado}.
create or replace function public.cancelar_solicitud_pago(p_solicitud_id uuid, p_fecha timestamp default null)
returns jsonb
language plpgsql volatile security definer set search_path = public, pg_catalog as $$
declare
    yo public.usuarios := public.administrador_que_decide();
    s public.solicitudes_pago_repartidores;
    v_aviso boolean := false;
begin
    s := public.solicitud_pendiente_bloqueada(p_solicitud_id, yo.tenant_id);
    update public.solicitudes_pago_repartidores
       set estado = 'CANCELADA', fecha_aceptacion = coalesce(p_fecha, localtimestamp),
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

-- The payroll run: locks every accepted request of the caller's company whose money was not sent, writes one
-- payroll record per currency present (CUP and USD are never added together), each with one element per courier
-- in the order the couriers are first met, and flags exactly the rows it folded. A second run waiting on the
-- locks finds them sent and writes nothing. Answers {nominas: the records written, oldest currency first,
-- solicitudes: how many requests were folded}; no record when nothing was pending.
create or replace function public.ejecutar_nomina_pago(p_fecha timestamp default null) returns jsonb
language plpgsql volatile security definer set search_path = public, pg_catalog as $$
declare
    yo public.usuarios := public.administrador_que_decide();
    v_fecha timestamp := coalesce(p_fecha, localtimestamp);
    filas public.solicitudes_pago_repartidores[] := '{}';
    ids uuid[] := '{}';
    r public.solicitudes_pago_repartidores;
    monedas text[] := '{}';
    m text;
    clave text;
    claves text[];
    elementos jsonb;
    e jsonb;
    nombre_completo text;
    total numeric;
    ordenes_total int;
    km numeric;
    nomina public.nominas_pago;
    nominas jsonb := '[]'::jsonb;
begin
    for r in select * from public.solicitudes_pago_repartidores
              where tenant_id = yo.tenant_id and estado = 'ACEPTADO' and dinero_enviado = false
              order by fecha_aceptacion nulls last, id
                for update loop
        filas := filas || r;
        ids := ids || r.id;
    end loop;
    if cardinality(filas) = 0 then
        return jsonb_build_object('nominas', nominas, 'solicitudes', 0);
    end if;

    foreach r in array filas loop
        m := coalesce(r.moneda, 'CUP');
        if not m = any(monedas) then
            monedas := monedas || m;
        end if;
    end loop;

    foreach m in array monedas loop
        elementos := '{}'::jsonb;
        claves := '{}';
        foreach r in array filas loop
            continue when coalesce(r.moneda, 'CUP') <> m;
            clave := coalesce(r.repartidor_id, '');
            if elementos ? clave then
                e := elementos -> clave;
                e := e || jsonb_build_object(
                    'total_ordenes', (e ->> 'total_ordenes')::int + coalesce(r.total_ordenes_entregadas, 0),
                    'kilometros', (e ->> 'kilometros')::numeric + coalesce(r.kilometros_recorridos, 0),
                    'monto_pagado', (e ->> 'monto_pagado')::numeric + coalesce(r.monto, 0));
            else
                claves := claves || clave;
                nombre_completo := coalesce(nullif(btrim(r.repartidor_nombre), ''), 'Sin nombre');
                e := jsonb_build_object(
                    'repartidor_id', clave,
                    'repartidor_nombre', nombre_completo,
                    'nombre', split_part(nombre_completo, ' ', 1),
                    'apellido', case when strpos(nombre_completo, ' ') > 0
                                     then substr(nombre_completo, strpos(nombre_completo, ' ') + 1) else '' end,
                    'total_ordenes', coalesce(r.total_ordenes_entregadas, 0),
                    'kilometros', coalesce(r.kilometros_recorridos, 0),
                    'monto_pagado', coalesce(r.monto, 0),
                    'moneda', m);
            end if;
            elementos := elementos || jsonb_build_object(clave, e);
        end loop;

        select coalesce(sum((elementos -> k ->> 'monto_pagado')::numeric), 0),
               coalesce(sum((elementos -> k ->> 'total_ordenes')::int), 0),
               coalesce(sum((elementos -> k ->> 'kilometros')::numeric), 0)
          into total, ordenes_total, km
          from unnest(claves) k;
        insert into public.nominas_pago (tenant_id, fecha_envio, total_pagado, moneda, total_repartidores,
                                         total_ordenes, total_kilometros, detalle_repartidores, enviado_por,
                                         enviado_por_nombre)
        values (yo.tenant_id, v_fecha, total, m, cardinality(claves), ordenes_total,
                case when km > 0 then km end,
                (select coalesce(jsonb_agg(elementos -> k order by i), '[]'::jsonb)
                   from unnest(claves) with ordinality as u(k, i)),
                coalesce(auth.uid()::text, ''), coalesce(yo.nombre, 'Admin'))
        returning * into nomina;
        nominas := nominas || to_jsonb(nomina);
    end loop;

    update public.solicitudes_pago_repartidores
       set dinero_enviado = true
     where id = any(ids);
    return jsonb_build_object('nominas', nominas, 'solicitudes', cardinality(filas));
end
$$;
revoke execute on function public.ejecutar_nomina_pago(timestamp) from public, anon;
grant execute on function public.ejecutar_nomina_pago(timestamp) to authenticated, service_role;

-- Requests and payroll records change only through the functions above (or the platform administrator).
drop policy if exists cambio_admin on public.solicitudes_pago_repartidores;
drop policy if exists alta_admin on public.nominas_pago;

-- Whether an order was paid to its courier, and by which request, is the administrators' to say (through the
-- acceptance): an employee's order write and a courier's never set or change it.
create or replace function public.ordenes_pago_del_repartidor() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
begin
    if current_user not in ('anon', 'authenticated')
       or coalesce(public.rol_actual(), '') in ('ADMINISTRADOR', 'SUPER_ADMIN') then
        return new;
    end if;
    if (tg_op = 'INSERT' and (new.pagada is true or new.solicitud_pago_id is not null))
       or (tg_op = 'UPDATE' and (new.pagada is distinct from old.pagada
                                 or new.solicitud_pago_id is distinct from old.solicitud_pago_id)) then
        raise exception 'permission denied: only an administrator marks an order paid to its courier'
            using errcode = '42501';
    end if;
    return new;
end
$$;
drop trigger if exists ordenes_pago_del_repartidor on public.ordenes;
create or replace trigger ordenes_pago_del_repartidor before insert or update on public.ordenes
    for each row execute function public.ordenes_pago_del_repartidor();

-- The pages' reads: a company's payroll records newest first, a courier's requests of a window newest first.
create index if not exists nominas_pago_fecha_idx on public.nominas_pago (tenant_id, fecha_envio desc);
create index if not exists solicitudes_pago_repartidor_fecha_idx
    on public.solicitudes_pago_repartidores (repartidor_id, fecha_solicitud desc);
