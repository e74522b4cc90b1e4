-- A courier updates only the orders that name him; a master courier any order of his company. An order that
-- names nobody was open to every courier of the company (0400): with the scanner's "check" and then the detail
-- page's own buttons, a plain courier sent out and delivered a package that never named him. Such an order
-- becomes a courier's only through recibir_orden_sin_repartidor (0450), which names him in the same write.
--
-- "Names him" is the scanner's own rule: the names are equal apart from blanks at either end and letter case, so
-- a package the scanner shows as his is never refused here.
create or replace function public.nombre_repartidor_igual(a text, b text) returns boolean
language sql immutable set search_path = pg_catalog as $$
    select coalesce(btrim(a, E' \t\n\r\f\v'), '') <> ''
       and upper(btrim(a, E' \t\n\r\f\v')) = upper(btrim(b, E' \t\n\r\f\v'))
$$;
grant execute on function public.nombre_repartidor_igual(text, text) to authenticated, service_role;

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
       and not public.nombre_repartidor_igual(old.repartidor_nombre, yo.nombre) then
        raise exception 'permission denied: the order is not assigned to this courier' using errcode = '42501';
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
