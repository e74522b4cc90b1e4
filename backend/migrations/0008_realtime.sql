-- Realtime delivers the changes of the tables in the supabase_realtime publication: every table of public that
-- the migrations before this one made, but the order counters. A table created by a later migration that pages
-- listen to is added there in that migration (`alter publication supabase_realtime add table public.<name>`).
-- The tables are named, not looked up: applied again over the later migrations, a lookup published every table
-- they had made since, also those no page listens to.
do $$
declare
    t text;
begin
    foreach t in array array['tenants', 'usuarios', 'configuracion_envios', 'sucursales', 'paises', 'provincias',
                             'municipios', 'emisores', 'destinatarios', 'ordenes', 'salidas_programadas',
                             'notificaciones_repartidores', 'notificaciones_recolectores',
                             'ubicaciones_repartidores', 'estadisticas_repartidor', 'solicitudes_pago_repartidores',
                             'nominas_pago', 'conversaciones_soporte', 'mensajes_soporte', 'soporte_tickets',
                             'soporte_mensajes']
    loop
        if to_regclass('public.' || t) is not null
           and not exists (select 1 from pg_publication_tables p
                           where p.pubname = 'supabase_realtime' and p.schemaname = 'public' and p.tablename = t) then
            execute format('alter publication supabase_realtime add table public.%I', t);
        end if;
    end loop;
end
$$;
