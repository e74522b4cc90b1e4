-- A package without a courier, scanned by a courier of its company, becomes his and goes out for delivery in
-- one statement. An order out for delivery that names nobody would sit on no courier's board, and the courier
-- rules (0400) let a courier move an unassigned order but never name its courier; so the claim runs with
-- definer rights and checks the caller itself: a courier whose company and account may write, an order of his
-- company, still in transit (or late) and still without a courier. Another courier who claimed it first wins:
-- the answer is then no row.
create or replace function public.recibir_orden_sin_repartidor(p_orden_id uuid) returns setof public.ordenes
language plpgsql volatile security definer set search_path = public, pg_catalog as $$
declare
    yo public.usuarios;
begin
    yo := public.repartidor_actual();
    if yo.id is null or not public.puede_escribir() then
        raise exception 'permission denied: only an active courier receives a package' using errcode = '42501';
    end if;
    if coalesce(btrim(yo.nombre), '') = '' then
        raise exception 'a courier without a name cannot be named on an order' using errcode = '22023';
    end if;
    return query
        update public.ordenes o
           set estado = 'EN REPARTO', repartidor_nombre = yo.nombre
         where o.id = p_orden_id
           and o.tenant_id = yo.tenant_id
           and o.estado in ('EN TRANSITO', 'ATRASADO')
           and upper(coalesce(o.tipo_orden, '')) <> 'RECOGIDA'
           and coalesce(nullif(btrim(o.repartidor_nombre), ''), 'Sin asignar') = 'Sin asignar'
        returning o.*;
end
$$;

revoke execute on function public.recibir_orden_sin_repartidor(uuid) from public, anon;
grant execute on function public.recibir_orden_sin_repartidor(uuid) to authenticated, service_role;
