-- A staff save writes the columns its user changed, and only while each of them still holds what the page read.
-- The edit page used to write every column it showed, by id alone: a courier's delivery, a collector's pickup or
-- another administrator's courier and price made while it was open were written back to what it had read. The
-- check and the write are one step here: the row is locked, each expected column is compared with what it holds
-- through the column's own type (a date written "2026-03-05T10:00:00" is the stored 2026-03-05 10:00:00), and
-- either the new values are written or nothing is and the answer names the columns that moved on, with the row
-- as it now stands. It runs with the caller's rights, so row security and the triggers of `ordenes` judge the
-- write exactly as they judge a plain update; a row the caller may not change is no row.

-- The check of both guarded writes of an order (the update below, 1091's delete): a column `ordenes` lacks, expected
-- or to be written, is a plain update's answer (42703, which a client falls back on); the company's row is locked
-- and each expected value read through its column's type. `fila` is the locked row, null when the caller may change
-- no such row; `movidas` the expected columns that moved on, by name. With the caller's rights, as its callers.
create or replace function public.ordenes_columnas_movidas(p_orden_id uuid, p_tenant_id uuid, p_esperado jsonb,
                                                           p_valores jsonb, out fila public.ordenes,
                                                           out movidas jsonb)
language plpgsql volatile security invoker set search_path = public, pg_catalog as $$
declare
    supuesta public.ordenes;
    desconocida text;
begin
    select k into desconocida
      from (select jsonb_object_keys(p_esperado) union select jsonb_object_keys(p_valores)) c(k)
     where not exists (select 1 from pg_attribute a
                        where a.attrelid = 'public.ordenes'::regclass and a.attname = c.k
                          and a.attnum > 0 and not a.attisdropped)
     limit 1;
    if desconocida is not null then
        raise exception 'column ordenes.% does not exist', desconocida using errcode = '42703';
    end if;

    movidas := '[]'::jsonb;
    select o.* into fila from public.ordenes o
     where o.id = p_orden_id and o.tenant_id = p_tenant_id
       for update;
    if not found then
        fila := null;
        return;
    end if;

    -- The row as the caller believes it stands: each expected value read through its column's type.
    supuesta := jsonb_populate_record(fila, p_esperado);
    select coalesce(jsonb_agg(k order by k), '[]'::jsonb) into movidas
      from jsonb_object_keys(p_esperado) k
     where to_jsonb(supuesta) -> k is distinct from to_jsonb(fila) -> k;
end
$$;

revoke execute on function public.ordenes_columnas_movidas(uuid, uuid, jsonb, jsonb) from public, anon;
grant execute on function public.ordenes_columnas_movidas(uuid, uuid, jsonb, jsonb) to authenticated, service_role;

-- p_esperado: column -> value the row must still hold; p_valores: column -> new value. Answers
-- {"escrita": bool, "fila": row or null, "movidas": [columns]}: "fila" is null when no such row may be changed.
create or replace function public.actualizar_orden_sin_pisar(p_orden_id uuid, p_tenant_id uuid, p_esperado jsonb,
                                                              p_valores jsonb) returns jsonb
language plpgsql volatile security invoker set search_path = public, pg_catalog as $$
declare
    esperado constant jsonb := coalesce(p_esperado, '{}'::jsonb);
    valores constant jsonb := coalesce(p_valores, '{}'::jsonb);
    actual public.ordenes;
    escrita public.ordenes;
    comprobada record;
    movidas jsonb;
    asignaciones text;
begin
    if jsonb_typeof(esperado) <> 'object' or jsonb_typeof(valores) <> 'object' then
        raise exception 'the expected and the new values are objects of columns' using errcode = '22023';
    end if;
    comprobada := public.ordenes_columnas_movidas(p_orden_id, p_tenant_id, esperado, valores);
    actual := comprobada.fila;
    movidas := comprobada.movidas;
    if actual.id is null then
        return jsonb_build_object('escrita', false, 'fila', null, 'movidas', '[]'::jsonb);
    end if;
    if jsonb_array_length(movidas) > 0 then
        return jsonb_build_object('escrita', false, 'fila', to_jsonb(actual), 'movidas', movidas);
    end if;
    if valores = '{}'::jsonb then
        return jsonb_build_object('escrita', true, 'fila', to_jsonb(actual), 'movidas', '[]'::jsonb);
    end if;

    select string_agg(format('%I = _v.%I', k, k), ', ') into asignaciones from jsonb_object_keys(valores) k;
    execute format('update public.ordenes o set %s from jsonb_populate_record(null::public.ordenes, $1) _v '
                   'where o.id = $2 returning o.*', asignaciones)
       into escrita using valores, actual.id;
    if escrita.id is null then
        return jsonb_build_object('escrita', false, 'fila', null, 'movidas', '[]'::jsonb);
    end if;
    return jsonb_build_object('escrita', true, 'fila', to_jsonb(escrita), 'movidas', '[]'::jsonb);
end
$$;

revoke execute on function public.actualizar_orden_sin_pisar(uuid, uuid, jsonb, jsonb) from public, anon;
grant execute on function public.actualizar_orden_sin_pisar(uuid, uuid, jsonb, jsonb) to authenticated, service_role;
