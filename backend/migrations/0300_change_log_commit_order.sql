-- The change log in commit order. Rows are written when their transaction commits (the trigger is deferred),
-- one committing writer at a time, so ids follow commit order: a reader that sees id n has already seen every
-- change committed before it, and can go on from the last id it handled without ever skipping one. The
-- realtime reader trims the log itself once every subscriber was served; nothing else deletes from it.

create or replace function local_backend.publish_change() returns trigger
language plpgsql security definer set search_path = pg_catalog, local_backend as $$
begin
    -- Held until the commit is visible; the NOTIFY below serialises commits at that point anyway.
    perform pg_advisory_xact_lock(hashtext('local_backend.changes'));
    insert into local_backend.changes (schema_name, table_name, change_type, record, old_record, commit_timestamp)
    values (tg_table_schema, tg_table_name, tg_op,
            case when tg_op = 'DELETE' then null else to_jsonb(new) end,
            case when tg_op = 'INSERT' then null else to_jsonb(old) end,
            clock_timestamp());
    -- Only a wake-up: the reader takes everything after its last id. Equal payloads of one transaction fold.
    perform pg_notify('local_backend_changes', '');
    return null;
end
$$;

create or replace function local_backend.publish_table(target regclass) returns void
language plpgsql as $$
begin
    execute format('drop trigger if exists local_backend_publish on %s', target);
    execute format('create constraint trigger local_backend_publish after insert or update or delete on %s '
                   'deferrable initially deferred for each row execute function local_backend.publish_change()',
                   target);
end
$$;

do $$
declare
    t regclass;
begin
    for t in select distinct tgrelid::regclass from pg_trigger where tgname = 'local_backend_publish' loop
        perform local_backend.publish_table(t);
    end loop;
end
$$;
