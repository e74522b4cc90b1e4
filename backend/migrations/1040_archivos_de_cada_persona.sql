-- Who may change a stored file: the person it belongs to, not every member of its company. Any courier or
-- collector listed "firmas/<company>/", uploaded over another courier's signature with x-upsert (the office then
-- saw another picture as the proof) or deleted it, the same with a delivery photo; and any member replaced or
-- deleted the administrator's and his colleagues' profile pictures.
--
-- Names the program gives (lower-case keys; "<company>" is the first folder):
--   fotos-perfil  "<company>/entrega_<order>_<ms>_<random>.jpg"      a delivery photo
--                 "<company>/<user>_<ms>.jpg"                         a profile picture (its owner's page, the
--                 "<company>/repartidor_<user>_<ms>.jpg"              employee page; the courier page of the office)
--                 "<company>/chat/<conversation>/chat_<ms>_<author>.jpg" (0922, unchanged)
--   firmas, firmas-entrega  "<company>/firma_<order>_<ms>_<random>.png"  a signature (online; from the queue)
--   empresas, adjuntos-notificaciones                                  as before (0922)
-- <user> is the `usuarios.id`, <order> the `ordenes.id`; names stored before the random part was added
-- ("entrega_<order>_<ms>.jpg") read the same.
--
-- A proof (delivery photo, signature) is stored by the courier the order names (a master courier any order of his
-- company, the couriers' own rule for the delivery columns, 0601) or by the company's administrators and
-- employees; once stored, only the staff replace or delete it. The phone's queue replays a proof under a new name
-- at every attempt, so a retry after an upload that went through is another new object, never a replacement.
-- A profile picture is stored, replaced and deleted by its owner, and by the company's administrators for the
-- couriers, collectors and employees, whose pages they hold. Any other name in those buckets is the platform
-- administrator's alone.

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

-- Storing a new object asks whether the caller may make it; replacing (an upload with x-upsert) and deleting one
-- whether he may change it.
drop policy if exists alta_empresa on storage.objects;
drop policy if exists cambio_empresa on storage.objects;
drop policy if exists baja_empresa on storage.objects;
drop function if exists public.puede_escribir_objeto(text, text);

create policy alta_empresa on storage.objects for insert to authenticated
    with check (public.puede_escribir_objeto(bucket_id, name, false));
create policy cambio_empresa on storage.objects for update to authenticated
    using (public.puede_escribir_objeto(bucket_id, name, true))
    with check (public.puede_escribir_objeto(bucket_id, name, true));
create policy baja_empresa on storage.objects for delete to authenticated
    using (public.puede_escribir_objeto(bucket_id, name, true));
