-- Realtime delivers the changes of the tables in the supabase_realtime publication: every table of public but
-- the order counters. A table created by a later migration that pages listen to is added there in that
-- migration (`alter publication supabase_realtime add table public.<name>`).
do $$
declare
    t regclass;
begin
    for t in select c.oid::regclass from pg_class c join pg_namespace n on n.oid = c.relnamespace
             where n.nspname = 'public' and c.relkind in ('r', 'p') and c.relname <> 'ordenes_contadores'
               and not exists (select 1 from pg_publication_tables p
                               where p.pubname = 'supabase_realtime' and p.schemaname = 'public'
                                 and p.tablename = c.relname)
    loop
        execute format('alter publication supabase_realtime add table %s', t);
    end loop;
end
$$;
