-- Pieces that only the local backend has: the record of auth mails and of the messages the mail and WhatsApp
-- stand-ins took, the switches tests use to make functions, services and channels misbehave, and the change log
-- that feeds realtime.

create schema if not exists local_backend;

-- Every auth mail (recover, sign-up confirmation, e-mail change) and every message the notice services' stand-ins
-- took, in arrival order.
create table if not exists local_backend.outbox (
    id bigserial primary key,
    channel text not null,          -- "auth:recover", "auth:signup", "mail:<kind>", "whatsapp:<kind>"
    tenant_id text,                 -- the company a message was for
    email text,                     -- the address of a mail
    auth_user_id uuid,              -- the caller's user, when the bearer token names one
    payload jsonb not null,
    created_at timestamptz not null default now()
);
create index if not exists outbox_tenant_idx on local_backend.outbox (tenant_id);

-- Behaviour switches, scoped so parallel tests do not see each other's: a function's answer per company
-- ("scope" = tenant id, or "*" for everyone), a channel's join per topic substring, sign-up confirmation per
-- e-mail domain.
create table if not exists local_backend.control (
    kind text not null,             -- "function:<name>", "outside:mail|whatsapp", "realtime:join", "auth:signup",
                                    -- "auth:admin_create"
    scope text not null,
    setting jsonb not null,         -- function: {"status":500,"delay_ms":0,"body":{...}}; join: {"mode":"withhold"|"error"}
                                    -- signup: {"autoconfirm":true|false}
    primary key (kind, scope)
);

-- Change log: one row per inserted, updated or deleted row of a public table. Rows are written when their
-- transaction commits (the trigger is deferred), one committing writer at a time, so ids follow commit order: a
-- reader that sees id n has already seen every change committed before it and can go on from the last id it
-- handled without skipping one. NOTIFY is only a wake-up, so rows of any size travel. The gateway's realtime
-- reader trims the log itself once every subscriber was served; nothing else deletes from it.
create table if not exists local_backend.changes (
    id bigserial primary key,
    schema_name text not null,
    table_name text not null,
    change_type text not null,      -- INSERT | UPDATE | DELETE
    record jsonb,
    old_record jsonb,
    commit_timestamp timestamptz not null default now()
);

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
    -- Equal payloads of one transaction fold into one notification.
    perform pg_notify('local_backend_changes', '');
    return null;
end
$$;

-- Attaches the change trigger to a table (idempotent).
create or replace function local_backend.publish_table(target regclass) returns void
language plpgsql as $$
begin
    execute format('drop trigger if exists local_backend_publish on %s', target);
    execute format('create constraint trigger local_backend_publish after insert or update or delete on %s '
                   'deferrable initially deferred for each row execute function local_backend.publish_change()',
                   target);
end
$$;

-- Every table created in public later is published too, so no migration can forget it.
create or replace function local_backend.publish_new_tables() returns event_trigger
language plpgsql as $$
declare
    obj record;
begin
    for obj in select * from pg_event_trigger_ddl_commands()
               where command_tag = 'CREATE TABLE' and schema_name = 'public' and object_type = 'table'
    loop
        perform local_backend.publish_table(obj.objid::regclass);
    end loop;
end
$$;

drop event trigger if exists local_backend_publish_new_tables;
create event trigger local_backend_publish_new_tables on ddl_command_end
    when tag in ('CREATE TABLE')
    execute function local_backend.publish_new_tables();
