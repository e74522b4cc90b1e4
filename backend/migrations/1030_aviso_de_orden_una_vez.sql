-- One unread assignment notice per person and order. The office writes "nueva_orden" and the courier's phone
-- "ORDEN_NUEVA" for the same event (an order now names him); each looked for an unread one first, and two writers
-- at once both found none, so his "Órdenes" tab listed the order twice. The indexes are where the writers meet:
-- a second unread notice of the order is refused (unique_violation), which every writer takes as "already told".
-- A read notice leaves the index, so a later reassignment tells him again.
--
-- Copies stored before this: the oldest unread notice of each person and order stays unread, the later copies
-- are marked read (kept, out of the tab and the counters), so the indexes can be built.

update public.notificaciones_repartidores n
set leida = true
where n.tipo in ('nueva_orden', 'ORDEN_NUEVA') and not n.leida and n.repartidor_id is not null
  and n.orden_id is not null
  and exists (select 1 from public.notificaciones_repartidores o
              where o.repartidor_id = n.repartidor_id and o.orden_id = n.orden_id
                and o.tipo in ('nueva_orden', 'ORDEN_NUEVA') and not o.leida
                and (o.created_at, o.id) < (n.created_at, n.id));

update public.notificaciones_recolectores n
set leida = true
where n.tipo in ('nueva_orden', 'ORDEN_NUEVA') and not n.leida and n.recolector_id is not null
  and n.orden_id is not null
  and exists (select 1 from public.notificaciones_recolectores o
              where o.recolector_id = n.recolector_id and o.orden_id = n.orden_id
                and o.tipo in ('nueva_orden', 'ORDEN_NUEVA') and not o.leida
                and (o.created_at, o.id) < (n.created_at, n.id));

create unique index notificaciones_repartidores_orden_sin_leer
    on public.notificaciones_repartidores (repartidor_id, orden_id)
    where tipo in ('nueva_orden', 'ORDEN_NUEVA') and not leida;

create unique index notificaciones_recolectores_orden_sin_leer
    on public.notificaciones_recolectores (recolector_id, orden_id)
    where tipo in ('nueva_orden', 'ORDEN_NUEVA') and not leida;
