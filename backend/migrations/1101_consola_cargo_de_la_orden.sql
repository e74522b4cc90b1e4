-- The console's money of the month follows the order's charge (`cargo_orden`, migration 1100): what the month's
-- orders charged their senders per currency, an order without a stored price included (it counted as nothing
-- where its receipt and the report charge it its settings' lines). A remittance is in `moneda_remesa`, else
-- `moneda`, else CUP, counted to the cent.

drop view if exists public.tenant_stats;
drop function if exists public.estadisticas_empresas();

create or replace function public.estadisticas_empresas()
returns table (id uuid, total_usuarios integer, total_ordenes integer, ordenes_activas integer,
               ordenes_entregadas integer, total_emisores integer, total_destinatarios integer,
               total_dinero_ordenes_mes jsonb, total_dinero_remesas_mes jsonb)
language plpgsql stable security definer set search_path = public, pg_catalog as $$
#variable_conflict use_column
declare
    -- The months a day either side of UTC falls in (one or two; the same one twice is harmless).
    v_a timestamp := date_trunc('month', (now() at time zone 'UTC') - interval '1 day');
    v_b timestamp := date_trunc('month', (now() at time zone 'UTC') + interval '1 day');
    v_fin_a timestamp := v_a + interval '1 month';
    v_fin_b timestamp := v_b + interval '1 month';
    v_mes_a text := to_char(v_a, 'YYYY-MM');
    v_mes_b text := to_char(v_b, 'YYYY-MM');
begin
    if coalesce(auth.jwt() ->> 'role', '') <> 'service_role' and not public.es_super_admin() then
        raise exception 'not_admin: solo el administrador de la plataforma lee las estadísticas de las empresas'
            using errcode = '42501';
    end if;
    return query
    -- One pass over the orders, as before: the currencies are the two the table allows, so each month and
    -- currency is a filtered sum; a sum of no order is null and leaves its currency out.
    with x as (
        select r.tenant_id, r.estado,
               case when r.estado <> 'CANCELADA' then public.cargo_orden(r, c) end as cargo,
               r.fecha_creacion as dia_precio,
               case when r.estado <> 'CANCELADA' and r.tiene_remesa then round(r.cantidad_remesa, 2) end as remesa,
               case when r.estado = 'POR ENVIAR' or r.fecha_entrega is null then r.fecha_creacion
                    else r.fecha_entrega end as dia_remesa,
               coalesce(r.moneda_remesa, r.moneda, 'CUP') as moneda_remesa
        from public.ordenes r
        left join public.configuracion_envios c on c.tenant_id = r.tenant_id),
    o as (
        select x.tenant_id,
               count(*) as total,
               count(*) filter (where x.estado not in ('ENTREGADO', 'CANCELADA', 'RECOGIDO')) as activas,
               count(*) filter (where x.estado in ('ENTREGADO', 'RECOGIDO')) as entregadas,
               sum((x.cargo ->> 'CUP')::numeric) filter (where x.dia_precio >= v_a
                                                          and x.dia_precio < v_fin_a) as precio_a_cup,
               sum((x.cargo ->> 'USD')::numeric) filter (where x.dia_precio >= v_a
                                                          and x.dia_precio < v_fin_a) as precio_a_usd,
               sum((x.cargo ->> 'CUP')::numeric) filter (where x.dia_precio >= v_b
                                                          and x.dia_precio < v_fin_b) as precio_b_cup,
               sum((x.cargo ->> 'USD')::numeric) filter (where x.dia_precio >= v_b
                                                          and x.dia_precio < v_fin_b) as precio_b_usd,
               sum(x.remesa) filter (where x.dia_remesa >= v_a and x.dia_remesa < v_fin_a
                                       and x.moneda_remesa = 'CUP') as remesa_a_cup,
               sum(x.remesa) filter (where x.dia_remesa >= v_a and x.dia_remesa < v_fin_a
                                       and x.moneda_remesa = 'USD') as remesa_a_usd,
               sum(x.remesa) filter (where x.dia_remesa >= v_b and x.dia_remesa < v_fin_b
                                       and x.moneda_remesa = 'CUP') as remesa_b_cup,
               sum(x.remesa) filter (where x.dia_remesa >= v_b and x.dia_remesa < v_fin_b
                                       and x.moneda_remesa = 'USD') as remesa_b_usd
        from x group by x.tenant_id),
    u as (select x.tenant_id, count(*) as n from public.usuarios x where x.tenant_id is not null group by x.tenant_id),
    e as (select x.tenant_id, count(*) as n from public.emisores x group by x.tenant_id),
    d as (select x.tenant_id, count(*) as n from public.destinatarios x group by x.tenant_id)
    select t.id,
           coalesce(u.n, 0)::integer, coalesce(o.total, 0)::integer, coalesce(o.activas, 0)::integer,
           coalesce(o.entregadas, 0)::integer, coalesce(e.n, 0)::integer, coalesce(d.n, 0)::integer,
           jsonb_build_object(v_mes_a, jsonb_strip_nulls(jsonb_build_object('CUP', o.precio_a_cup,
                                                                            'USD', o.precio_a_usd)),
                              v_mes_b, jsonb_strip_nulls(jsonb_build_object('CUP', o.precio_b_cup,
                                                                            'USD', o.precio_b_usd))),
           jsonb_build_object(v_mes_a, jsonb_strip_nulls(jsonb_build_object('CUP', o.remesa_a_cup,
                                                                            'USD', o.remesa_a_usd)),
                              v_mes_b, jsonb_strip_nulls(jsonb_build_object('CUP', o.remesa_b_cup,
                                                                            'USD', o.remesa_b_usd)))
    from public.tenants t
    left join o on o.tenant_id = t.id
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
