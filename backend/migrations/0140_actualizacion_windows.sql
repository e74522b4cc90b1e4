-- The desktop form's update feed. The check runs before anyone signs in, so the anonymous client may read the four
-- update fields of the first shipping settings row through this function, and nothing else of the settings. The
-- first row is the oldest one that carries both a version and a build, so a company saving its own settings
-- never hides or replaces the feed. Answers null when no row has one.
create or replace function public.get_actualizacion_windows() returns json
language sql stable security definer set search_path = public, pg_catalog as $$
    select json_build_object('actualizacion_windows_version', c.actualizacion_windows_version,
                             'actualizacion_windows_build', c.actualizacion_windows_build,
                             'actualizacion_windows_url', c.actualizacion_windows_url,
                             'actualizacion_windows_forzar', c.actualizacion_windows_forzar)
    from public.configuracion_envios c
    order by (c.actualizacion_windows_version is null or c.actualizacion_windows_build is null), c.created_at, c.id
    limit 1
$$;
revoke all on function public.get_actualizacion_windows() from public;
grant execute on function public.get_actualizacion_windows() to anon, authenticated, service_role;

-- Only the platform administrator (or the privileged key) sets the update fields: a company administrator who
-- saves his own settings row cannot announce an installer to every desktop.
create or replace function public.configuracion_envios_proteger_actualizacion() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
begin
    if current_user not in ('anon', 'authenticated') or public.es_super_admin() then
        return new;
    end if;
    if tg_op = 'INSERT' then
        if new.actualizacion_windows_version is null and new.actualizacion_windows_build is null
           and new.actualizacion_windows_url is null and new.actualizacion_windows_forzar is not true then
            return new;
        end if;
    elsif (new.actualizacion_windows_version, new.actualizacion_windows_build, new.actualizacion_windows_url,
           new.actualizacion_windows_forzar)
          is not distinct from
          (old.actualizacion_windows_version, old.actualizacion_windows_build, old.actualizacion_windows_url,
           old.actualizacion_windows_forzar) then
        return new;
    end if;
    raise exception 'Solo el administrador de la plataforma puede cambiar la actualización de escritorio'
        using errcode = '42501';
end
$$;

create or replace trigger proteger_actualizacion_windows
    before insert or update on public.configuracion_envios
    for each row execute function public.configuracion_envios_proteger_actualizacion();
