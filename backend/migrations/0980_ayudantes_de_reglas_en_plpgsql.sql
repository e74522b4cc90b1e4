-- The rules' helpers, same answers and rights, in PL/pgSQL. As SQL functions with definer rights and their own
-- search_path they are never inlined, and a SQL function keeps no plan from one call to the next: every statement
-- planned each helper's query again (and the helpers a helper calls), about 0.2 ms per statement before its own
-- work. A PL/pgSQL function keeps its plans for the connection. Lookups by a unique key (auth_id, id) read one
-- row at most, as before.

create or replace function public.usuario_actual_tenant() returns uuid
language plpgsql stable security definer set search_path = public, pg_catalog as $$
begin
    return (select u.tenant_id from public.usuarios u join auth.users a on a.id = u.auth_id
            where u.auth_id = auth.uid());
end
$$;

create or replace function public.usuario_actual_id() returns uuid
language plpgsql stable security definer set search_path = public, pg_catalog as $$
begin
    return (select u.id from public.usuarios u join auth.users a on a.id = u.auth_id where u.auth_id = auth.uid());
end
$$;

create or replace function public.rol_actual() returns text
language plpgsql stable security definer set search_path = public, pg_catalog as $$
begin
    return (select upper(u.rol) from public.usuarios u join auth.users a on a.id = u.auth_id
            where u.auth_id = auth.uid());
end
$$;

create or replace function public.es_super_admin() returns boolean
language plpgsql stable security definer set search_path = public, pg_catalog as $$
begin
    return coalesce(public.rol_actual() = 'SUPER_ADMIN', false);
end
$$;

create or replace function public.puede_escribir() returns boolean
language plpgsql stable security definer set search_path = public, pg_catalog as $$
begin
    return coalesce((
        select upper(u.rol) = 'SUPER_ADMIN'
            or (coalesce(u.cuenta_suspendida, false) = false
                and exists (select 1 from public.tenants t where t.id = u.tenant_id and t.activo is true))
        from public.usuarios u join auth.users a on a.id = u.auth_id
        where u.auth_id = auth.uid()), false);
end
$$;

create or replace function public.puede_acceder_tenant(tenant uuid) returns boolean
language plpgsql stable security definer set search_path = public, pg_catalog as $$
begin
    return public.es_super_admin() or (tenant is not null and tenant = public.usuario_actual_tenant());
end
$$;

create or replace function public.email_confirmado_actual() returns text
language plpgsql stable security definer set search_path = public, pg_catalog as $$
begin
    return (select a.email from auth.users a where a.id = auth.uid() and a.email_confirmed_at is not null);
end
$$;

-- No row is a null record, as the SQL function answered, not a record of nulls.
create or replace function public.repartidor_actual() returns public.usuarios
language plpgsql stable security definer set search_path = public, pg_catalog as $$
declare
    fila public.usuarios;
begin
    select u.* into fila from public.usuarios u where u.auth_id = auth.uid() and upper(u.rol) = 'REPARTIDOR';
    if not found then
        return null;
    end if;
    return fila;
end
$$;

create or replace function public.es_repartidor_actual() returns boolean
language plpgsql stable security definer set search_path = public, pg_catalog as $$
begin
    return exists (select 1 from public.usuarios u where u.auth_id = auth.uid() and upper(u.rol) = 'REPARTIDOR');
end
$$;

create or replace function public.tenant_legible(tenant uuid) returns uuid
language plpgsql stable security definer set search_path = public, pg_catalog as $$
begin
    return (select tenant
            where tenant is not null
              and (tenant = public.usuario_actual_tenant() or public.es_super_admin()
                   or coalesce(auth.jwt() ->> 'role', '') = 'service_role'));
end
$$;

create or replace function public.tenant_de_usuario(usuario text) returns uuid
language plpgsql stable security definer set search_path = public, pg_catalog as $$
begin
    return (select public.tenant_legible(u.tenant_id) from public.usuarios u where u.id::text = usuario);
end
$$;

create or replace function public.tenant_de_conversacion(conversacion uuid) returns uuid
language plpgsql stable security definer set search_path = public, pg_catalog as $$
begin
    return (select public.tenant_legible(c.tenant_id) from public.conversaciones_soporte c where c.id = conversacion);
end
$$;

create or replace function public.tenant_de_ticket(ticket uuid) returns uuid
language plpgsql stable security definer set search_path = public, pg_catalog as $$
begin
    return (select public.tenant_legible(t.tenant_id) from public.soporte_tickets t where t.id = ticket);
end
$$;

create or replace function public.puede_escribir_chat() returns boolean
language plpgsql stable security definer set search_path = public, pg_catalog as $$
begin
    return public.puede_escribir() or coalesce((
        select upper(u.rol) = 'REPARTIDOR'
            and exists (select 1 from public.tenants t where t.id = u.tenant_id and t.activo is true)
        from public.usuarios u join auth.users a on a.id = u.auth_id
        where u.auth_id = auth.uid()), false);
end
$$;
