-- An order's charge: one rule for the pages that write it and every reader that shows it.
--
-- `precio_total_envio` is the total the sender is charged in its currency (`moneda_precio_total_envio`, else
-- `moneda`, else USD), as the order pages' automatic price writes it and as the orders already stored and the
-- other clients of this backend hold it: a remittance, or a fee on it, counted in that currency is inside it. What
-- is counted in the other currency (a peso remittance beside a dollar price, and a percentage fee on it) stands
-- beside the price, in its own columns: pesos are never added into dollars. Which is which follows from the row's
-- own columns, for old and new rows alike:
--  - the remittance: `cantidad_remesa` in `moneda_remesa` (new: its own currency, chosen on the order pages), else
--    `moneda`, else CUP;
--  - the company's fee on it: `fee_remesa` in `moneda_fee_remesa` (new), kept when the order is saved, so that a
--    later change of the settings does not change what an order was charged. A row that keeps no fee was charged
--    no fee beyond what its stored price holds.
-- An order without a stored price (none, or not above 0) is charged the settings' lines (dollars: weight × price
-- per pound, the delivery charge unless a branch pickup waives it, the extra items, each of any sign), its
-- remittance and the fee it keeps; with none of these, its amount to collect. Stored amounts count to the cent,
-- halves away from zero, as the client rounds them.
-- The columns this adds start empty, and empty means "as the row was written": no stored amount is rewritten and
-- no old order is charged anything it was not.
-- The client's twin of `cargo_orden` is CargoOrden (src/models/cargo_orden.h); tests hold the two to one table.

alter table public.ordenes add column if not exists moneda_remesa text;
alter table public.ordenes add column if not exists fee_remesa numeric;
alter table public.ordenes add column if not exists moneda_fee_remesa text;
alter table public.ordenes drop constraint if exists ordenes_moneda_remesa_check;
alter table public.ordenes add constraint ordenes_moneda_remesa_check
    check (moneda_remesa is null or moneda_remesa in ('CUP', 'USD'));
-- A fee is an amount in a currency: one without it would be read in whichever currency a reader guessed.
alter table public.ordenes drop constraint if exists ordenes_fee_remesa_check;
alter table public.ordenes add constraint ordenes_fee_remesa_check
    check (fee_remesa is null or (fee_remesa >= 0 and fee_remesa = round(fee_remesa, 2)
                                  and moneda_fee_remesa is not null and moneda_fee_remesa in ('CUP', 'USD')));
alter table public.ordenes drop constraint if exists ordenes_moneda_fee_remesa_check;
alter table public.ordenes add constraint ordenes_moneda_fee_remesa_check
    check (moneda_fee_remesa is null or fee_remesa is not null);

drop function if exists public.cargo_orden_fee_hoy(numeric, text, public.configuracion_envios);

-- The settings' lines of an order's shipping, dollars, one row each; a line of 0 is none.
create or replace function public.cargo_orden_tarifa(o public.ordenes, c public.configuracion_envios)
returns table (monto numeric)
language sql stable set search_path = public, pg_catalog as $$
    select l.monto from (
        select case when round(coalesce(o.peso, 0), 3) > 0 and coalesce(c.precio_por_libra, 0) > 0
                    then round(round(o.peso, 3) * c.precio_por_libra, 2) end as monto
        union all
        select case when not (coalesce(o.recoger_en_sucursal, false)
                              and coalesce(c.desestimar_cargo_envio_recogida, false))
                    then round(coalesce(c.costo_envio, 0), 2) end
        union all
        select case when i ->> 'tipo' = 'LB'
                    then round(round(coalesce((i ->> 'peso')::numeric, 0), 3)
                               * coalesce((i ->> 'precio_por_libra')::numeric, 0), 2)
                    when i ->> 'tipo' = 'PRECIO_FIJO' then round(coalesce((i ->> 'precio_fijo')::numeric, 0), 2) end
        from jsonb_array_elements(case when jsonb_typeof(o.items_adicionales) = 'array'
                                       then o.items_adicionales else '[]'::jsonb end) i
        where jsonb_typeof(i) = 'object') l
    where l.monto is not null and l.monto <> 0
$$;

-- What the order charges its sender, per currency ({"USD": 30.00, "CUP": 103.00}); an order without any part
-- is its amount to collect in its currency, as the receipt prints it.
create or replace function public.cargo_orden(o public.ordenes, c public.configuracion_envios)
returns jsonb
language sql stable set search_path = public, pg_catalog as $$
    with orden as (
        select case when round(coalesce(o.precio_total_envio, 0), 2) > 0 then round(o.precio_total_envio, 2)
               end as precio,
               coalesce(o.moneda_precio_total_envio, o.moneda, 'USD') as moneda_precio,
               case when coalesce(o.tiene_remesa, false) and round(coalesce(o.cantidad_remesa, 0), 2) > 0
                    then round(o.cantidad_remesa, 2) end as remesa,
               coalesce(o.moneda_remesa, o.moneda, 'CUP') as moneda_remesa,
               case when o.moneda_fee_remesa is not null then o.fee_remesa end as fee,
               o.moneda_fee_remesa as moneda_fee),
    tarifa as (select coalesce(sum(t.monto), 0) as monto, count(*) as lineas from public.cargo_orden_tarifa(o, c) t),
    -- The stored price, with what is counted in its currency inside it; else the settings' lines. The remittance
    -- and its fee in another currency (or without a price) beside it.
    partes as (
        select x.moneda_precio as moneda, x.precio as monto from orden x where x.precio is not null
        union all
        select 'USD', t.monto from orden x, tarifa t where x.precio is null and t.lineas > 0
        union all
        select x.moneda_remesa, x.remesa from orden x
        where x.remesa is not null and (x.precio is null or x.moneda_remesa <> x.moneda_precio)
        union all
        select x.moneda_fee, x.fee from orden x
        where x.remesa is not null and x.fee is not null and x.fee <> 0
          and (x.precio is null or x.moneda_fee <> x.moneda_precio)),
    sumas as (select p.moneda, sum(p.monto) as monto from partes p group by p.moneda)
    select case when exists (select 1 from sumas)
                then (select jsonb_object_agg(s.moneda, s.monto) from sumas s)
                else jsonb_build_object(coalesce(o.moneda, 'CUP'), round(coalesce(o.monto_cobrar, 0), 2)) end
$$;
revoke execute on function public.cargo_orden_tarifa(public.ordenes, public.configuracion_envios) from public, anon;
revoke execute on function public.cargo_orden(public.ordenes, public.configuracion_envios) from public, anon;
grant execute on function public.cargo_orden_tarifa(public.ordenes, public.configuracion_envios)
    to authenticated, service_role;
grant execute on function public.cargo_orden(public.ordenes, public.configuracion_envios)
    to authenticated, service_role;

-- A courier's week keeps what he collected per currency too (`total_dinero_remesas_por_moneda` already is); the
-- two one-number totals hold a sum only where the week's amounts are of one currency (else null: no figure adds
-- pesos and dollars).
alter table public.estadisticas_repartidor add column if not exists total_dinero_cobrado_por_moneda jsonb;
