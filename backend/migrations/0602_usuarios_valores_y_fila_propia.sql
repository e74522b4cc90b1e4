-- The values a user row may hold, and what an administrator may change on his own row.
--
-- `rol` took any text: an administrator stored " SUPER_ADMIN" (a leading blank) on his own row, which the
-- checks against "SUPER_ADMIN" did not see. Roles are the four (compared in capitals, as every reader does);
-- the courier kind and the vehicle are theirs. Rows stored before keep what they hold; only new writes are
-- checked when an old row holds something else (it is then reported, and fixed by hand).
do $$
declare
    c record;
begin
    for c in select * from (values
        ('usuarios_rol_valido',
         'rol is null or upper(rol) in (''ADMINISTRADOR'', ''EMPLEADO'', ''REPARTIDOR'', ''SUPER_ADMIN'')'),
        ('usuarios_tipo_repartidor_valido',
         'tipo_repartidor is null or tipo_repartidor in ('''', ''REPARTIDOR'', ''RECOLECTOR'')'),
        ('usuarios_tipo_vehiculo_valido',
         'tipo_vehiculo is null or tipo_vehiculo in (''moto'', ''bicicleta'', ''van'', ''camion'', ''auto'')'))
        as x(nombre, regla)
    loop
        execute format('alter table public.usuarios drop constraint if exists %I', c.nombre);
        execute format('alter table public.usuarios add constraint %I check (%s) not valid', c.nombre, c.regla);
        begin
            execute format('alter table public.usuarios validate constraint %I', c.nombre);
        exception when check_violation then
            raise warning 'usuarios: some stored rows break %; they must be corrected by hand', c.nombre;
        end;
    end loop;
end
$$;

-- An administrator changed his own suspension, master flag and role: on his own row he edits his profile like
-- everyone else (nombre, telefono, direccion, foto_perfil, updated_at); roles, suspension and the master flag
-- are changed by another administrator of the company or the platform administrator.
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
    if caller = 'ADMINISTRADOR' and old.auth_id is distinct from auth.uid() then
        if upper(coalesce(old.rol, '')) = 'SUPER_ADMIN' then
            raise exception 'permission denied: the platform administrator''s row is his own' using errcode = '42501';
        end if;
        return new;
    end if;
    if (to_jsonb(new) - array['nombre', 'telefono', 'direccion', 'foto_perfil', 'updated_at'])
       is distinct from (to_jsonb(old) - array['nombre', 'telefono', 'direccion', 'foto_perfil', 'updated_at']) then
        raise exception 'permission denied: a user changes only his own profile; roles, suspension and the master '
                        'flag are changed by an administrator' using errcode = '42501';
    end if;
    return new;
end
$$;
