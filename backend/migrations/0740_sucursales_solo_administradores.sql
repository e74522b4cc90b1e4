-- Branches are the administrators' to write. The main branch is the one row others make: the order pages of
-- administrators and employees create it from the company's address when the company has no branch at all, and
-- the shipping settings page whenever the company has none marked main (also from an empty address). Both go
-- through the functions below, which build the row from the company's own record, so an employee cannot write a
-- branch of his choosing; the unique main branch per company (0550) keeps two pages opened at once from making
-- two.

drop policy if exists alta_personal on public.sucursales;
drop policy if exists alta_admin on public.sucursales;
create policy alta_admin on public.sucursales for insert to authenticated
    with check (tenant_id = (select public.usuario_actual_tenant()) and (select public.rol_actual()) = 'ADMINISTRADOR'
                and (select public.puede_escribir()));

-- Whether the caller may make the main branch of `tenant` with one of `roles`.
create or replace function public.puede_crear_sucursal_principal(tenant uuid, roles text[]) returns boolean
language sql stable security definer set search_path = public, pg_catalog as $$
    select public.es_super_admin()
        or (tenant is not null and tenant = public.usuario_actual_tenant() and public.rol_actual() = any (roles)
            and public.puede_escribir())
$$;
revoke execute on function public.puede_crear_sucursal_principal(uuid, text[]) from public, anon;

-- The order pages': only when the company has no branch and its address is not empty; answers the new row, or
-- nothing when it already had branches or has no address.
create or replace function public.crear_sucursal_principal(p_tenant_id uuid) returns setof public.sucursales
language plpgsql volatile security definer set search_path = public, pg_catalog as $$
begin
    if not public.puede_crear_sucursal_principal(p_tenant_id, array['ADMINISTRADOR', 'EMPLEADO']) then
        raise exception 'permission denied for tenant %', p_tenant_id using errcode = '42501';
    end if;
    return query
        insert into public.sucursales (tenant_id, nombre, pais, provincia, municipio, direccion, es_principal)
        select t.id, 'Sucursal Principal', coalesce(t.pais_direccion_principal, 'Estados Unidos'), t.provincia,
               t.municipio, t.direccion, true
        from public.tenants t
        where t.id = p_tenant_id and t.direccion is not null and t.direccion <> ''
          and not exists (select 1 from public.sucursales s where s.tenant_id = p_tenant_id)
        on conflict (tenant_id) where es_principal do nothing
        returning *;
end
$$;
revoke execute on function public.crear_sucursal_principal(uuid) from public, anon;
grant execute on function public.crear_sucursal_principal(uuid) to authenticated, service_role;

-- The settings page's: whenever the company has no main branch, from its address as it is (an empty text when it
-- has none); answers the new row, or nothing when a main branch exists.
create or replace function public.crear_sucursal_principal_ajustes(p_tenant_id uuid) returns setof public.sucursales
language plpgsql volatile security definer set search_path = public, pg_catalog as $$
begin
    if not public.puede_crear_sucursal_principal(p_tenant_id, array['ADMINISTRADOR']) then
        raise exception 'permission denied for tenant %', p_tenant_id using errcode = '42501';
    end if;
    return query
        insert into public.sucursales (tenant_id, nombre, pais, provincia, municipio, direccion, es_principal)
        select t.id, 'Sucursal Principal', coalesce(t.pais_direccion_principal, 'Estados Unidos'), t.provincia,
               t.municipio, coalesce(t.direccion, ''), true
        from public.tenants t
        where t.id = p_tenant_id
        on conflict (tenant_id) where es_principal do nothing
        returning *;
end
$$;
revoke execute on function public.crear_sucursal_principal_ajustes(uuid) from public, anon;
grant execute on function public.crear_sucursal_principal_ajustes(uuid) to authenticated, service_role;
