-- Binding an authentication account to a user row, and setting another user's password. A client never writes
-- usuarios.auth_id itself (0201): an administrator who could would bind anybody's account to his company and
-- then set its password.

-- Creates the usuarios row of an account that the caller has just made (with the e-mail sign-up, or the
-- privileged user creation) and whose password he therefore knows: proof that the account is his to bind.
-- `p_usuario` holds the row's other columns (nombre, rol, tenant_id, telefono, …). A company administrator
-- creates employees and couriers of his own company; the platform administrator creates administrators,
-- employees and couriers of any company. Answers the new row.
create or replace function public.vincular_cuenta_usuario(p_auth_id uuid, p_password text, p_usuario jsonb)
returns public.usuarios
language plpgsql volatile security definer set search_path = public, extensions, pg_catalog as $$
declare
    privileged boolean := coalesce(auth.jwt() ->> 'role', '') = 'service_role';
    caller_rol text := public.rol_actual();
    caller_tenant uuid := public.usuario_actual_tenant();
    cuenta auth.users;
    fila public.usuarios;
begin
    if not privileged and not (caller_rol = 'SUPER_ADMIN' or (caller_rol = 'ADMINISTRADOR' and public.puede_escribir()))
    then
        raise exception 'permission denied: only administrators create users' using errcode = '42501';
    end if;
    select * into cuenta from auth.users a where a.id = p_auth_id;
    if not found or cuenta.encrypted_password is null or p_password is null
       or cuenta.encrypted_password <> crypt(p_password, cuenta.encrypted_password) then
        raise exception 'permission denied: the account and password do not match' using errcode = '42501';
    end if;
    if exists (select 1 from public.usuarios u where u.auth_id = p_auth_id) then
        raise exception 'duplicate key value violates unique constraint "usuarios_auth_id_key"'
            using errcode = '23505', detail = format('Key (auth_id)=(%s) already exists.', p_auth_id);
    end if;
    fila := jsonb_populate_record(null::public.usuarios, coalesce(p_usuario, '{}'::jsonb));
    fila.id := gen_random_uuid();
    fila.auth_id := p_auth_id;
    fila.creado_por := auth.uid();
    fila.created_at := now();
    fila.rol := upper(fila.rol);
    if fila.email is not null and lower(trim(fila.email)) <> lower(cuenta.email) then
        raise exception 'the e-mail of the user is not the e-mail of the account' using errcode = '22023';
    end if;
    fila.email := coalesce(trim(fila.email), cuenta.email);
    if not privileged and caller_rol <> 'SUPER_ADMIN' then
        fila.tenant_id := coalesce(fila.tenant_id, caller_tenant);
        if fila.tenant_id is distinct from caller_tenant then
            raise exception 'permission denied: users are created in the administrator''s own company'
                using errcode = '42501';
        end if;
        if fila.rol is null or fila.rol not in ('EMPLEADO', 'REPARTIDOR') then
            raise exception 'permission denied: an administrator creates employees and couriers'
                using errcode = '42501';
        end if;
    elsif not privileged and (fila.rol is null or fila.rol not in ('ADMINISTRADOR', 'EMPLEADO', 'REPARTIDOR')
                              or fila.tenant_id is null) then
        raise exception 'permission denied: the platform administrator creates users of a company'
            using errcode = '42501';
    end if;
    insert into public.usuarios select fila.* returning * into fila;
    return fila;
end
$$;
grant execute on function public.vincular_cuenta_usuario(uuid, text, jsonb) to authenticated, service_role;

-- Sets another user's password: the platform administrator for anyone; a company administrator for the users
-- of his own company that he created himself.
create or replace function public.change_user_password_simple(user_id text, new_password text) returns json
language plpgsql security definer set search_path = public, extensions, pg_catalog as $$
declare
    target uuid;
    caller_rol text := public.rol_actual();
    permitido boolean;
begin
    begin
        target := user_id::uuid;
    exception when invalid_text_representation then
        return json_build_object('success', false, 'error', 'user_id no es válido');
    end;
    permitido := coalesce(auth.jwt() ->> 'role', '') = 'service_role' or caller_rol = 'SUPER_ADMIN'
        or (caller_rol = 'ADMINISTRADOR' and public.puede_escribir()
            and exists (select 1 from public.usuarios u
                        where u.auth_id = target and u.tenant_id = public.usuario_actual_tenant()
                          and u.creado_por = auth.uid() and upper(coalesce(u.rol, '')) <> 'SUPER_ADMIN'));
    if not permitido then
        raise exception 'not_admin: el usuario no puede cambiar contraseñas de otros' using errcode = '42501';
    end if;
    if new_password is null or length(new_password) < 6 then
        return json_build_object('success', false, 'error', 'La contraseña debe tener al menos 6 caracteres');
    end if;
    update auth.users set encrypted_password = crypt(new_password, gen_salt('bf', 6)), updated_at = now()
    where id = target;
    if not found then
        return json_build_object('success', false, 'error', 'Usuario no encontrado');
    end if;
    return json_build_object('success', true);
end
$$;
