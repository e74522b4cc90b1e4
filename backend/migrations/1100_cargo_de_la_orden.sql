-- An order's charge: one rule for the pages that write it and every reader that shows it.
--
-- What the sender pays is three parts, each counted in its own currency and never added into another's:
--  - the shipping price, `precio_total_envio` in `moneda_precio_total_envio` (else `moneda`, else USD) when it is
--    above 0; an order without one (null or 0) is charged its settings' lines, dollars: weight × price per pound,
--    the delivery charge (waived for a branch pickup where the settings say so) and the extra items;
--  - the remittance, `cantidad_remesa` in `moneda_remesa` (new: its own currency, chosen on the order pages), else
--    `moneda`, else CUP;
--  - the company's fee on the remittance, `fee_remesa` in `moneda_fee_remesa` (new), kept when the order is saved
--    so that a later change of the settings does not change what an order was charged; an order without it takes
--    today's settings (a percentage of the remittance in its currency, a fixed fee in dollars).
-- A stored price never holds the remittance or its fee: they always stand beside it. The automatic price of the
-- order pages used to add a dollar remittance and its fee into a dollar price (and a fixed fee beside a peso
-- remittance): such prices are taken apart below, where the stored price is exactly what that rule gave with the
-- company's settings; every other stored price is read as the shipping alone (the demo's prices are).
-- The client's twin of `cargo_orden` is CargoOrden (src/models/cargo_orden.h); tests hold the two to one table.

alter table public.ordenes add column if not exists moneda_remesa text;
alter table public.ordenes add column if not exists fee_remesa numeric;
alter table public.ordenes add column if not exists moneda_fee_remesa text;
alter table public.ordenes drop constraint if exists ordenes_moneda_remesa_check;
alter table public.ordenes add constraint ordenes_moneda_remesa_check
    check (moneda_remesa is null or moneda_remesa in ('CUP', 'USD'));
alter table public.ordenes drop constraint if exists ordenes_fee_remesa_check;
alter table public.ordenes add constraint ordenes_fee_remesa_check
    check (fee_remesa is null or (fee_remesa >= 0 and fee_remesa = round(fee_remesa, 2)
                                  and moneda_fee_remesa in ('CUP', 'USD')));

-- The settings' dollar lines of an order's shipping: weight, delivery and extra items.
create or replace function public.cargo_orden_tarifa(o public.ordenes, c public.configuracion_envios)
returns numeric
language sql stable set search_path = public, pg_catalog as $$
    select coalesce(case when coalesce(o.peso, 0) > 0 and coalesce(c.precio_por_libra, 0) > 0
                         then round(round(o.peso, 3) * c.precio_por_libra, 2) end, 0)
         + case when coalesce(c.costo_envio, 0) > 0
                     and not (coalesce(o.recoger_en_sucursal, false)
                              and coalesce(c.desestimar_cargo_envio_recogida, false))
                then round(c.costo_envio, 2) else 0 end
         + coalesce((select sum(case
                        when i ->> 'tipo' = 'LB'
                             and coalesce((i ->> 'precio_por_libra')::numeric, 0) > 0
                             and coalesce((i ->> 'peso')::numeric, 0) > 0
                        then round(round((i ->> 'peso')::numeric, 3) * (i ->> 'precio_por_libra')::numeric, 2)
                        when i ->> 'tipo' = 'PRECIO_FIJO' and coalesce((i ->> 'precio_fijo')::numeric, 0) > 0
                        then round((i ->> 'precio_fijo')::numeric, 2)
                        else 0 end)
                     from jsonb_array_elements(case when jsonb_typeof(o.items_adicionales) = 'array'
                                                    then o.items_adicionales else '[]'::jsonb end) i
                     where jsonb_typeof(i) = 'object'), 0)
$$;

-- The fee today's settings charge on a remittance: {"monto": …, "moneda": …}.
create or replace function public.cargo_orden_fee_hoy(p_remesa numeric, p_moneda text,
                                                      c public.configuracion_envios)
returns jsonb
language sql stable set search_path = public, pg_catalog as $$
    select case
        when not coalesce(c.cobrar_fee_remesa, false) or coalesce(p_remesa, 0) <= 0
            then jsonb_build_object('monto', 0, 'moneda', p_moneda)
        when coalesce(c.tipo_fee_remesa, 'porcentaje') = 'porcentaje' and coalesce(c.porcentaje_fee_remesa, 0) > 0
            then jsonb_build_object('monto', round(p_remesa * c.porcentaje_fee_remesa / 100, 2), 'moneda', p_moneda)
        when c.tipo_fee_remesa = 'fijo' and coalesce(c.fee_fijo_remesa, 0) > 0
            then jsonb_build_object('monto', round(c.fee_fijo_remesa, 2), 'moneda', 'USD')
        else jsonb_build_object('monto', 0, 'moneda', p_moneda)
    end
$$;

-- What the order charges its sender, per currency ({"USD": 30.00, "CUP": 103.00}); an order without any part
-- is its amount to collect in its currency, as the receipt prints it.
create or replace function public.cargo_orden(o public.ordenes, c public.configuracion_envios)
returns jsonb
language sql stable set search_path = public, pg_catalog as $$
    with remesa as (
        select case when o.tiene_remesa and coalesce(o.cantidad_remesa, 0) > 0 then o.cantidad_remesa end as monto,
               coalesce(o.moneda_remesa, o.moneda, 'CUP') as moneda),
    partes as (
        select case when coalesce(o.precio_total_envio, 0) > 0
                    then coalesce(o.moneda_precio_total_envio, o.moneda, 'USD') else 'USD' end as moneda,
               case when coalesce(o.precio_total_envio, 0) > 0 then o.precio_total_envio
                    else public.cargo_orden_tarifa(o, c) end as monto
        union all
        select r.moneda, r.monto from remesa r where r.monto is not null
        union all
        select coalesce(case when o.fee_remesa is not null then coalesce(o.moneda_fee_remesa, r.moneda) end,
                        public.cargo_orden_fee_hoy(r.monto, r.moneda, c) ->> 'moneda'),
               coalesce(o.fee_remesa, (public.cargo_orden_fee_hoy(r.monto, r.moneda, c) ->> 'monto')::numeric)
        from remesa r where r.monto is not null),
    sumas as (select p.moneda, sum(p.monto) as monto from partes p where p.monto > 0 group by p.moneda)
    select case when exists (select 1 from sumas)
                then (select jsonb_object_agg(s.moneda, s.monto) from sumas s)
                else jsonb_build_object(coalesce(o.moneda, 'CUP'), coalesce(o.monto_cobrar, 0)) end
$$;
revoke execute on function public.cargo_orden_tarifa(public.ordenes, public.configuracion_envios) from public, anon;
revoke execute on function public.cargo_orden_fee_hoy(numeric, text, public.configuracion_envios) from public, anon;
revoke execute on function public.cargo_orden(public.ordenes, public.configuracion_envios) from public, anon;
grant execute on function public.cargo_orden_tarifa(public.ordenes, public.configuracion_envios)
    to authenticated, service_role;
grant execute on function public.cargo_orden_fee_hoy(numeric, text, public.configuracion_envios)
    to authenticated, service_role;
grant execute on function public.cargo_orden(public.ordenes, public.configuracion_envios)
    to authenticated, service_role;

-- Stored prices the old automatic rule made with the remittance (and its fee) inside: the shipping alone now, the
-- fee kept beside it. Only where the price is exactly that rule's sum with the company's settings: a dollar
-- remittance added with its fee into a dollar price, or a fixed fee added beside a peso remittance.
with viejas as (
    select o.id, public.cargo_orden_tarifa(o, c) as tarifa,
           coalesce(o.moneda, 'CUP') as moneda_remesa,
           public.cargo_orden_fee_hoy(o.cantidad_remesa, coalesce(o.moneda, 'CUP'), c) as fee,
           o.precio_total_envio as precio, coalesce(o.moneda_precio_total_envio, o.moneda, 'USD') as moneda_precio,
           o.cantidad_remesa as remesa
    from public.ordenes o
    join public.configuracion_envios c on c.tenant_id = o.tenant_id
    where o.fee_remesa is null and o.tiene_remesa and coalesce(o.cantidad_remesa, 0) > 0
      and coalesce(o.precio_total_envio, 0) > 0 and coalesce(c.calculo_automatico_por_libras, false)),
arregladas as (
    select v.id, v.moneda_remesa, v.fee,
           case when v.moneda_remesa = 'USD' and v.moneda_precio = 'USD'
                     and v.precio = v.tarifa + v.remesa + (v.fee ->> 'monto')::numeric
                then v.tarifa
                when v.moneda_remesa <> 'USD' and v.moneda_precio = 'USD' and v.fee ->> 'moneda' = 'USD'
                     and (v.fee ->> 'monto')::numeric > 0 and v.precio = v.tarifa + (v.fee ->> 'monto')::numeric
                then v.tarifa end as precio
    from viejas v)
update public.ordenes o
set precio_total_envio = a.precio, fee_remesa = (a.fee ->> 'monto')::numeric, moneda_fee_remesa = a.fee ->> 'moneda'
from arregladas a
where o.id = a.id and a.precio is not null and a.precio > 0;

-- Every other stored remittance keeps the fee today's settings charge on it.
update public.ordenes o
set fee_remesa = (public.cargo_orden_fee_hoy(o.cantidad_remesa, coalesce(o.moneda, 'CUP'), c) ->> 'monto')::numeric,
    moneda_fee_remesa = public.cargo_orden_fee_hoy(o.cantidad_remesa, coalesce(o.moneda, 'CUP'), c) ->> 'moneda'
from public.configuracion_envios c
where c.tenant_id = o.tenant_id and o.fee_remesa is null and o.tiene_remesa and coalesce(o.cantidad_remesa, 0) > 0;

-- A courier's week keeps what he collected per currency too (`total_dinero_remesas_por_moneda` already is); the
-- two one-number totals hold a sum only where the week's amounts are of one currency (else null: no figure adds
-- pesos and dollars).
alter table public.estadisticas_repartidor add column if not exists total_dinero_cobrado_por_moneda jsonb;
