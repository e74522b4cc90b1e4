-- One unread assignment notice per person and order. The office writes "nueva_orden" and the courier's phone
-- "ORDEN_NUEVA" for the same event (an order now names him); each looked for an unread one first, and two writers
-- at once both found none, so his "Órdenes" tab listed the order twice. The indexes are where the writers meet:
-- a second unread notice of the order is refused (unique_violation), which every writer takes as "already told".
-- A read notice leaves the index, so a later reassignment tells him again. The collectors' twin table the same.
--
-- Copies stored before this: the oldest unread notice of each person and order stays unread, the later copies
-- are marked read (kept, out of the tab and the counters), so the indexes can be built.

do $$
declare
    t text;
    persona text;
begin
    foreach t in array array['notificaciones_repartidores', 'notificaciones_recolectores']
    loop
        persona := case when t = 'notificaciones_recolectores' then 'recolector_id' else 'repartidor_id' end;
        execute format(
            'update public.%1$I n set leida = true '
            'where n.tipo in (''nueva_orden'', ''ORDEN_NUEVA'') and not n.leida and n.%2$I is not null '
            '  and n.orden_id is not null '
            '  and exists (select 1 from public.%1$I o '
            '              where o.%2$I = n.%2$I and o.orden_id = n.orden_id '
            '                and o.tipo in (''nueva_orden'', ''ORDEN_NUEVA'') and not o.leida '
            '                and (o.created_at, o.id) < (n.created_at, n.id))',
            t, persona);
        execute format(
            'create unique index if not exists %1$I on public.%2$I (%3$I, orden_id) '
            'where tipo in (''nueva_orden'', ''ORDEN_NUEVA'') and not leida',
            t || '_orden_sin_leer', t, persona);
    end loop;
end
$$;
