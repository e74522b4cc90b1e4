-- The demo company's courier chat: a conversation between its administrator and its courier, and the courier's
-- unread question for the staff.
insert into public.conversaciones_soporte (id, tenant_id, repartidor_auth_id, estado, created_at) values
    ('7a1e0000-0000-4000-8000-0000000000d1', '7a1e0000-0000-4000-8000-000000000001',
     '7a1e0000-0000-4000-8000-0000000000a3', 'ABIERTA', now() - interval '2 days');

insert into public.mensajes_soporte (conversacion_id, remitente_auth_id, mensaje, leido, tenant_id, created_at) values
    ('7a1e0000-0000-4000-8000-0000000000d1', '7a1e0000-0000-4000-8000-0000000000a1',
     'Buenos días. Hoy salen tres paquetes hacia Playa, confírmame cuando los recojas.', true,
     '7a1e0000-0000-4000-8000-000000000001', now() - interval '26 hours'),
    ('7a1e0000-0000-4000-8000-0000000000d1', '7a1e0000-0000-4000-8000-0000000000a3',
     'Recogidos los tres. Voy en camino.', true, '7a1e0000-0000-4000-8000-000000000001',
     now() - interval '25 hours'),
    ('7a1e0000-0000-4000-8000-0000000000d1', '7a1e0000-0000-4000-8000-0000000000a3',
     'El destinatario de la calle 42 no contesta el teléfono. ¿Lo dejo con el vecino?', false,
     '7a1e0000-0000-4000-8000-000000000001', now() - interval '20 minutes');
