-- The storage buckets of the product and who may reach their objects (storage.objects is the hosted service's).
insert into storage.buckets (id, name, public, file_size_limit) values
    ('fotos-perfil', 'fotos-perfil', true, 52428800),
    ('firmas', 'firmas', true, 52428800),
    ('firmas-entrega', 'firmas-entrega', true, 52428800),
    ('empresas', 'empresas', true, 52428800),
    ('adjuntos-notificaciones', 'adjuntos-notificaciones', true, 52428800)
on conflict (id) do nothing;

-- Signed-in users write and read the objects of the public buckets; anonymous callers only read.
drop policy if exists objects_public_read on storage.objects;
create policy objects_public_read on storage.objects for select
    using (exists (select 1 from storage.buckets b where b.id = bucket_id and b.public));
drop policy if exists objects_authenticated_write on storage.objects;
create policy objects_authenticated_write on storage.objects for all to authenticated
    using (exists (select 1 from storage.buckets b where b.id = bucket_id and b.public))
    with check (exists (select 1 from storage.buckets b where b.id = bucket_id and b.public));
