-- Stored files by role and by kind, and the addresses other clients load.

-- Buckets take only the kinds of file the program uploads: photos (profile, delivery, chat: JPEG, and PNG), PNG
-- signatures, the company's pictures (logos, mass e-mail pictures) and the platform's broadcast attachments
-- (pictures and PDF; "empresas" holds them too when their own bucket is missing). A page made of HTML or script
-- (SVG included) is never stored under the backend's address.
update storage.buckets set allowed_mime_types = array['image/jpeg', 'image/png'] where id = 'fotos-perfil';
update storage.buckets set allowed_mime_types = array['image/png'] where id in ('firmas', 'firmas-entrega');
update storage.buckets set allowed_mime_types = array['image/jpeg', 'image/png', 'image/gif', 'image/webp', 'image/bmp',
                                                     'application/pdf']
    where id in ('empresas', 'adjuntos-notificaciones');

-- Chat photos: "<company>/chat/<conversation>/chat_<ms>_<author>.jpg"; those stored before conversations were
-- part of the name are "<company>/chat_<ms>_<author>.jpg".
create or replace function public.es_foto_chat(objeto text) returns boolean
language sql immutable set search_path = pg_catalog as $$
    select objeto ~ '^[^/]+/chat/' or objeto ~ '^[^/]+/chat_[^/]*$'
$$;
grant execute on function public.es_foto_chat(text) to authenticated, service_role;

-- A chat photo is read by the company's staff and by the courier of its conversation (and its author), and
-- written (stored, replaced, deleted) only by its author in a conversation where he may write: a suspended
-- courier of an active company still sends his photo to the chat his suspension page sends him to.
create or replace function public.puede_usar_foto_chat(objeto text, escribir boolean) returns boolean
language plpgsql stable security definer set search_path = public, pg_catalog as $$
declare
    uuid_re constant text := '[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}';
    partes text[] := regexp_match(objeto, '^(' || uuid_re || ')/chat/(' || uuid_re || ')/chat_[0-9]+_(' || uuid_re
                                          || ')\.jpg$');
    antigua text[] := regexp_match(objeto, '^(' || uuid_re || ')/chat_[0-9]+_(' || uuid_re || ')\.jpg$');
    empresa uuid;
    conversacion uuid;
    autor uuid;
    rol text := public.rol_actual();
    yo uuid := auth.uid();
begin
    if public.es_super_admin() then
        return true;
    end if;
    if partes is not null then
        empresa := partes[1]::uuid;
        conversacion := partes[2]::uuid;
        autor := partes[3]::uuid;
    elsif antigua is not null then
        empresa := antigua[1]::uuid;
        autor := antigua[2]::uuid;
    else
        return false;
    end if;
    if yo is null or empresa is distinct from public.usuario_actual_tenant() then
        return false;
    end if;
    if escribir then
        if autor <> yo or not public.puede_escribir_chat() then
            return false;
        end if;
        if conversacion is null then
            return rol in ('ADMINISTRADOR', 'EMPLEADO', 'REPARTIDOR');
        end if;
        return exists (select 1 from public.conversaciones_soporte c
                       where c.id = conversacion and c.tenant_id = empresa
                         and (rol in ('ADMINISTRADOR', 'EMPLEADO')
                              or (rol = 'REPARTIDOR' and c.repartidor_auth_id = yo)));
    end if;
    if rol in ('ADMINISTRADOR', 'EMPLEADO') or autor = yo then
        return true;
    end if;
    return rol = 'REPARTIDOR' and conversacion is not null
        and exists (select 1 from public.conversaciones_soporte c
                    where c.id = conversacion and c.tenant_id = empresa and c.repartidor_auth_id = yo);
end
$$;
revoke execute on function public.puede_usar_foto_chat(text, boolean) from public, anon;
grant execute on function public.puede_usar_foto_chat(text, boolean) to authenticated, service_role;

-- Who writes which place: chat photos as above; other photos every member; signatures couriers and collectors;
-- the company's logo folder ("<company>/logos/…") its administrators, the rest of the company's folder (mass
-- e-mail pictures) administrators and employees; the broadcast attachments and any other place the platform
-- administrator alone.
create or replace function public.puede_escribir_objeto(bucket text, objeto text) returns boolean
language sql stable set search_path = public, pg_catalog as $$
    select case
        when public.es_super_admin() then true
        when bucket = 'fotos-perfil' and public.es_foto_chat(objeto) then public.puede_usar_foto_chat(objeto, true)
        else coalesce((storage.foldername(objeto))[1] = public.usuario_actual_tenant()::text
                      and public.puede_escribir()
                      and public.rol_actual() = any (case
                          when bucket = 'fotos-perfil' then array['ADMINISTRADOR', 'EMPLEADO', 'REPARTIDOR']
                          when bucket in ('firmas', 'firmas-entrega') then array['REPARTIDOR']
                          when bucket = 'empresas' and (storage.foldername(objeto))[2] = 'logos'
                              then array['ADMINISTRADOR']
                          when bucket = 'empresas' then array['ADMINISTRADOR', 'EMPLEADO']
                          else array[]::text[] end), false)
    end
$$;

drop policy if exists lectura_empresa on storage.objects;
create policy lectura_empresa on storage.objects for select to authenticated
    using ((select public.es_super_admin())
           or case when bucket_id = 'fotos-perfil' and public.es_foto_chat(name)
                   then public.puede_usar_foto_chat(name, false)
                   else (storage.foldername(name))[1] = (select public.usuario_actual_tenant())::text end);

-- Addresses that other clients load (the company's logo on labels, receipts, the shell, the self-service form
-- and the console; a chat photo in both chat pages): a secure web address, or an object of the company's own
-- storage, whose public address carries the backend's own scheme.
create or replace function public.es_direccion_https(direccion text) returns boolean
language sql immutable set search_path = pg_catalog as $$
    select direccion ~* '^https://[a-z0-9]([a-z0-9.-]*[a-z0-9])?(:[0-9]{1,5})?([/?#][^[:space:][:cntrl:]"''<>\\]*)?$'
$$;
grant execute on function public.es_direccion_https(text) to authenticated, service_role;

-- Whether `direccion` is the public address of an existing object of `bucket` whose name starts with `prefijo`.
create or replace function public.es_objeto_propio(direccion text, bucket text, prefijo text) returns boolean
language sql stable security definer set search_path = public, pg_catalog as $$
    select coalesce((
        select exists (select 1 from storage.objects o
                       where o.bucket_id = bucket and o.name = m[1] and starts_with(o.name, prefijo))
        from regexp_match(direccion, '^https?://[a-z0-9.:\[\]-]+/storage/v1/object/public/' || bucket
                                     || '/([A-Za-z0-9._/-]+)$', 'i') m
        where m is not null and m[1] !~ '(^|/)\.\.?(/|$)'), false)
$$;
revoke execute on function public.es_objeto_propio(text, text, text) from public, anon;
grant execute on function public.es_objeto_propio(text, text, text) to authenticated, service_role;

-- Client writes only: the backend's own functions check what they store themselves.
create or replace function public.tenants_logo_seguro() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
begin
    if current_user not in ('anon', 'authenticated') or coalesce(new.logo_url, '') = ''
       or (tg_op = 'UPDATE' and new.logo_url is not distinct from old.logo_url) then
        return new;
    end if;
    if not public.es_direccion_https(new.logo_url)
       and not public.es_objeto_propio(new.logo_url, 'empresas', new.id::text || '/logos/') then
        raise exception 'logo_url debe ser una dirección https o un logo guardado de la empresa'
            using errcode = '23514';
    end if;
    return new;
end
$$;
drop trigger if exists tenants_logo_seguro on public.tenants;
create or replace trigger tenants_logo_seguro before insert or update on public.tenants
    for each row execute function public.tenants_logo_seguro();

create or replace function public.mensajes_soporte_foto_segura() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
declare
    empresa uuid := coalesce(new.tenant_id, (select c.tenant_id from public.conversaciones_soporte c
                                             where c.id = new.conversacion_id));
begin
    if current_user not in ('anon', 'authenticated') or new.foto_url is null
       or (tg_op = 'UPDATE' and new.foto_url is not distinct from old.foto_url) then
        return new;
    end if;
    if not public.es_direccion_https(new.foto_url)
       and not public.es_objeto_propio(new.foto_url, 'fotos-perfil', empresa::text || '/chat') then
        raise exception 'foto_url debe ser una dirección https o una foto guardada de la empresa'
            using errcode = '23514';
    end if;
    return new;
end
$$;
drop trigger if exists mensajes_soporte_foto_segura on public.mensajes_soporte;
create or replace trigger mensajes_soporte_foto_segura before insert or update on public.mensajes_soporte
    for each row execute function public.mensajes_soporte_foto_segura();
