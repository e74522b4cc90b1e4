-- The storage buckets of the product (who reaches their objects: 0203).
insert into storage.buckets (id, name, public, file_size_limit) values
    ('fotos-perfil', 'fotos-perfil', true, 52428800),
    ('firmas', 'firmas', true, 52428800),
    ('firmas-entrega', 'firmas-entrega', true, 52428800),
    ('empresas', 'empresas', true, 52428800),
    ('adjuntos-notificaciones', 'adjuntos-notificaciones', true, 52428800)
on conflict (id) do nothing;
