-- Stored files belong to the company whose id is the first folder of their name: "<tenant_id>/…". Signed-in
-- users of that company list and read them; the roles that write a bucket upload, replace and delete there.
-- The public address of a file of a public bucket stays readable by anyone who knows it (the storage service
-- serves it without these rules), which delivery proofs, logos and photos rely on.

-- Who writes which bucket: every member the photos (profile, delivery and chat photos); couriers and
-- collectors the signatures; administrators and employees the company files (logos, mass e-mail pictures).
-- The broadcast attachments and any other place are the platform administrator's.
create or replace function public.puede_escribir_objeto(bucket text, objeto text) returns boolean
language sql stable set search_path = public, pg_catalog as $$
    select public.es_super_admin()
        or ((storage.foldername(objeto))[1] = public.usuario_actual_tenant()::text
            and public.puede_escribir()
            and public.rol_actual() = any (case bucket
                when 'fotos-perfil' then array['ADMINISTRADOR', 'EMPLEADO', 'REPARTIDOR']
                when 'firmas' then array['REPARTIDOR']
                when 'firmas-entrega' then array['REPARTIDOR']
                when 'empresas' then array['ADMINISTRADOR', 'EMPLEADO']
                else array[]::text[] end))
$$;
grant execute on function public.puede_escribir_objeto(text, text) to authenticated, service_role;

drop policy if exists objects_public_read on storage.objects;
drop policy if exists objects_authenticated_write on storage.objects;

drop policy if exists lectura_empresa on storage.objects;
create policy lectura_empresa on storage.objects for select to authenticated
    using ((storage.foldername(name))[1] = (select public.usuario_actual_tenant())::text
           or (select public.es_super_admin()));
drop policy if exists alta_empresa on storage.objects;
create policy alta_empresa on storage.objects for insert to authenticated
    with check (public.puede_escribir_objeto(bucket_id, name));
drop policy if exists cambio_empresa on storage.objects;
create policy cambio_empresa on storage.objects for update to authenticated
    using (public.puede_escribir_objeto(bucket_id, name)) with check (public.puede_escribir_objeto(bucket_id, name));
drop policy if exists baja_empresa on storage.objects;
create policy baja_empresa on storage.objects for delete to authenticated
    using (public.puede_escribir_objeto(bucket_id, name));
