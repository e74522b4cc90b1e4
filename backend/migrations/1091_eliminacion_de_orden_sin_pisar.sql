-- A staff delete of an order removes it only while it still holds what the table read. The orders table deleted by
-- id alone: an order a courier delivered (or a collector collected, or another user cancelled) after the table's last
-- load was deleted with its delivery and proof. The check and the delete are one step, with 1090's check: the row is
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
    borrada public.ordenes;
    comprobada record;
    movidas jsonb;
begin
    if jsonb_typeof(esperado) <> 'object' then
        raise exception 'the expected values are an object of columns' using errcode = '22023';
    end if;
    comprobada := public.ordenes_columnas_movidas(p_orden_id, p_tenant_id, esperado, '{}'::jsonb);
    actual := comprobada.fila;
    movidas := comprobada.movidas;
    if actual.id is null then
        return jsonb_build_object('eliminada', false, 'fila', null, 'movidas', '[]'::jsonb);
    end if;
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
