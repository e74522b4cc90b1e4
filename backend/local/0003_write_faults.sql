-- Writes that fail or wait on purpose, for tests: a row of local_backend.control of kind "write:<table>" makes
-- the writes of that public table's rows whose column `setting.column` holds `scope` (as text) fail or wait.
-- The trigger stands on every public table from the start, so a test only writes and removes its control row:
-- making a trigger of its own would lock the table against every other test that uses it.
--   setting: {"column": "tenant_id",             the column the rows are chosen by (the old row's on a delete)
--             "ops": ["INSERT", "UPDATE"],       the writes it applies to (all when absent)
--             "sleep_ms": 0,                     a wait before the write goes on or fails
--             "error": "text", "errcode": "23514",  the failure (none: the write goes on after the wait)
--             "show": "jit"}                     a server setting whose value ends the error's text

create or replace function local_backend.write_fault() returns trigger
language plpgsql security definer set search_path = pg_catalog, local_backend as $$
declare
    fault record;
    fila jsonb;
begin
    for fault in select scope, setting from local_backend.control where kind = 'write:' || tg_table_name loop
        if fila is null then
            fila := to_jsonb(case when tg_op = 'DELETE' then old else new end);
        end if;
        continue when fila ->> (fault.setting ->> 'column') is distinct from fault.scope;
        continue when fault.setting ? 'ops' and not (fault.setting -> 'ops') ? tg_op;
        if fault.setting ? 'sleep_ms' then
            perform pg_sleep((fault.setting ->> 'sleep_ms')::numeric / 1000);
        end if;
        if fault.setting ? 'error' then
            raise exception using
                message = (fault.setting ->> 'error') ||
                          coalesce(current_setting(fault.setting ->> 'show', true), ''),
                errcode = coalesce(fault.setting ->> 'errcode', 'P0001');
        end if;
    end loop;
    return case when tg_op = 'DELETE' then old else new end;
end
$$;

create or replace function local_backend.fault_table(target regclass) returns void
language plpgsql as $$
begin
    execute format('drop trigger if exists local_backend_write_fault on %s', target);
    execute format('create trigger local_backend_write_fault before insert or update or delete on %s '
                   'for each row execute function local_backend.write_fault()', target);
end
$$;

create or replace function local_backend.fault_new_tables() returns event_trigger
language plpgsql as $$
declare
    obj record;
begin
    for obj in select * from pg_event_trigger_ddl_commands()
               where command_tag = 'CREATE TABLE' and schema_name = 'public' and object_type = 'table'
    loop
        perform local_backend.fault_table(obj.objid::regclass);
    end loop;
end
$$;

drop event trigger if exists local_backend_fault_new_tables;
create event trigger local_backend_fault_new_tables on ddl_command_end
    when tag in ('CREATE TABLE')
    execute function local_backend.fault_new_tables();
