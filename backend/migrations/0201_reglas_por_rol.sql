-- Row rules by command and role. A signed-in user reaches his own company's rows; what he may write follows
-- his role ("ADMINISTRADOR", "EMPLEADO", "REPARTIDOR"); the platform administrator ("SUPER_ADMIN") reaches every
-- company; service_role bypasses the rules; anon reaches no table. Staff of a suspended company
-- (tenants.activo not true) and suspended users (usuarios.cuenta_suspendida) read but do not write.
-- backend/README.md has the whole table × role × command matrix.
--
-- Every helper is evaluated once per statement: the rules call them as "(select public.f())", so the planner
-- turns each call into an init plan instead of calling it for every row, and a company's read uses the index
-- on its tenant_id.

-- Helpers: who the caller is. Definer rights, so the lookups do not run into the rules of usuarios themselves.
-- A usuarios row whose authentication account is gone no longer gives anything: a deleted user's token stops
-- working at once, for every table and for realtime.
create or replace function public.usuario_actual_tenant() returns uuid
language sql stable security definer set search_path = public, pg_catalog as $$
    select u.tenant_id from public.usuarios u join auth.users a on a.id = u.auth_id where u.auth_id = auth.uid()
$$;

create or replace function public.usuario_actual_id() returns uuid
language sql stable security definer set search_path = public, pg_catalog as $$
    select u.id from public.usuarios u join auth.users a on a.id = u.auth_id where u.auth_id = auth.uid()
$$;

create or replace function public.rol_actual() returns text
language sql stable security definer set search_path = public, pg_catalog as $$
    select upper(u.rol) from public.usuarios u join auth.users a on a.id = u.auth_id where u.auth_id = auth.uid()
$$;

create or replace function public.es_super_admin() returns boolean
language sql stable security definer set search_path = public, pg_catalog as $$
    select coalesce(public.rol_actual() = 'SUPER_ADMIN', false)
$$;

-- Whether the caller may write at all: the platform administrator always; anyone else only while his company
-- is active and his own account is not suspended.
create or replace function public.puede_escribir() returns boolean
language sql stable security definer set search_path = public, pg_catalog as $$
    select coalesce((
        select upper(u.rol) = 'SUPER_ADMIN'
            or (coalesce(u.cuenta_suspendida, false) = false
                and exists (select 1 from public.tenants t where t.id = u.tenant_id and t.activo is true))
        from public.usuarios u join auth.users a on a.id = u.auth_id
        where u.auth_id = auth.uid()), false)
$$;

create or replace function public.puede_acceder_tenant(tenant uuid) returns boolean
language sql stable security definer set search_path = public, pg_catalog as $$
    select public.es_super_admin() or (tenant is not null and tenant = public.usuario_actual_tenant())
$$;

-- The confirmed sign-in address of the caller (none while it waits for its confirmation).
create or replace function public.email_confirmado_actual() returns text
language sql stable security definer set search_path = public, pg_catalog as $$
    select a.email from auth.users a where a.id = auth.uid() and a.email_confirmed_at is not null
$$;

grant execute on function public.usuario_actual_id(), public.puede_escribir(), public.email_confirmado_actual()
    to authenticated, service_role;

-- Who made a user: the authentication id of the administrator (or the privileged key's null) that created the
-- row. Set by the backend only; a company administrator changes the passwords of the users he made.
alter table public.usuarios add column if not exists creado_por uuid;

-- Rows may change only in some columns for some callers. Arguments: the role the limit applies to ("*" for
-- every signed-in caller), then the columns that may change. The privileged key and definer functions are not
-- limited.
create or replace function public.limitar_columnas() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
declare
    permitidas text[] := tg_argv[1:];
begin
    if current_user not in ('anon', 'authenticated') then
        return new;
    end if;
    if tg_argv[0] <> '*' and coalesce(public.rol_actual(), '') <> tg_argv[0] then
        return new;
    end if;
    if (to_jsonb(new) - permitidas) is distinct from (to_jsonb(old) - permitidas) then
        raise exception 'permission denied: only % may change here', array_to_string(permitidas, ', ')
            using errcode = '42501';
    end if;
    return new;
end
$$;

-- Drops every rule of the tables of public: the rules below replace them all.
do $$
declare
    p record;
begin
    for p in select pol.polname, c.relname from pg_policy pol join pg_class c on c.oid = pol.polrelid
             join pg_namespace n on n.oid = c.relnamespace where n.nspname = 'public'
    loop
        execute format('drop policy %I on public.%I', p.polname, p.relname);
    end loop;
end
$$;

-- The rules, generated from a few shapes. In the expressions: T is the caller's company, R his role, W whether
-- he may write, SA whether he is the platform administrator, U his usuarios.id and A his authentication id.
create or replace function pg_temp.regla(tabla text, nombre text, orden text, uso text, control text) returns void
language plpgsql as $$
declare
    expandir text[][] := array[
        ['T', '(select public.usuario_actual_tenant())'],
        ['R', '(select public.rol_actual())'],
        ['W', '(select public.puede_escribir())'],
        ['SA', '(select public.es_super_admin())'],
        ['U', '(select public.usuario_actual_id())::text'],
        ['A', '(select auth.uid())']];
    i int;
begin
    for i in 1 .. array_length(expandir, 1) loop
        uso := regexp_replace(uso, '\m' || expandir[i][1] || '\M', expandir[i][2], 'g');
        control := regexp_replace(control, '\m' || expandir[i][1] || '\M', expandir[i][2], 'g');
    end loop;
    execute format('create policy %I on public.%I for %s to authenticated', nombre, tabla, orden)
        || case when uso is null then '' else format(' using (%s)', uso) end
        || case when control is null then '' else format(' with check (%s)', control) end;
end
$$;

do $$
declare
    t text;
    staff constant text := 'R in (''ADMINISTRADOR'', ''EMPLEADO'')';
begin
    -- Every table: the platform administrator reaches and writes all of it.
    foreach t in array array['tenants', 'usuarios', 'configuracion_envios', 'sucursales', 'emisores',
                             'destinatarios', 'ordenes', 'salidas_programadas', 'notificaciones_repartidores',
                             'notificaciones_recolectores', 'ubicaciones_repartidores', 'estadisticas_repartidor',
                             'solicitudes_pago_repartidores', 'nominas_pago', 'conversaciones_soporte',
                             'mensajes_soporte', 'soporte_tickets', 'soporte_mensajes']
    loop
        execute format('alter table public.%I enable row level security', t);
        perform pg_temp.regla(t, 'plataforma', 'all', 'SA', 'SA');
    end loop;

    -- Tables with tenant_id: every member of the company reads them.
    foreach t in array array['configuracion_envios', 'sucursales', 'emisores', 'destinatarios', 'ordenes',
                             'salidas_programadas', 'ubicaciones_repartidores', 'estadisticas_repartidor',
                             'solicitudes_pago_repartidores', 'nominas_pago', 'conversaciones_soporte',
                             'soporte_tickets']
    loop
        perform pg_temp.regla(t, 'lectura_empresa', 'select', 'tenant_id = T', null);
    end loop;

    -- Administrators and employees keep customers, orders, departure days and the courier chat.
    foreach t in array array['emisores', 'destinatarios', 'ordenes', 'salidas_programadas', 'conversaciones_soporte']
    loop
        perform pg_temp.regla(t, 'alta_personal', 'insert', null, 'tenant_id = T and ' || staff || ' and W');
        perform pg_temp.regla(t, 'cambio_personal', 'update', 'tenant_id = T and ' || staff || ' and W',
                              'tenant_id = T and ' || staff || ' and W');
        perform pg_temp.regla(t, 'baja_personal', 'delete', 'tenant_id = T and ' || staff || ' and W', null);
    end loop;

    -- Only administrators write the shipping settings and the payroll; branches too, but the order pages of
    -- employees create the company's main branch.
    perform pg_temp.regla('configuracion_envios', 'alta_admin', 'insert', null,
                          'tenant_id = T and R = ''ADMINISTRADOR'' and W');
    perform pg_temp.regla('configuracion_envios', 'cambio_admin', 'update',
                          'tenant_id = T and R = ''ADMINISTRADOR'' and W', 'tenant_id = T and R = ''ADMINISTRADOR'' and W');
    perform pg_temp.regla('configuracion_envios', 'baja_admin', 'delete',
                          'tenant_id = T and R = ''ADMINISTRADOR'' and W', null);
    perform pg_temp.regla('sucursales', 'alta_personal', 'insert', null, 'tenant_id = T and ' || staff || ' and W');
    perform pg_temp.regla('sucursales', 'cambio_admin', 'update', 'tenant_id = T and R = ''ADMINISTRADOR'' and W',
                          'tenant_id = T and R = ''ADMINISTRADOR'' and W');
    perform pg_temp.regla('sucursales', 'baja_admin', 'delete', 'tenant_id = T and R = ''ADMINISTRADOR'' and W', null);
    perform pg_temp.regla('nominas_pago', 'alta_admin', 'insert', null, 'tenant_id = T and R = ''ADMINISTRADOR'' and W');

    -- Couriers and collectors change their company's orders (which orders and columns: 0400); they insert
    -- their own position fixes, weekly statistics and payment requests.
    perform pg_temp.regla('ordenes', 'cambio_repartidor', 'update', 'tenant_id = T and R = ''REPARTIDOR'' and W',
                          'tenant_id = T and R = ''REPARTIDOR'' and W');
    perform pg_temp.regla('ubicaciones_repartidores', 'alta_repartidor', 'insert', null,
                          'tenant_id = T and R = ''REPARTIDOR'' and W and repartidor_id = U');
    perform pg_temp.regla('estadisticas_repartidor', 'alta_repartidor', 'insert', null,
                          'tenant_id = T and R = ''REPARTIDOR'' and W and repartidor_id = U');
    perform pg_temp.regla('solicitudes_pago_repartidores', 'alta_repartidor', 'insert', null,
                          'tenant_id = T and R = ''REPARTIDOR'' and W and repartidor_id = U and estado = ''PENDIENTE'' '
                          'and dinero_enviado = false and aceptado_por is null and fecha_aceptacion is null');
    -- Administrators decide the requests.
    perform pg_temp.regla('solicitudes_pago_repartidores', 'cambio_admin', 'update',
                          'tenant_id = T and R = ''ADMINISTRADOR'' and W', 'tenant_id = T and R = ''ADMINISTRADOR'' and W');

    -- Companies: members read their own; administrators edit it (not its suspension, see 0007); creating and
    -- deleting companies is the platform administrator's.
    perform pg_temp.regla('tenants', 'lectura_empresa', 'select', 'id = T', null);
    perform pg_temp.regla('tenants', 'cambio_admin', 'update', 'id = T and R = ''ADMINISTRADOR'' and W',
                          'id = T and R = ''ADMINISTRADOR'' and W');

    -- Users: members read their company's users, everyone his own row, and a user still without a bound row
    -- the rows waiting for his confirmed address. Everyone edits his own profile (columns limited below);
    -- administrators edit and delete the couriers and employees of their company. No client inserts a row:
    -- accounts are bound by vincular_cuenta_usuario or the privileged key.
    perform pg_temp.regla('usuarios', 'lectura_empresa', 'select', 'tenant_id = T or auth_id = A', null);
    perform pg_temp.regla('usuarios', 'propia_por_email', 'select',
                          'auth_id is null and email is not null '
                          'and lower(email) = lower((select public.email_confirmado_actual()))', null);
    perform pg_temp.regla('usuarios', 'cambio_propio', 'update', 'auth_id = A and W', 'auth_id = A and W');
    perform pg_temp.regla('usuarios', 'cambio_admin', 'update', 'tenant_id = T and R = ''ADMINISTRADOR'' and W',
                          'tenant_id = T and R = ''ADMINISTRADOR'' and W');
    perform pg_temp.regla('usuarios', 'baja_admin', 'delete',
                          'tenant_id = T and R = ''ADMINISTRADOR'' and W and upper(rol) in (''EMPLEADO'', ''REPARTIDOR'')',
                          null);

    -- Notices and their collector twins: the company's, also those without tenant_id that name one of its
    -- couriers. Staff write them; a courier writes notices for himself and marks his own read.
    perform pg_temp.regla('notificaciones_repartidores', 'lectura_empresa', 'select',
                          'tenant_id = T or (tenant_id is null and public.tenant_de_usuario(repartidor_id) = T)', null);
    perform pg_temp.regla('notificaciones_repartidores', 'alta_personal', 'insert', null,
                          'tenant_id = T and ' || staff || ' and W');
    perform pg_temp.regla('notificaciones_repartidores', 'cambio_personal', 'update',
                          '(tenant_id = T or (tenant_id is null and public.tenant_de_usuario(repartidor_id) = T)) and '
                          || staff || ' and W',
                          '(tenant_id = T or (tenant_id is null and public.tenant_de_usuario(repartidor_id) = T)) and '
                          || staff || ' and W');
    perform pg_temp.regla('notificaciones_repartidores', 'alta_repartidor', 'insert', null,
                          'tenant_id = T and R = ''REPARTIDOR'' and W and repartidor_id = U');
    perform pg_temp.regla('notificaciones_repartidores', 'cambio_repartidor', 'update',
                          'repartidor_id = U and R = ''REPARTIDOR'' and W', 'repartidor_id = U and R = ''REPARTIDOR'' and W');
    perform pg_temp.regla('notificaciones_recolectores', 'lectura_empresa', 'select',
                          'tenant_id = T or (tenant_id is null and public.tenant_de_usuario(recolector_id) = T)', null);
    perform pg_temp.regla('notificaciones_recolectores', 'alta_personal', 'insert', null,
                          'tenant_id = T and ' || staff || ' and W');
    perform pg_temp.regla('notificaciones_recolectores', 'cambio_personal', 'update',
                          '(tenant_id = T or (tenant_id is null and public.tenant_de_usuario(recolector_id) = T)) and '
                          || staff || ' and W',
                          '(tenant_id = T or (tenant_id is null and public.tenant_de_usuario(recolector_id) = T)) and '
                          || staff || ' and W');
    perform pg_temp.regla('notificaciones_recolectores', 'alta_repartidor', 'insert', null,
                          'tenant_id = T and R = ''REPARTIDOR'' and W and recolector_id = U');
    perform pg_temp.regla('notificaciones_recolectores', 'cambio_repartidor', 'update',
                          'recolector_id = U and R = ''REPARTIDOR'' and W', 'recolector_id = U and R = ''REPARTIDOR'' and W');

    -- Chat messages belong to their conversation's company. Each author writes under his own id; a courier
    -- writes only into his own conversations. Messages change only in their read mark (trigger below).
    perform pg_temp.regla('mensajes_soporte', 'lectura_empresa', 'select',
                          'exists (select 1 from public.conversaciones_soporte c '
                          'where c.id = conversacion_id and c.tenant_id = T)', null);
    perform pg_temp.regla('mensajes_soporte', 'alta_personal', 'insert', null,
                          'exists (select 1 from public.conversaciones_soporte c where c.id = conversacion_id '
                          'and c.tenant_id = T) and (tenant_id is null or tenant_id = T) and remitente_auth_id = A and '
                          || staff || ' and W');
    perform pg_temp.regla('mensajes_soporte', 'alta_repartidor', 'insert', null,
                          'exists (select 1 from public.conversaciones_soporte c where c.id = conversacion_id '
                          'and c.tenant_id = T and c.repartidor_auth_id = A) and (tenant_id is null or tenant_id = T) '
                          'and remitente_auth_id = A and R = ''REPARTIDOR'' and W');
    perform pg_temp.regla('mensajes_soporte', 'marca_personal', 'update',
                          'exists (select 1 from public.conversaciones_soporte c where c.id = conversacion_id '
                          'and c.tenant_id = T) and ' || staff || ' and W', null);
    perform pg_temp.regla('mensajes_soporte', 'marca_repartidor', 'update',
                          'exists (select 1 from public.conversaciones_soporte c where c.id = conversacion_id '
                          'and c.tenant_id = T and c.repartidor_auth_id = A) and R = ''REPARTIDOR'' and W', null);
    perform pg_temp.regla('mensajes_soporte', 'baja_personal', 'delete',
                          'exists (select 1 from public.conversaciones_soporte c where c.id = conversacion_id '
                          'and c.tenant_id = T) and ' || staff || ' and W', null);

    -- Support tickets: a company's administrator opens them and writes in them; the desk (the platform
    -- administrator) answers and decides them.
    perform pg_temp.regla('soporte_tickets', 'alta_admin', 'insert', null,
                          'tenant_id = T and R = ''ADMINISTRADOR'' and W and created_by = A');
    perform pg_temp.regla('soporte_mensajes', 'lectura_empresa', 'select',
                          'exists (select 1 from public.soporte_tickets k where k.id = ticket_id and k.tenant_id = T)',
                          null);
    perform pg_temp.regla('soporte_mensajes', 'alta_admin', 'insert', null,
                          'exists (select 1 from public.soporte_tickets k where k.id = ticket_id and k.tenant_id = T) '
                          'and sender_id = A and sender_type = ''empresa'' and R = ''ADMINISTRADOR'' and W');

    -- Reference lists: read by every signed-in user, written only with the privileged key.
    foreach t in array array['paises', 'provincias', 'municipios']
    loop
        execute format('alter table public.%I enable row level security', t);
        perform pg_temp.regla(t, 'lectura', 'select', 'true', null);
    end loop;

    -- The company names of the suspended-courier page: read only, filled outside the client.
    perform pg_temp.regla('empresas', 'lectura_empresa', 'select', 'tenant_id = T or SA', null);
end
$$;

create or replace trigger notificaciones_repartidores_columnas before update on public.notificaciones_repartidores
    for each row execute function public.limitar_columnas('REPARTIDOR', 'leida');
create or replace trigger notificaciones_recolectores_columnas before update on public.notificaciones_recolectores
    for each row execute function public.limitar_columnas('REPARTIDOR', 'leida');
create or replace trigger mensajes_soporte_columnas before update on public.mensajes_soporte
    for each row execute function public.limitar_columnas('*', 'leido');

-- Users: the row's identity (id, authentication account, creator) never changes by a client; the company only
-- by the platform administrator; roles, suspension and the master flag only by an administrator (never to or
-- from the platform administrator's role); a user editing his own row changes only his profile.
create or replace function public.usuarios_proteger_permisos() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
declare
    caller text;
begin
    if current_user not in ('anon', 'authenticated') then
        return new;
    end if;
    caller := coalesce(public.rol_actual(), '');
    if tg_op = 'INSERT' then
        raise exception 'permission denied: users are created through vincular_cuenta_usuario'
            using errcode = '42501';
    end if;
    if new.id is distinct from old.id or new.auth_id is distinct from old.auth_id
       or new.creado_por is distinct from old.creado_por then
        raise exception 'permission denied: the account of a user cannot be changed' using errcode = '42501';
    end if;
    if caller = 'SUPER_ADMIN' then
        return new;
    end if;
    if new.tenant_id is distinct from old.tenant_id then
        raise exception 'permission denied: a user cannot be moved to another company' using errcode = '42501';
    end if;
    if upper(coalesce(new.rol, '')) = 'SUPER_ADMIN' and upper(coalesce(old.rol, '')) <> 'SUPER_ADMIN' then
        raise exception 'permission denied: only the platform administrator may grant SUPER_ADMIN'
            using errcode = '42501';
    end if;
    if caller = 'ADMINISTRADOR' then
        if upper(coalesce(old.rol, '')) = 'SUPER_ADMIN' then
            raise exception 'permission denied: the platform administrator''s row is his own' using errcode = '42501';
        end if;
        return new;
    end if;
    if (to_jsonb(new) - array['nombre', 'telefono', 'direccion', 'foto_perfil', 'updated_at'])
       is distinct from (to_jsonb(old) - array['nombre', 'telefono', 'direccion', 'foto_perfil', 'updated_at']) then
        raise exception 'permission denied: only an administrator may change roles, suspension or the master flag'
            using errcode = '42501';
    end if;
    return new;
end
$$;

-- Dropped first: applied again, it meets the later shape of 1062 (which grants it again).
drop function if exists public.get_recaudacion_actual(uuid);
create or replace function public.get_recaudacion_actual(p_tenant_id uuid)
returns table (total_recaudado numeric, cantidad_ordenes integer)
language plpgsql stable set search_path = public, pg_catalog as $$
begin
    if coalesce(auth.jwt() ->> 'role', '') <> 'service_role' and not public.puede_acceder_tenant(p_tenant_id) then
        raise exception 'permission denied for tenant %', p_tenant_id using errcode = '42501';
    end if;
    return query
        select coalesce(sum(coalesce(o.monto_cobrar, 0)), 0)::numeric, count(*)::integer
        from public.ordenes o
        where o.tenant_id = p_tenant_id and o.pagado is true and o.pagada is not true;
end
$$;
grant execute on function public.get_recaudacion_actual(uuid) to authenticated, service_role;

-- Indexes on every tenant_id and on the columns the rules and the pages filter by.
create index if not exists notificaciones_recolectores_tenant_idx
    on public.notificaciones_recolectores (tenant_id, created_at desc);
create index if not exists ubicaciones_repartidores_tenant_idx
    on public.ubicaciones_repartidores (tenant_id, created_at desc);
create index if not exists estadisticas_repartidor_tenant_idx on public.estadisticas_repartidor (tenant_id);
create index if not exists estadisticas_repartidor_repartidor_idx
    on public.estadisticas_repartidor (repartidor_id, inicio_semana);
create index if not exists solicitudes_pago_repartidor_idx on public.solicitudes_pago_repartidores (repartidor_id);
create index if not exists nominas_pago_tenant_idx on public.nominas_pago (tenant_id, created_at desc);
create index if not exists conversaciones_soporte_tenant_idx on public.conversaciones_soporte (tenant_id);
create index if not exists conversaciones_soporte_repartidor_idx
    on public.conversaciones_soporte (repartidor_auth_id);
create index if not exists mensajes_soporte_tenant_idx on public.mensajes_soporte (tenant_id, created_at);
create index if not exists soporte_tickets_tenant_idx on public.soporte_tickets (tenant_id, created_at desc);
create index if not exists usuarios_tenant_rol_idx on public.usuarios (tenant_id, rol);
create index if not exists usuarios_email_idx on public.usuarios (lower(email));
create index if not exists ordenes_tenant_estado_idx on public.ordenes (tenant_id, estado);
create index if not exists ordenes_tenant_repartidor_idx on public.ordenes (tenant_id, repartidor_nombre);
create index if not exists emisores_tenant_telefono_idx on public.emisores (tenant_id, telefono);
create index if not exists destinatarios_tenant_telefono_idx on public.destinatarios (tenant_id, telefono);
