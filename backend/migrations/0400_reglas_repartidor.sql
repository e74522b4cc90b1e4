-- What couriers and collectors may change. Orders name their courier only by display name, and the courier
-- app writes an order by its id alone, so without these rules any courier of a company could move any of its
-- orders, and renaming himself would hand him a colleague's orders. Staff, the platform administrator and
-- the privileged key are not limited here.

-- The caller's own user row, read with definer rights (the rules of usuarios do not apply to the lookup).
create or replace function public.repartidor_actual() returns public.usuarios
language sql stable security definer set search_path = public, pg_catalog as $$
    select u.* from public.usuarios u where u.auth_id = auth.uid() and upper(u.rol) = 'REPARTIDOR'
$$;
grant execute on function public.repartidor_actual() to authenticated, service_role;

create or replace function public.es_repartidor_actual() returns boolean
language sql stable security definer set search_path = public, pg_catalog as $$
    select exists (select 1 from public.usuarios u where u.auth_id = auth.uid() and upper(u.rol) = 'REPARTIDOR')
$$;
grant execute on function public.es_repartidor_actual() to authenticated, service_role;

-- A courier or collector updates an order only when it names him (or nobody: a package without a courier
-- can be received by whoever scans it), or any order of his company when he is a master courier; only the
-- columns the courier app writes; and only along the courier app's state changes.
-- (Named to run before ordenes_antes_de_escribir, which may fill fecha_estimada_entrega.)
create or replace function public.ordenes_cambio_repartidor() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
declare
    yo public.usuarios;
    recogida boolean := upper(coalesce(old.tipo_orden, '')) = 'RECOGIDA';
    permitidas constant text[] := array['estado', 'fecha_entrega', 'entregado_por', 'foto_entrega', 'firma_url',
                                        'pagado', 'fecha_pago', 'updated_at'];
begin
    if current_user not in ('anon', 'authenticated') or not public.es_repartidor_actual() then
        return new;
    end if;
    yo := public.repartidor_actual();
    if (to_jsonb(new) - permitidas) is distinct from (to_jsonb(old) - permitidas) then
        raise exception 'permission denied: a courier changes only the delivery columns of an order'
            using errcode = '42501';
    end if;
    if not coalesce(yo.repartidor_master, false)
       and coalesce(nullif(btrim(old.repartidor_nombre), ''), 'Sin asignar') <> 'Sin asignar'
       and old.repartidor_nombre is distinct from yo.nombre then
        raise exception 'permission denied: the order belongs to another courier' using errcode = '42501';
    end if;
    if new.estado is distinct from old.estado and not (
        (not recogida and (
            (old.estado in ('EN TRANSITO', 'ATRASADO') and new.estado = 'EN REPARTO')
            or (old.estado = 'EN REPARTO' and new.estado = 'LISTO PARA RECOGER' and old.recoger_en_sucursal is true)
            or (old.estado in ('EN REPARTO', 'LISTO PARA RECOGER') and new.estado = 'ENTREGADO')
            or (old.estado = 'LISTO PARA RECOGER' and new.estado = 'EN REPARTO'
                and old.recoger_en_sucursal is not true)))
        or (recogida and (
            (old.estado = 'POR RECOGER' and new.estado = 'EN CAMINO')
            or (old.estado = 'EN CAMINO' and new.estado = 'RECOGIDO')))) then
        raise exception 'permission denied: a courier cannot move an order from % to %', old.estado, new.estado
            using errcode = '42501';
    end if;
    return new;
end
$$;

drop trigger if exists ordenes_a_cambio_repartidor on public.ordenes;
create or replace trigger ordenes_a_cambio_repartidor before update on public.ordenes
    for each row execute function public.ordenes_cambio_repartidor();

-- A courier edits only his phone, photo and address on his own row: never his display name (orders name him
-- by it), role, kind, company, master flag, suspension, e-mail or sign-in account.
create or replace function public.usuarios_cambio_repartidor() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
declare
    permitidas constant text[] := array['telefono', 'foto_perfil', 'direccion', 'updated_at'];
begin
    if current_user not in ('anon', 'authenticated') or not public.es_repartidor_actual() then
        return new;
    end if;
    if (to_jsonb(new) - permitidas) is distinct from (to_jsonb(old) - permitidas) then
        raise exception 'permission denied: a courier changes only his phone, photo and address'
            using errcode = '42501';
    end if;
    return new;
end
$$;

drop trigger if exists usuarios_a_cambio_repartidor on public.usuarios;
create or replace trigger usuarios_a_cambio_repartidor before update on public.usuarios
    for each row execute function public.usuarios_cambio_repartidor();

-- Notices and position fixes: a courier reads, writes and marks only rows that carry his own id, and writes
-- them only with his own company. Restrictive, so they narrow whatever the company rules allow.
do $$
declare
    t text;
    col text;
begin
    foreach t in array array['notificaciones_repartidores', 'notificaciones_recolectores', 'ubicaciones_repartidores']
    loop
        col := case when t = 'notificaciones_recolectores' then 'recolector_id' else 'repartidor_id' end;
        execute format('drop policy if exists propias_del_repartidor on public.%I', t);
        execute format('drop policy if exists alta_propia_del_repartidor on public.%I', t);
        execute format('drop policy if exists cambio_propio_del_repartidor on public.%I', t);
        execute format('create policy propias_del_repartidor on public.%I as restrictive for select to authenticated '
                       'using (not (select public.es_repartidor_actual()) '
                       'or %I = ((select public.repartidor_actual())).id::text)', t, col);
        execute format('create policy alta_propia_del_repartidor on public.%I as restrictive for insert '
                       'to authenticated with check (not (select public.es_repartidor_actual()) '
                       'or (%I = ((select public.repartidor_actual())).id::text '
                       'and tenant_id = ((select public.repartidor_actual())).tenant_id))', t, col);
        execute format('create policy cambio_propio_del_repartidor on public.%I as restrictive for update '
                       'to authenticated using (not (select public.es_repartidor_actual()) '
                       'or %I = ((select public.repartidor_actual())).id::text) '
                       'with check (not (select public.es_repartidor_actual()) '
                       'or %I = ((select public.repartidor_actual())).id::text)', t, col, col);
    end loop;
end
$$;
