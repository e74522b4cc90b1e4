-- Read-only totals and the remote procedures.

-- Per-company totals; runs with the reader's rights, so each user counts only what he may read.
-- (A later migration replaces it: applied again, this one leaves what stands there.)
do $$
begin
    if to_regclass('public.tenant_stats') is null then
        create view public.tenant_stats with (security_invoker = true) as
        select t.id,
               (select count(*) from public.usuarios u where u.tenant_id = t.id)::integer as total_usuarios,
               (select count(*) from public.ordenes o where o.tenant_id = t.id)::integer as total_ordenes,
               (select count(*) from public.ordenes o
                 where o.tenant_id = t.id and o.estado not in ('ENTREGADO', 'CANCELADA', 'RECOGIDO'))::integer as ordenes_activas,
               (select count(*) from public.ordenes o
                 where o.tenant_id = t.id and o.estado in ('ENTREGADO', 'RECOGIDO'))::integer as ordenes_entregadas,
               (select count(*) from public.emisores e where e.tenant_id = t.id)::integer as total_emisores,
               (select count(*) from public.destinatarios d where d.tenant_id = t.id)::integer as total_destinatarios,
               (select coalesce(sum(coalesce(o.precio_total_envio, 0)), 0) from public.ordenes o
                 where o.tenant_id = t.id and o.estado <> 'CANCELADA'
                   and o.created_at >= date_trunc('month', now()))::numeric as total_dinero_ordenes_mes,
               (select coalesce(sum(coalesce(o.cantidad_remesa, 0)), 0) from public.ordenes o
                 where o.tenant_id = t.id and o.tiene_remesa and o.estado <> 'CANCELADA'
                   and o.created_at >= date_trunc('month', now()))::numeric as total_dinero_remesas_mes
        from public.tenants t;
    end if;
end
$$;

-- What the couriers have collected and not yet settled: the amounts of the company's paid orders that are not
-- part of an accepted courier payment. Dropped first: applied again, it meets the later shape of 1062.
drop function if exists public.get_recaudacion_actual(uuid);
create or replace function public.get_recaudacion_actual(p_tenant_id uuid)
returns table (total_recaudado numeric, cantidad_ordenes integer)
language plpgsql stable as $$
begin
    if not public.puede_acceder_tenant(p_tenant_id) and coalesce(auth.role(), '') <> 'service_role' then
        raise exception 'permission denied for tenant %', p_tenant_id using errcode = '42501';
    end if;
    return query
        select coalesce(sum(coalesce(o.monto_cobrar, 0)), 0)::numeric, count(*)::integer
        from public.ordenes o
        where o.tenant_id = p_tenant_id and o.pagado is true and o.pagada is not true;
end
$$;

-- Sets another user's password. Allowed to the platform administrator, and to a company's administrator for
-- users of his own company.
create or replace function public.change_user_password_simple(user_id text, new_password text) returns json
language plpgsql security definer set search_path = public, auth, pg_catalog as $$
declare
    target uuid;
    target_tenant uuid;
    caller_rol text;
    caller_tenant uuid;
begin
    begin
        target := user_id::uuid;
    exception when invalid_text_representation then
        return json_build_object('success', false, 'error', 'user_id no es válido');
    end;
    select upper(u.rol), u.tenant_id into caller_rol, caller_tenant from public.usuarios u where u.auth_id = auth.uid();
    select u.tenant_id into target_tenant from public.usuarios u where u.auth_id = target;
    if coalesce(auth.role(), '') <> 'service_role'
       and not (caller_rol = 'SUPER_ADMIN'
                or (caller_rol = 'ADMINISTRADOR' and caller_tenant is not null and caller_tenant = target_tenant)) then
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

-- One broadcast notice for one recipient.
create or replace function public.insertar_notificacion_push(
    p_titulo text, p_mensaje text, p_tenant_id uuid, p_repartidor_id text, p_tipo text, p_tiene_adjunto boolean,
    p_tipo_adjunto text default null, p_url_adjunto text default null, p_archivo_url text default null,
    p_archivo_nombre text default null)
returns setof public.notificaciones_repartidores
language sql volatile as $$
    insert into public.notificaciones_repartidores (titulo, mensaje, tenant_id, repartidor_id, tipo, tiene_adjunto,
                                                    tipo_adjunto, url_adjunto, archivo_url, archivo_nombre, leida)
    values (p_titulo, p_mensaje, p_tenant_id, p_repartidor_id, p_tipo, p_tiene_adjunto, p_tipo_adjunto, p_url_adjunto,
            p_archivo_url, p_archivo_nombre, false)
    returning *
$$;

-- Every ticket the caller may read, newest first, with its company's name.
create or replace function public.get_all_soporte_tickets() returns json
language sql stable as $$
    select coalesce(json_agg(x order by x.created_at desc), '[]'::json)
    from (select t.*, (select json_build_object('nombre', te.nombre, 'slug', te.slug)
                       from public.tenants te where te.id = t.tenant_id) as tenants
          from public.soporte_tickets t) x
$$;
