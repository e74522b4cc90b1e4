-- Row security. One tenant rule: a signed-in user reaches the rows of the company of his own usuarios row; the
-- platform administrator ("SUPER_ADMIN") reaches every company; service_role bypasses; anon reaches nothing.

grant select, insert, update, delete on all tables in schema public to authenticated, service_role;
grant usage, select on all sequences in schema public to authenticated, service_role;
revoke all on all tables in schema public from anon;
revoke all on public.ordenes_contadores from authenticated;
alter default privileges in schema public grant select, insert, update, delete on tables to authenticated, service_role;
alter default privileges in schema public grant usage, select on sequences to authenticated, service_role;
-- No function is executable by anyone unless the migration that makes it grants it to the roles that call it.
-- The PUBLIC default of functions is global: revoking it "in schema public" would change nothing.
revoke execute on all functions in schema public from public, anon, authenticated, service_role;
alter default privileges revoke execute on functions from public;
-- A hosted project grants the API roles everything in public by default; here as there, they get only this.
alter default privileges in schema public revoke execute on functions from anon, authenticated, service_role;
alter default privileges in schema public revoke all on tables from anon;
alter default privileges in schema public revoke all on sequences from anon;
-- The rules' helpers run as the caller of a statement; the procedures are called by signed-in users and the
-- privileged key; a check constraint's function runs for every writer. Trigger functions need no grant.
grant execute on function public.usuario_actual_tenant(), public.es_super_admin(), public.puede_acceder_tenant(uuid),
    public.tenant_de_usuario(text), public.items_adicionales_validos(jsonb),
    public.get_recaudacion_actual(uuid), public.change_user_password_simple(text, text),
    public.insertar_notificacion_push(text, text, uuid, text, text, boolean, text, text, text, text),
    public.get_all_soporte_tickets()
    to authenticated, service_role;

-- Tables whose rows carry their company in tenant_id.
do $$
declare
    t text;
begin
    foreach t in array array['configuracion_envios', 'sucursales', 'emisores', 'destinatarios', 'ordenes',
                             'salidas_programadas', 'estadisticas_repartidor', 'solicitudes_pago_repartidores',
                             'nominas_pago', 'soporte_tickets']
    loop
        execute format('alter table public.%I enable row level security', t);
        execute format('create policy tenant_rule on public.%I for all to authenticated '
                       'using (public.puede_acceder_tenant(tenant_id)) '
                       'with check (public.puede_acceder_tenant(tenant_id))', t);
    end loop;
end
$$;

alter table public.tenants enable row level security;
drop policy if exists tenant_rule on public.tenants;
create policy tenant_rule on public.tenants for all to authenticated
    using (public.puede_acceder_tenant(id)) with check (public.puede_acceder_tenant(id));

-- A user always reaches his own row, also without a company.
alter table public.usuarios enable row level security;
drop policy if exists tenant_rule on public.usuarios;
create policy tenant_rule on public.usuarios for all to authenticated
    using (public.puede_acceder_tenant(tenant_id) or auth_id = auth.uid())
    with check (public.puede_acceder_tenant(tenant_id) or (auth_id = auth.uid() and tenant_id is null));

-- Notices and positions without a company belong to the company of the courier they name.
alter table public.notificaciones_repartidores enable row level security;
drop policy if exists tenant_rule on public.notificaciones_repartidores;
create policy tenant_rule on public.notificaciones_repartidores for all to authenticated
    using (public.puede_acceder_tenant(coalesce(tenant_id, public.tenant_de_usuario(repartidor_id))))
    with check (public.puede_acceder_tenant(coalesce(tenant_id, public.tenant_de_usuario(repartidor_id))));

alter table public.notificaciones_recolectores enable row level security;
drop policy if exists tenant_rule on public.notificaciones_recolectores;
create policy tenant_rule on public.notificaciones_recolectores for all to authenticated
    using (public.puede_acceder_tenant(coalesce(tenant_id, public.tenant_de_usuario(recolector_id))))
    with check (public.puede_acceder_tenant(coalesce(tenant_id, public.tenant_de_usuario(recolector_id))));

alter table public.ubicaciones_repartidores enable row level security;
drop policy if exists tenant_rule on public.ubicaciones_repartidores;
create policy tenant_rule on public.ubicaciones_repartidores for all to authenticated
    using (public.puede_acceder_tenant(coalesce(tenant_id, public.tenant_de_usuario(repartidor_id))))
    with check (public.puede_acceder_tenant(coalesce(tenant_id, public.tenant_de_usuario(repartidor_id))));

-- Chat: a conversation belongs to its company; a message to its conversation.
alter table public.conversaciones_soporte enable row level security;
drop policy if exists tenant_rule on public.conversaciones_soporte;
create policy tenant_rule on public.conversaciones_soporte for all to authenticated
    using (public.puede_acceder_tenant(tenant_id)) with check (public.puede_acceder_tenant(tenant_id));

create or replace function public.tenant_de_conversacion(conversacion uuid) returns uuid
language sql stable security definer set search_path = public, pg_catalog as $$
    select c.tenant_id from public.conversaciones_soporte c where c.id = conversacion
$$;
grant execute on function public.tenant_de_conversacion(uuid) to authenticated, service_role;

alter table public.mensajes_soporte enable row level security;
drop policy if exists tenant_rule on public.mensajes_soporte;
create policy tenant_rule on public.mensajes_soporte for all to authenticated
    using (public.puede_acceder_tenant(public.tenant_de_conversacion(conversacion_id)))
    with check (public.puede_acceder_tenant(public.tenant_de_conversacion(conversacion_id))
                and (tenant_id is null or public.puede_acceder_tenant(tenant_id)));

create or replace function public.tenant_de_ticket(ticket uuid) returns uuid
language sql stable security definer set search_path = public, pg_catalog as $$
    select t.tenant_id from public.soporte_tickets t where t.id = ticket
$$;
grant execute on function public.tenant_de_ticket(uuid) to authenticated, service_role;

alter table public.soporte_mensajes enable row level security;
drop policy if exists tenant_rule on public.soporte_mensajes;
create policy tenant_rule on public.soporte_mensajes for all to authenticated
    using (public.puede_acceder_tenant(public.tenant_de_ticket(ticket_id)))
    with check (public.puede_acceder_tenant(public.tenant_de_ticket(ticket_id)));

-- Reference lists: read by every signed-in user, written only with the privileged key.
do $$
declare
    t text;
begin
    foreach t in array array['paises', 'provincias', 'municipios']
    loop
        execute format('alter table public.%I enable row level security', t);
        execute format('drop policy if exists lectura on public.%I', t);
        execute format('create policy lectura on public.%I for select to authenticated using (true)', t);
    end loop;
end
$$;

alter table public.ordenes_contadores enable row level security;

-- Views are read only to clients (a simple view would otherwise write through to tenants).
revoke insert, update, delete on public.empresas, public.tenant_stats from authenticated, service_role;

-- Permissions inside a company: the tenant rule alone would let any member rewrite any user row of his company,
-- his own included. Roles, company, suspension and the master flag are the administrators' to change; the
-- platform administrator's role is only the platform administrator's to give; a company's suspension only his
-- to lift or set.
create or replace function public.rol_actual() returns text
language sql stable security definer set search_path = public, pg_catalog as $$
    select upper(u.rol) from public.usuarios u where u.auth_id = auth.uid()
$$;
grant execute on function public.rol_actual() to authenticated, service_role;

create or replace function public.usuarios_proteger_permisos() returns trigger
language plpgsql as $$
declare
    caller text := public.rol_actual();
begin
    if current_setting('role') in ('service_role', 'none') or caller = 'SUPER_ADMIN' then
        return new;
    end if;
    if upper(coalesce(new.rol, '')) = 'SUPER_ADMIN'
       and (tg_op = 'INSERT' or upper(coalesce(old.rol, '')) <> 'SUPER_ADMIN') then
        raise exception 'permission denied: only the platform administrator may grant SUPER_ADMIN'
            using errcode = '42501';
    end if;
    if tg_op = 'UPDATE' and new.tenant_id is distinct from old.tenant_id then
        raise exception 'permission denied: a user cannot be moved to another company' using errcode = '42501';
    end if;
    if coalesce(caller, '') <> 'ADMINISTRADOR' then
        if tg_op = 'INSERT' and new.rol is not null then
            raise exception 'permission denied: only an administrator may create users with a role'
                using errcode = '42501';
        end if;
        if tg_op = 'UPDATE' and (new.rol is distinct from old.rol
                                 or new.cuenta_suspendida is distinct from old.cuenta_suspendida
                                 or new.repartidor_master is distinct from old.repartidor_master) then
            raise exception 'permission denied: only an administrator may change roles, suspension or the master flag'
                using errcode = '42501';
        end if;
    end if;
    return new;
end
$$;

create or replace trigger usuarios_proteger_permisos before insert or update on public.usuarios
    for each row execute function public.usuarios_proteger_permisos();

create or replace function public.tenants_proteger_activo() returns trigger
language plpgsql as $$
begin
    if new.activo is distinct from old.activo and current_setting('role') not in ('service_role', 'none')
       and coalesce(public.rol_actual(), '') <> 'SUPER_ADMIN' then
        raise exception 'permission denied: only the platform administrator may suspend or reactivate a company'
            using errcode = '42501';
    end if;
    return new;
end
$$;

create or replace trigger tenants_proteger_activo before update on public.tenants
    for each row execute function public.tenants_proteger_activo();
