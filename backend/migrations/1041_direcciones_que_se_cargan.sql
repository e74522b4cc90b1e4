-- One rule for every address a client stores for other clients to load. 0922 and 1010 held a company's logo and a
-- chat photo to it; the same kind of column of other tables took anything: a courier stored his avatar
-- (`usuarios.foto_perfil`), or the delivery photo and signature of his own order, as "http://evil.test/track.png"
-- or "javascript:alert(1)", which the staff's pages load; an administrator stored a receipt code's address as
-- "javascript:…".
--
-- Two rules, each one helper:
--   a picture a page loads (`es_imagen_permitida`): an https address, or the public address, at one of the
--     backend's own origins (`origenes_propios`, exactly: scheme, host and port, never a prefix), of an existing
--     object of the row's own place in storage;
--   a link a page opens in the browser, or a code prints for a phone to open (`es_enlace_web`): an http or https
--     address.
-- The columns (backend/README.md lists them too):
--   pictures: tenants.logo_url, mensajes_soporte.foto_url, usuarios.foto_perfil, ordenes.foto_entrega,
--             ordenes.firma_url
--   links:    configuracion_envios.url_qr1_recibo, url_qr2_recibo, actualizacion_windows_url;
--             tenants.sitio_web (as the receipt completes it: "https://" in front of a text without a scheme);
--             notificaciones_repartidores and notificaciones_recolectores: url_adjunto, archivo_url
-- Empty (null, or only blanks) is no address and passes.
--
-- Checked by a trigger when a client (anon, authenticated) writes an address, in a new row or by an update that
-- changes that column, not by a check constraint: the picture rule reads storage and the backend's origins, which
-- a constraint may not, and rows stored before this rule (older data, the hosted project's) keep their values and
-- can still be saved with them, as 0941 does for the users' values. A NOT VALID constraint would refuse every
-- later update of such a row, whatever it changed. The backend's own functions and the privileged key check what
-- they store themselves.

-- A web address: http or https, a host of letters, digits, dots and hyphens, an optional port, and no blank,
-- control character, quote, angle bracket or backslash.
create or replace function public.es_enlace_web(direccion text) returns boolean
language sql immutable set search_path = pg_catalog as $$
    select coalesce(direccion ~* ('^https?://[a-z0-9]([a-z0-9.-]*[a-z0-9])?(:[0-9]{1,5})?'
                                  || '([/?#][^[:space:][:cntrl:]"''<>\\]*)?$'), false)
$$;
grant execute on function public.es_enlace_web(text) to authenticated, service_role;

create or replace function public.es_direccion_https(direccion text) returns boolean
language sql immutable set search_path = pg_catalog as $$
    select public.es_enlace_web(direccion) and direccion ~* '^https:'
$$;
grant execute on function public.es_direccion_https(text) to authenticated, service_role;

-- Whether `direccion` is the public address, at one of the backend's own origins, of an existing object of one of
-- `buckets` whose name starts with one of `prefijos`. The origin is compared whole: the address's scheme, host and
-- port up to the path, against each listed origin.
create or replace function public.es_objeto_propio(direccion text, buckets text[], prefijos text[]) returns boolean
language sql stable security definer set search_path = public, pg_catalog as $$
    select coalesce((
        select exists (select 1 from public.origenes_propios p where p.origen = lower(m[1]))
           and m[2] = any (buckets)
           and exists (select 1 from storage.objects o, unnest(prefijos) pre
                       where o.bucket_id = m[2] and o.name = m[3] and starts_with(o.name, pre))
        from regexp_match(direccion, '^(https?://[a-z0-9.:\[\]-]+)/storage/v1/object/public/([a-z0-9_-]+)'
                                     || '/([A-Za-z0-9._/-]+)$', 'i') m
        where m is not null and m[3] !~ '(^|/)\.\.?(/|$)'), false)
$$;
revoke execute on function public.es_objeto_propio(text, text[], text[]) from public, anon;
grant execute on function public.es_objeto_propio(text, text[], text[]) to authenticated, service_role;

create or replace function public.es_imagen_permitida(direccion text, buckets text[], prefijos text[])
returns boolean
language sql stable set search_path = public, pg_catalog as $$
    select coalesce(direccion, '') = '' or public.es_direccion_https(direccion)
        or public.es_objeto_propio(direccion, buckets, prefijos)
$$;
grant execute on function public.es_imagen_permitida(text, text[], text[]) to authenticated, service_role;

-- What a column holds, in the words its pages use: the refusal is a sentence the user reads.
create or replace function public.nombre_de_direccion(columna text) returns text
language sql immutable set search_path = pg_catalog as $$
    select case columna
        when 'logo_url' then 'El logo de la empresa'
        when 'sitio_web' then 'El sitio web de la empresa'
        when 'foto_url' then 'La foto del mensaje'
        when 'foto_perfil' then 'La foto de perfil'
        when 'foto_entrega' then 'La foto de entrega'
        when 'firma_url' then 'La firma'
        when 'url_qr1_recibo' then 'El enlace del primer código QR del recibo'
        when 'url_qr2_recibo' then 'El enlace del segundo código QR del recibo'
        when 'actualizacion_windows_url' then 'La dirección de la actualización'
        when 'url_adjunto' then 'El enlace del adjunto'
        when 'archivo_url' then 'El archivo adjunto'
        else 'La dirección'
    end
$$;
grant execute on function public.nombre_de_direccion(text) to authenticated, service_role;

-- Refuses (23514, a sentence naming what the column holds; the column itself in the detail) a changed address of
-- `fila` that breaks its rule. `antes` is the old row
-- (null for a new one); `imagen` picks the picture rule (with `buckets` and `prefijos`), else the link rule;
-- `completar` judges the link as the receipt builds it from a text without a scheme.
create or replace function public.exigir_direccion(fila jsonb, antes jsonb, columna text, imagen boolean,
                                                   buckets text[] default null, prefijos text[] default null,
                                                   completar boolean default false)
returns void
language plpgsql stable set search_path = public, pg_catalog as $$
declare
    valor text := fila ->> columna;
    enlace text := btrim(coalesce(fila ->> columna, ''), E' \t\n\r\f\v');
begin
    if antes is not null and valor is not distinct from antes ->> columna then
        return;
    end if;
    if imagen then
        if not public.es_imagen_permitida(valor, buckets, prefijos) then
            raise exception '% debe ser una dirección https o una imagen guardada de la empresa.',
                public.nombre_de_direccion(columna)
                using errcode = '23514', detail = 'columna: ' || columna;
        end if;
        return;
    end if;
    if completar and enlace <> '' and enlace !~ '^https?://' then
        enlace := 'https://' || enlace;
    end if;
    if enlace <> '' and not public.es_enlace_web(enlace) then
        raise exception '% debe ser una dirección web que empiece por http:// o https://.',
            public.nombre_de_direccion(columna)
            using errcode = '23514', detail = 'columna: ' || columna;
    end if;
end
$$;
revoke execute on function public.exigir_direccion(jsonb, jsonb, text, boolean, text[], text[], boolean)
    from public, anon;
grant execute on function public.exigir_direccion(jsonb, jsonb, text, boolean, text[], text[], boolean)
    to authenticated, service_role;

-- Every column of the rule, per table. The places a picture may come from are the ones its pages store it in.
create or replace function public.direcciones_seguras() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
declare
    fila jsonb := to_jsonb(new);
    antes jsonb := case when tg_op = 'UPDATE' then to_jsonb(old) end;
    empresa text;
begin
    if current_user not in ('anon', 'authenticated') then
        return new;
    end if;
    case tg_table_name
    when 'tenants' then
        perform public.exigir_direccion(fila, antes, 'logo_url', true, array['empresas'],
                                        array[(fila ->> 'id') || '/logos/']);
        perform public.exigir_direccion(fila, antes, 'sitio_web', false, completar => true);
    when 'mensajes_soporte' then
        empresa := coalesce(fila ->> 'tenant_id', (select c.tenant_id::text from public.conversaciones_soporte c
                                                   where c.id = (fila ->> 'conversacion_id')::uuid));
        perform public.exigir_direccion(fila, antes, 'foto_url', true, array['fotos-perfil'],
                                        array[empresa || '/chat']);
    when 'usuarios' then
        empresa := fila ->> 'tenant_id';
        perform public.exigir_direccion(fila, antes, 'foto_perfil', true, array['fotos-perfil'],
                                        array[empresa || '/' || (fila ->> 'id') || '_',
                                              empresa || '/repartidor_' || (fila ->> 'id') || '_']);
    when 'ordenes' then
        empresa := fila ->> 'tenant_id';
        perform public.exigir_direccion(fila, antes, 'foto_entrega', true, array['fotos-perfil'],
                                        array[empresa || '/entrega_' || (fila ->> 'id') || '_']);
        perform public.exigir_direccion(fila, antes, 'firma_url', true, array['firmas', 'firmas-entrega'],
                                        array[empresa || '/firma_' || (fila ->> 'id') || '_']);
    when 'configuracion_envios' then
        perform public.exigir_direccion(fila, antes, 'url_qr1_recibo', false);
        perform public.exigir_direccion(fila, antes, 'url_qr2_recibo', false);
        perform public.exigir_direccion(fila, antes, 'actualizacion_windows_url', false);
    when 'notificaciones_repartidores', 'notificaciones_recolectores' then
        perform public.exigir_direccion(fila, antes, 'url_adjunto', false);
        perform public.exigir_direccion(fila, antes, 'archivo_url', false);
    end case;
    return new;
end
$$;

-- The checks of 0922 go into the one trigger.
drop trigger if exists tenants_logo_seguro on public.tenants;
drop function if exists public.tenants_logo_seguro();
drop trigger if exists mensajes_soporte_foto_segura on public.mensajes_soporte;
drop function if exists public.mensajes_soporte_foto_segura();
drop function if exists public.es_objeto_propio(text, text, text);

do $$
declare
    tabla text;
begin
    foreach tabla in array array['tenants', 'mensajes_soporte', 'usuarios', 'ordenes', 'configuracion_envios',
                                 'notificaciones_repartidores', 'notificaciones_recolectores'] loop
        execute format('drop trigger if exists direcciones_seguras on public.%I', tabla);
        execute format('create trigger direcciones_seguras before insert or update on public.%I '
                       'for each row execute function public.direcciones_seguras()', tabla);
    end loop;
end
$$;
