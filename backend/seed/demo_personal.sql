-- The demo couriers' last known places, so the live map of an order in delivery opens on its courier; the phone
-- form (./scripts/run both) then moves him along the demo route.
insert into public.ubicaciones_repartidores (repartidor_id, tenant_id, latitude, longitude, accuracy, ubicacion_timestamp)
select u.id::text, u.tenant_id, 23.1136 + 0.002 * row_number() over (order by u.created_at),
       -82.3666 + 0.002 * row_number() over (order by u.created_at), 8, now() - interval '2 minutes'
from public.usuarios u
where upper(u.rol) = 'REPARTIDOR';
