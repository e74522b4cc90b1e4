-- The addresses other clients load (a company's logo, a chat photo) count as the company's own stored object only
-- at this backend's own address. Any host passed before, over plain http too, with the path of an existing object
-- ("http://evil.test/storage/v1/object/public/empresas/<company>/logos/<file>"). Secure (https) addresses pass as
-- they did.

-- Where this backend serves its files: scheme, host and port in lower case, no path ("https://<ref>.supabase.co",
-- "http://127.0.0.1:54321"). Written when the backend is deployed (the local gateway writes its own at every
-- start); with no row only https addresses pass. No client reads or writes it.
create table if not exists public.origenes_propios (
    origen text primary key
        check (origen = lower(origen)
               and origen ~ '^https?://([a-z0-9]([a-z0-9.-]*[a-z0-9])?|\[[0-9a-f:.]+\])(:[0-9]{1,5})?$')
);
alter table public.origenes_propios enable row level security;
revoke all on public.origenes_propios from public, anon, authenticated;
drop trigger if exists local_backend_publish on public.origenes_propios;

-- Whether `direccion` is the public address, at one of the backend's own origins, of an existing object of
-- `bucket` whose name starts with `prefijo`.
create or replace function public.es_objeto_propio(direccion text, bucket text, prefijo text) returns boolean
language sql stable security definer set search_path = public, pg_catalog as $$
    select coalesce((
        select exists (select 1 from public.origenes_propios p where p.origen = lower(m[1]))
           and exists (select 1 from storage.objects o
                       where o.bucket_id = bucket and o.name = m[2] and starts_with(o.name, prefijo))
        from regexp_match(direccion, '^(https?://[a-z0-9.:\[\]-]+)/storage/v1/object/public/' || bucket
                                     || '/([A-Za-z0-9._/-]+)$', 'i') m
        where m is not null and m[2] !~ '(^|/)\.\.?(/|$)'), false)
$$;
revoke execute on function public.es_objeto_propio(text, text, text) from public, anon;
grant execute on function public.es_objeto_propio(text, text, text) to authenticated, service_role;
