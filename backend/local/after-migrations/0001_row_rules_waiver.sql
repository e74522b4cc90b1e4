-- Rows that break a table's row rules, for tests: stored data may hold values a CHECK refuses today (rows written
-- before the rule, or by hand), and the client must read them. A row of local_backend.control of kind
-- "rules:<table>" lets the rows of that public table whose column `setting.column` holds `scope` (as text) be
-- written past its CHECK constraints while it exists:
--   setting: {"column": "id"}
-- Every CHECK of a public table is laid over once here, after the migrations, so a test only writes and removes
-- its control row: changing a rule for one write would lock the table against every other test that uses it.
-- The rule itself is evaluated first and unchanged; the control table is read only for a row it refuses, and a
-- refused row still fails with the rule's own name.

create or replace function local_backend.row_rules_waived(target regclass, fila jsonb) returns boolean
language sql stable security definer set search_path = pg_catalog, local_backend as $$
    select exists (select 1 from local_backend.control
                   where kind = 'rules:' || (select relname from pg_class where oid = target)
                     and fila ->> (setting ->> 'column') = scope)
$$;
-- Every writer meets the rules, whatever role it writes as (functions made after the migrations get no grant).
grant execute on function local_backend.row_rules_waived(regclass, jsonb) to public;

do $$
declare
    rule record;
begin
    for rule in
        select k.conname, k.conrelid::regclass as tabla, c.relname, pg_get_expr(k.conbin, k.conrelid) as expr,
               k.connoinherit
        from pg_constraint k
        join pg_class c on c.oid = k.conrelid
        join pg_namespace n on n.oid = c.relnamespace
        where k.contype = 'c' and k.conislocal and n.nspname = 'public'
    loop
        execute format('alter table %s drop constraint %I, add constraint %I check ((%s) or '
                       'local_backend.row_rules_waived(%L::regclass, to_jsonb(%I.*)))%s',
                       rule.tabla, rule.conname, rule.conname, rule.expr, rule.tabla::text, rule.relname,
                       case when rule.connoinherit then ' no inherit' else '' end);
    end loop;
end
$$;
