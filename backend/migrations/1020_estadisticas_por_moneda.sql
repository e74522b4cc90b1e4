-- The companies' money of the month, per currency and by the month the company's report gives each order.
--
-- The totals added shipping prices and remittances of CUP and USD into one figure, and placed an order in the
-- month of `created_at` (the server's moment) where the report places it by `fecha_creacion`, the creator's own
-- wall-clock time as written: an order written at 23:30 on the last day of a month in Havana was this month's in
-- the report and next month's in the console. Each money column is now an object of months ("2025-06") holding
-- the amount per currency ({"CUP": 500.00, "USD": 650.00}); the console shows the month of its own calendar, as
-- the report does, so only the months some reader's calendar can be in now are kept (a day either side of UTC).
--
-- A shipping price is in `moneda_precio_total_envio`, else `moneda`, else USD (the order record's reading); a
-- remittance is in `moneda`, else CUP. A remittance is placed as the report places it: by its order's creation
-- while the order is "POR ENVIAR" or has no delivery date, else by `fecha_entrega`. Cancelled orders count in no
-- money figure, as before.

drop view if exists public.tenant_stats;
drop function if exists public.estadisticas_empresas();

create function public.estadisticas_empresas()
returns table (id uuid, total_usuarios integer, total_ordenes integer, ordenes_activas integer,
               ordenes_entregadas integer, total_emisores integer, total_destinatarios integer,
               total_dinero_ordenes_mes jsonb, total_dinero_remesas_mes jsonb)
language plpgsql stable security definer set search_path = public, pg_catalog as $$
#variable_conflict use_column
declare
    v_desde timestamp := date_trunc('month', (now() at time zone 'UTC') - interval '1 day');
    v_hasta timestamp := date_trunc('month', (now() at time zone 'UTC') + interval '1 day') + interval '1 month';
begin
    if coalesce(auth.jwt() ->> 'role', '') <> 'service_role' and not public.es_super_admin() then
        raise exception 'not_admin: solo el administrador de la plataforma lee las estadísticas de las empresas'
            using errcode = '42501';
    end if;
    return query
    with o as (
        select x.tenant_id,
               count(*) as total,
               count(*) filter (where x.estado not in ('ENTREGADO', 'CANCELADA', 'RECOGIDO')) as activas,
               count(*) filter (where x.estado in ('ENTREGADO', 'RECOGIDO')) as entregadas
        from public.ordenes x group by x.tenant_id),
    importes as (
        select x.tenant_id, true as es_precio, to_char(x.fecha_creacion, 'YYYY-MM') as mes,
               coalesce(x.moneda_precio_total_envio, x.moneda, 'USD') as moneda, x.precio_total_envio as monto
        from public.ordenes x
        where x.estado <> 'CANCELADA' and x.precio_total_envio is not null
          and x.fecha_creacion >= v_desde and x.fecha_creacion < v_hasta
        union all
        select x.tenant_id, false, to_char(f.dia, 'YYYY-MM'), coalesce(x.moneda, 'CUP'), x.cantidad_remesa
        from public.ordenes x
        cross join lateral (
            select case when x.estado = 'POR ENVIAR' or x.fecha_entrega is null then x.fecha_creacion
                        else x.fecha_entrega end as dia) f
        where x.tiene_remesa and x.cantidad_remesa is not null and x.estado <> 'CANCELADA'
          and f.dia >= v_desde and f.dia < v_hasta),
    por_moneda as (
        select s.tenant_id, s.es_precio, s.mes, jsonb_object_agg(s.moneda, s.suma) as montos
        from (select i.tenant_id, i.es_precio, i.mes, i.moneda, sum(i.monto) as suma
              from importes i group by i.tenant_id, i.es_precio, i.mes, i.moneda) s
        group by s.tenant_id, s.es_precio, s.mes),
    por_mes as (
        select m.tenant_id,
               jsonb_object_agg(m.mes, m.montos) filter (where m.es_precio) as precios,
               jsonb_object_agg(m.mes, m.montos) filter (where not m.es_precio) as remesas
        from por_moneda m group by m.tenant_id),
    u as (select x.tenant_id, count(*) as n from public.usuarios x where x.tenant_id is not null group by x.tenant_id),
    e as (select x.tenant_id, count(*) as n from public.emisores x group by x.tenant_id),
    d as (select x.tenant_id, count(*) as n from public.destinatarios x group by x.tenant_id)
    select t.id,
           coalesce(u.n, 0)::integer, coalesce(o.total, 0)::integer, coalesce(o.activas, 0)::integer,
           coalesce(o.entregadas, 0)::integer, coalesce(e.n, 0)::integer, coalesce(d.n, 0)::integer,
           coalesce(pm.precios, '{}'::jsonb), coalesce(pm.remesas, '{}'::jsonb)
    from public.tenants t
    left join o on o.tenant_id = t.id
    left join por_mes pm on pm.tenant_id = t.id
    left join u on u.tenant_id = t.id
    left join e on e.tenant_id = t.id
    left join d on d.tenant_id = t.id;
end
$$;
revoke execute on function public.estadisticas_empresas() from public, anon;
grant execute on function public.estadisticas_empresas() to authenticated, service_role;

create view public.tenant_stats with (security_invoker = true) as
    select * from public.estadisticas_empresas();
revoke all on public.tenant_stats from anon;
revoke insert, update, delete on public.tenant_stats from authenticated, service_role;
grant select on public.tenant_stats to authenticated, service_role;
