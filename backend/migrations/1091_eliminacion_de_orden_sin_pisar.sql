-- A staff delete of an order removes it only while it still holds what the table read. The orders table deleted by
-- id alone: an order a courier delivered (or a collector collected, or another user cancelled) after the table's last
-- load was deleted with its delivery and proof. The check and the delete are one step, as in 1090: the row is
-- locked, each expected column is compared with what it holds through the column's own type, and either the row is
-- deleted or nothing is and the answer names the columns that moved on, with the row as it now stands. It runs with
-- the caller's rights, so row security and the triggers of `ordenes` judge the delete as they judge a plain one (a
-- courier, who may change orders but delete none, deletes nothing); a row the caller may not delete is no row.
--
-- p_esperado: column -> value the row must still hold. Answers {"eliminada": bool, "fila": row or null,
-- "movidas": [columns]}: "fila" is the row as deleted or as it now stands, null when the caller may delete no such
-- row.
create or replace function public.eliminar_orden_sin_pisar(p_orden_id uuid, p_tenant_id uuid, p_esperado jsonb)
returns jsonb
language plpgsql volatile security invoker set search_path = public, pg_catalog as $$
declare
    esperado constant jsonb := coalesce(p_esperado, '{}'::jsonb);
    actual public.ordenes;
    supuesta public.ordenes;
    borrada public.ordenes;
    desconocida text;
    movidas jsonb;
begin
    if jsonb_typeof(esperado) <> 'object' then
        raise exception 'the expected values are an object of columns' using errcode = '22023';
    end if;
    select k into desconocida
      from jsonb_object_keys(esperado) k
     where not exists (select 1 from pg_attribute a
                        where a.attrelid = 'public.ordenes'::regclass and a.attname = k
                          and a.attnum > 0 and not a.attisdropped)
     limit 1;
    if desconocida is not null then
        raise exception 'column ordenes.% does not exist', desconocida using errcode = '42703';
    end if;

    select o.* into actual from public.ordenes o
     where o.id = p_orden_id and o.tenant_id = p_tenant_id
       for update;
    if not found then
        return jsonb_build_object('eliminada', false, 'fila', null, 'movidas', '[]'::jsonb);
    end if;

    supuesta := jsonb_populate_record(actual, esperado);
    select coalesce(jsonb_agg(k order by k), '[]'::jsonb) into movidas
      from jsonb_object_keys(esperado) k
     where to_jsonb(supuesta) -> k is distinct from to_jsonb(actual) -> k;
    if jsonb_array_length(movidas) > 0 then
        return jsonb_build_object('eliminada', false, 'fila', to_jsonb(actual), 'movidas', movidas);
    end if;

    delete from public.ordenes o where o.id = actual.id returning o.* into borrada;
    if borrada.id is null then
        return jsonb_build_object('eliminada', false, 'fila', null, 'movidas', '[]'::jsonb);
    end if;
    return jsonb_build_object('eliminada', true, 'fila', to_jsonb(borrada), 'movidas', '[]'::jsonb);
end
$$;

revoke execute on function public.eliminar_orden_sin_pisar(uuid, uuid, jsonb) from public, anon;
grant execute on function public.eliminar_orden_sin_pisar(uuid, uuid, jsonb) to authenticated, service_role;
