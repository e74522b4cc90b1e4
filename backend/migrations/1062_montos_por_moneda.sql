-- Money figures kept per currency where they were added across currencies.
--
-- 1. The orders table's collection total added the amounts collected of every paid order, CUP and USD alike,
--    into one figure shown as "$" and a number. The procedure now also answers `total_por_moneda`, the amount
--    per currency ({"CUP": 500.00, "USD": 65.00}; a currency no order has is left out); `total_recaudado` and
--    `cantidad_ordenes` stay as they were for the callers that read them. An amount to collect is in `moneda`,
--    else CUP.
-- 2. A courier's weekly statistics added the remittances of his delivered orders the same way. The row now also
--    keeps them per currency (`total_dinero_remesas_por_moneda`, the same shape); a row written before it has
--    none, and the profile works that week out from the orders each time (a courier cannot rewrite his row).

drop function if exists public.get_recaudacion_actual(uuid);

create function public.get_recaudacion_actual(p_tenant_id uuid)
returns table (total_recaudado numeric, cantidad_ordenes integer, total_por_moneda jsonb)
language plpgsql stable set search_path = public, pg_catalog as $$
begin
    if coalesce(auth.jwt() ->> 'role', '') <> 'service_role' and not public.puede_acceder_tenant(p_tenant_id) then
        raise exception 'permission denied for tenant %', p_tenant_id using errcode = '42501';
    end if;
    return query
        with cobradas as (
            select coalesce(o.monto_cobrar, 0) as monto, coalesce(o.moneda, 'CUP') as moneda
            from public.ordenes o
            where o.tenant_id = p_tenant_id and o.pagado is true and o.pagada is not true
        )
        select coalesce(sum(c.monto), 0)::numeric, count(*)::integer,
               coalesce((select jsonb_object_agg(m.moneda, m.total)
                           from (select c2.moneda, sum(c2.monto) as total from cobradas c2 group by c2.moneda) m),
                        '{}'::jsonb)
        from cobradas c;
end
$$;
revoke execute on function public.get_recaudacion_actual(uuid) from public, anon;
grant execute on function public.get_recaudacion_actual(uuid) to authenticated, service_role;

alter table public.estadisticas_repartidor add column if not exists total_dinero_remesas_por_moneda jsonb;
