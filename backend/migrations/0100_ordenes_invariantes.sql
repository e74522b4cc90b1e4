-- Invariants of the order row that the table's own definition leaves open.

-- An order belongs to the company that entered it for its whole life: no writer moves it to another company,
-- the platform administrator and the privileged key included.
create or replace function public.ordenes_tenant_fijo() returns trigger
language plpgsql as $$
begin
    if new.tenant_id is distinct from old.tenant_id then
        raise exception 'permission denied: an order cannot be moved to another company' using errcode = '42501';
    end if;
    return new;
end
$$;

create or replace trigger ordenes_tenant_fijo before update of tenant_id on public.ordenes
    for each row execute function public.ordenes_tenant_fijo();

-- An extra item's name and kind are texts and its three amounts are numbers, so every reader can sum them.
create or replace function public.items_adicionales_tipos_validos(items jsonb) returns boolean
language sql immutable as $$
    select items is null
        or jsonb_typeof(items) <> 'array'
        or not exists (
            select 1 from jsonb_array_elements(items) e
            where jsonb_typeof(e) = 'object'
              and (jsonb_typeof(e -> 'nombre') is distinct from 'string'
                   or jsonb_typeof(e -> 'tipo') is distinct from 'string'
                   or jsonb_typeof(e -> 'precio_por_libra') is distinct from 'number'
                   or jsonb_typeof(e -> 'peso') is distinct from 'number'
                   or jsonb_typeof(e -> 'precio_fijo') is distinct from 'number'))
$$;

alter table public.ordenes drop constraint if exists ordenes_items_adicionales_tipos_check;
alter table public.ordenes add constraint ordenes_items_adicionales_tipos_check
    check (public.items_adicionales_tipos_validos(items_adicionales));
