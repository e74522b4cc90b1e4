-- Every table of public feeds realtime (tables created later are caught by the event trigger of 0002).
do $$
declare
    t regclass;
begin
    for t in select c.oid::regclass from pg_class c join pg_namespace n on n.oid = c.relnamespace
             where n.nspname = 'public' and c.relkind in ('r', 'p') and c.relname <> 'ordenes_contadores'
    loop
        perform local_backend.publish_table(t);
    end loop;
end
$$;
