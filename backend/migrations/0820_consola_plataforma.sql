-- What the platform console needs of the backend: the companies' totals, read by the platform administrator
-- alone; the columns of a company that are his to change; the broadcast procedure checking its caller; the
-- platform administrators' own rows; and the accounts of a deleted company.

-- The totals of every company. The view ran with the reader's rights, so a company's staff read their own
-- company's totals; they are the platform administrator's (and the privileged key's) only. One grouped pass
-- over each table instead of a counting subquery per company and column, so a thousand companies with
-- hundreds of orders each are answered at once.
-- Its columns changed since; applied again, the function and its view are made anew (1020 does the same).
drop view if exists public.tenant_stats;
drop function if exists public.estadisticas_empresas();
create or replace function public.estadisticas_empresas()
returns table (id uuid, total_usuarios integer, total_ordenes integer, ordenes_activas integer,
               ordenes_entregadas integer, total_emisores integer, total_destinatarios integer,
               total_dinero_ordenes_mes numeric, total_dinero_remesas_mes numeric)
language plpgsql stable security definer set search_path = public, pg_catalog as $$
#variable_conflict use_column
begin
    if coalesce(auth.jwt() ->> 'role', '') <> 'service_role' and not public.es_super_admin() then
        raise exception 'not_admin: solo el administrador de la plataforma lee las estadísticas de las empresas'
            using errcode = '42501';
    end if;
    return query
    with o as (
        select x.tenant_id,
               count(*) as total,
               count(*) filter (where x.estado not in ('ENTREGADO', 'CANCELADA', 'RECOGIDO')) as activas,
               count(*) filter (where x.estado in ('ENTREGADO', 'RECOGIDO')) as entregadas,
               coalesce(sum(coalesce(x.precio_total_envio, 0))
                        filter (where x.estado <> 'CANCELADA' and x.created_at >= date_trunc('month', now())), 0)
                   as dinero,
               coalesce(sum(coalesce(x.cantidad_remesa, 0))
                        filter (where x.tiene_remesa and x.estado <> 'CANCELADA'
                                and x.created_at >= date_trunc('month', now())), 0) as remesas
        from public.ordenes x group by x.tenant_id),
    u as (select x.tenant_id, count(*) as n from public.usuarios x where x.tenant_id is not null group by x.tenant_id),
    e as (select x.tenant_id, count(*) as n from public.emisores x group by x.tenant_id),
    d as (select x.tenant_id, count(*) as n from public.destinatarios x group by x.tenant_id)
    select t.id,
           coalesce(u.n, 0)::integer, coalesce(o.total, 0)::integer, coalesce(o.activas, 0)::integer,
           coalesce(o.entregadas, 0)::integer, coalesce(e.n, 0)::integer, coalesce(d.n, 0)::integer,
           coalesce(o.dinero, 0)::numeric, coalesce(o.remesas, 0)::numeric
    from public.tenants t
    left join o on o.tenant_id = t.id
    left join u on u.tenant_id = t.id
    left join e on e.tenant_id = t.id
    left join d on d.tenant_id = t.id;
end
$$;
grant execute on function public.estadisticas_empresas() to authenticated, service_role;

create or replace view public.tenant_stats with (security_invoker = true) as
    select * from public.estadisticas_empresas();
revoke all on public.tenant_stats from anon;
revoke insert, update, delete on public.tenant_stats from authenticated, service_role;
grant select on public.tenant_stats to authenticated, service_role;

-- A company's administrator keeps its profile (the row rules let him update his company); its key, address
-- in the platform (slug), the platform's notes about it, its activation and its telephone line are the
-- platform administrator's.
create or replace function public.tenants_columnas_de_plataforma() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
begin
    if current_user not in ('anon', 'authenticated') or coalesce(public.rol_actual(), '') = 'SUPER_ADMIN' then
        return new;
    end if;
    if new.id is distinct from old.id or new.slug is distinct from old.slug or new.notas is distinct from old.notas
       or new.activo is distinct from old.activo or new.fecha_creacion is distinct from old.fecha_creacion
       or new.voip_numero_asignado is distinct from old.voip_numero_asignado
       or new.voip_configuracion is distinct from old.voip_configuracion then
        raise exception 'permission denied: slug, notas, activo and the telephone line of a company are the '
                        'platform administrator''s to change' using errcode = '42501';
    end if;
    return new;
end
$$;

drop trigger if exists tenants_columnas_de_plataforma on public.tenants;
create or replace trigger tenants_columnas_de_plataforma before update on public.tenants
    for each row execute function public.tenants_columnas_de_plataforma();

-- A deleted company takes its users' sign-in accounts with it (their usuarios rows go through the company
-- reference): an account without a row could still sign in, and its e-mail would stay taken for a new company.
create or replace function public.tenants_borrar_cuentas() returns trigger
language plpgsql security definer set search_path = public, pg_catalog as $$
begin
    delete from auth.users a
    using public.usuarios u
    where u.tenant_id = old.id and a.id = u.auth_id and upper(coalesce(u.rol, '')) <> 'SUPER_ADMIN';
    return old;
end
$$;
revoke execute on function public.tenants_borrar_cuentas() from public, anon, authenticated;

drop trigger if exists tenants_borrar_cuentas on public.tenants;
create or replace trigger tenants_borrar_cuentas before delete on public.tenants
    for each row execute function public.tenants_borrar_cuentas();

-- One broadcast notice for one recipient: the platform administrator's alone (the staff's insert rule would
-- have let a company's administrator broadcast in its name), for a courier of the company named or for the
-- company's staff (no courier named).
create or replace function public.insertar_notificacion_push(
    p_titulo text, p_mensaje text, p_tenant_id uuid, p_repartidor_id text, p_tipo text, p_tiene_adjunto boolean,
    p_tipo_adjunto text default null, p_url_adjunto text default null, p_archivo_url text default null,
    p_archivo_nombre text default null)
returns setof public.notificaciones_repartidores
language plpgsql volatile set search_path = public, pg_catalog as $$
begin
    if coalesce(auth.jwt() ->> 'role', '') <> 'service_role' and not public.es_super_admin() then
        raise exception 'not_admin: solo el administrador de la plataforma envía notificaciones push'
            using errcode = '42501';
    end if;
    if p_repartidor_id is null then
        if p_tenant_id is null or not exists (select 1 from public.tenants t where t.id = p_tenant_id) then
            raise exception 'a notice for a company''s staff names an existing company' using errcode = '22023';
        end if;
    elsif not exists (select 1 from public.usuarios u
                      where u.id::text = p_repartidor_id and upper(coalesce(u.rol, '')) = 'REPARTIDOR'
                        and u.tenant_id is not distinct from p_tenant_id) then
        raise exception 'the courier % is not a courier of the company named', p_repartidor_id
            using errcode = '22023';
    end if;
    if coalesce(p_tiene_adjunto, false) and coalesce(p_tipo_adjunto, '') not in ('url', 'archivo') then
        raise exception 'an attachment is "url" or "archivo"' using errcode = '22023';
    end if;
    return query
        insert into public.notificaciones_repartidores (titulo, mensaje, tenant_id, repartidor_id, tipo,
                                                        tiene_adjunto, tipo_adjunto, url_adjunto, archivo_url,
                                                        archivo_nombre, leida)
        values (p_titulo, p_mensaje, p_tenant_id, p_repartidor_id, p_tipo, coalesce(p_tiene_adjunto, false),
                p_tipo_adjunto, p_url_adjunto, p_archivo_url, p_archivo_nombre, false)
        returning *;
end
$$;

-- Platform administrators: no client deletes such a row, and none removes his own role. Only a platform
-- administrator changes that role at all (usuarios_proteger_permisos), so the last one left, who could only
-- demote himself, keeps it too.
create or replace function public.usuarios_plataforma_protegida() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
begin
    if current_user not in ('anon', 'authenticated') or upper(coalesce(old.rol, '')) <> 'SUPER_ADMIN' then
        return coalesce(new, old);
    end if;
    if tg_op = 'DELETE' then
        raise exception 'permission denied: a platform administrator''s row is not deleted' using errcode = '42501';
    end if;
    if upper(coalesce(new.rol, '')) <> 'SUPER_ADMIN' and old.auth_id = auth.uid() then
        raise exception 'permission denied: a platform administrator does not remove his own role'
            using errcode = '42501';
    end if;
    return new;
end
$$;

drop trigger if exists usuarios_plataforma_protegida on public.usuarios;
create or replace trigger usuarios_plataforma_protegida before update or delete on public.usuarios
    for each row execute function public.usuarios_plataforma_protegida();
