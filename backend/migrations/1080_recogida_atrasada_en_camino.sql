-- A late pickup is still its collector's to fetch. The orders table marks a pickup "ATRASADO" once its moment
-- passed before the collector set out, and the rule below (0400, 0601) let a collector move a pickup only from
-- "POR RECOGER": he could not set out for it until staff moved it back by hand. He now sets out from "ATRASADO"
-- as a courier starts a late shipment.
--
-- The moves live in one function, the same table the courier app offers and guards its moves by
-- (src/models/pasos_repartidor.*; tests/services/repartidor/tst_reglas_repartidor compares the two).
create or replace function public.paso_de_repartidor(recogida boolean, desde text, hacia text,
                                                     en_sucursal boolean) returns boolean
language sql immutable set search_path = pg_catalog as $$
    select case when recogida then
        (desde in ('POR RECOGER', 'ATRASADO') and hacia = 'EN CAMINO')
        or (desde = 'EN CAMINO' and hacia = 'RECOGIDO')
    else
        (desde in ('EN TRANSITO', 'ATRASADO') and hacia = 'EN REPARTO')
        or (desde = 'EN REPARTO' and hacia = 'LISTO PARA RECOGER' and en_sucursal is true)
        or (desde in ('EN REPARTO', 'LISTO PARA RECOGER') and hacia = 'ENTREGADO')
        or (desde = 'LISTO PARA RECOGER' and hacia = 'EN REPARTO' and en_sucursal is not true)
    end
$$;
grant execute on function public.paso_de_repartidor(boolean, text, text, boolean) to authenticated, service_role;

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
    if new.estado is distinct from old.estado
       and not coalesce(public.paso_de_repartidor(recogida, old.estado, new.estado, old.recoger_en_sucursal),
                        false) then
        raise exception 'permission denied: a courier cannot move an order from % to %', old.estado, new.estado
            using errcode = '42501';
    end if;
    return new;
end
$$;
