-- The mass e-mail's pictures stay as they were sent. The page stores each picture under a new name in
-- "empresas/<company>/emails_masivos/" and the e-mails link to it there; any administrator or employee could
-- replace one (an upload with x-upsert) or delete it, changing or breaking every e-mail already delivered. They
-- are now stored by the company's staff and changed by nobody but the platform administrator (who may change any
-- object). The rest of puede_escribir_objeto is as in 1040.

create or replace function public.puede_escribir_objeto(bucket text, objeto text, reemplazar boolean)
returns boolean
language plpgsql stable security definer set search_path = public, pg_catalog as $$
declare
    uuid_re constant text := '[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}';
    carpetas text[] := storage.foldername(objeto);
    empresa uuid;
    rol text;
    partes text[];
    yo public.usuarios;
begin
    if public.es_super_admin() then
        return true;
    end if;
    if bucket = 'fotos-perfil' and public.es_foto_chat(objeto) then
        return public.puede_usar_foto_chat(objeto, true);
    end if;
    empresa := public.usuario_actual_tenant();
    if empresa is null or carpetas[1] is distinct from empresa::text or not public.puede_escribir() then
        return false;
    end if;
    rol := public.rol_actual();
    if bucket = 'empresas' then
        if carpetas[2] = 'emails_masivos' then
            return not reemplazar and rol in ('ADMINISTRADOR', 'EMPLEADO');
        end if;
        return rol = 'ADMINISTRADOR' or (rol = 'EMPLEADO' and carpetas[2] is distinct from 'logos');
    end if;
    if bucket = 'fotos-perfil' then
        partes := regexp_match(objeto, '^[^/]+/entrega_(' || uuid_re || ')_[0-9]+(_[0-9a-f]+)?\.jpg$');
    elsif bucket in ('firmas', 'firmas-entrega') then
        partes := regexp_match(objeto, '^[^/]+/firma_(' || uuid_re || ')_[0-9]+(_[0-9a-f]+)?\.png$');
    else
        return false;
    end if;
    if partes is not null then
        if rol in ('ADMINISTRADOR', 'EMPLEADO') then
            return true;
        end if;
        if reemplazar or rol is distinct from 'REPARTIDOR' then
            return false;
        end if;
        yo := public.repartidor_actual();
        return exists (select 1 from public.ordenes o
                       where o.id = partes[1]::uuid and o.tenant_id = empresa
                         and (coalesce(yo.repartidor_master, false)
                              or public.nombre_repartidor_igual(o.repartidor_nombre, yo.nombre)));
    end if;
    if bucket <> 'fotos-perfil' then
        return false;
    end if;
    partes := regexp_match(objeto, '^[^/]+/(repartidor_)?(' || uuid_re || ')_[0-9]+\.jpg$');
    if partes is null then
        return false;
    end if;
    if partes[2]::uuid = public.usuario_actual_id() then
        return true;
    end if;
    return rol = 'ADMINISTRADOR'
        and exists (select 1 from public.usuarios u
                    where u.id = partes[2]::uuid and u.tenant_id = empresa
                      and upper(u.rol) in ('REPARTIDOR', 'EMPLEADO'));
end
$$;
revoke execute on function public.puede_escribir_objeto(text, text, boolean) from public, anon;
grant execute on function public.puede_escribir_objeto(text, text, boolean) to authenticated, service_role;
