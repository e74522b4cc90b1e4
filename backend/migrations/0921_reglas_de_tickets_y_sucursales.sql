-- Rules the pages kept but the backend did not: a crafted request reached the tables past them.

-- A ticket needs a title and a message needs a text; a description is absent or says something. Rows stored
-- before stay as they are (not valid: only new writes are checked).
alter table public.soporte_tickets drop constraint if exists soporte_tickets_titulo_check;
alter table public.soporte_tickets add constraint soporte_tickets_titulo_check
    check (btrim(titulo, E' \t\r\n') <> '') not valid;
alter table public.soporte_tickets drop constraint if exists soporte_tickets_descripcion_check;
alter table public.soporte_tickets add constraint soporte_tickets_descripcion_check
    check (descripcion is null or btrim(descripcion, E' \t\r\n') <> '') not valid;
alter table public.soporte_mensajes drop constraint if exists soporte_mensajes_mensaje_check;
alter table public.soporte_mensajes add constraint soporte_mensajes_mensaje_check
    check (btrim(mensaje, E' \t\r\n') <> '') not valid;

-- A ticket's state is its company's and the desk's to know, like the ticket itself.
create or replace function public.estado_de_ticket(ticket uuid) returns text
language sql stable security definer set search_path = public, pg_catalog as $$
    select t.estado from public.soporte_tickets t
    where t.id = ticket
      and (public.es_super_admin() or coalesce(auth.jwt() ->> 'role', '') = 'service_role'
           or t.tenant_id = public.usuario_actual_tenant())
$$;

-- The main branch is made only by crear_sucursal_principal and crear_sucursal_principal_ajustes (0740), which
-- build it from the company's own record; an administrator's own insert is an ordinary branch.
drop policy if exists alta_admin on public.sucursales;
create policy alta_admin on public.sucursales for insert to authenticated
    with check (tenant_id = (select public.usuario_actual_tenant()) and (select public.rol_actual()) = 'ADMINISTRADOR'
                and (select public.puede_escribir()) and es_principal is not true);

-- Nor does an update make one: no client changes which branch is the main one.
create or replace function public.sucursales_principal_fija() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
begin
    if current_user in ('anon', 'authenticated') and not public.es_super_admin()
       and new.es_principal is distinct from old.es_principal then
        raise exception 'permission denied: the main branch is made by the backend' using errcode = '42501';
    end if;
    return new;
end
$$;
drop trigger if exists sucursales_principal_fija on public.sucursales;
create or replace trigger sucursales_principal_fija before update on public.sucursales
    for each row execute function public.sucursales_principal_fija();
