-- One main branch per company. The order pages create "Sucursal Principal" from the company's address when the
-- company has no branch; two pages opened at once must not create it twice.

create unique index if not exists sucursales_una_principal on public.sucursales (tenant_id) where es_principal;

-- Creates the company's main branch from its address when it has none and the address is not empty, and answers
-- it; answers nothing when the company already has a main branch (or no address). Runs with the caller's rights,
-- so the row rules of sucursales and tenants decide who may.
create or replace function public.crear_sucursal_principal(p_tenant_id uuid) returns setof public.sucursales
language sql volatile security invoker set search_path = public, pg_catalog as $$
    insert into public.sucursales (tenant_id, nombre, pais, provincia, municipio, direccion, es_principal)
    select t.id, 'Sucursal Principal', coalesce(t.pais_direccion_principal, 'Estados Unidos'), t.provincia,
           t.municipio, t.direccion, true
    from public.tenants t
    where t.id = p_tenant_id and t.direccion is not null and t.direccion <> ''
    on conflict (tenant_id) where es_principal do nothing
    returning *
$$;

revoke execute on function public.crear_sucursal_principal(uuid) from public, anon;
grant execute on function public.crear_sucursal_principal(uuid) to authenticated, service_role;
