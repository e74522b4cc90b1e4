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

-- Support tickets of the demo company with the platform's desk: one waiting for acceptance, one accepted with a
-- short exchange (the company's last message still unread by the desk), and one the desk rejected.
insert into public.soporte_tickets (id, tenant_id, titulo, descripcion, tipo_problema, prioridad, estado, created_by,
                                   assigned_to, created_at) values
    ('7a1e0000-0000-4000-8000-0000000000e1', '7a1e0000-0000-4000-8000-000000000001',
     'No se imprimen las etiquetas', 'La impresora térmica recibe el trabajo pero sale en blanco.',
     'Problema con la web y el sistema', 'alta', 'pendiente', '7a1e0000-0000-4000-8000-0000000000a1', null,
     now() - interval '3 hours'),
    ('7a1e0000-0000-4000-8000-0000000000e2', '7a1e0000-0000-4000-8000-000000000001',
     'El repartidor no ve sus órdenes', null, 'Problemas con la app de repartidor', 'urgente', 'abierto',
     '7a1e0000-0000-4000-8000-0000000000a1', '7a1e0000-0000-4000-8000-0000000000a5', now() - interval '2 days'),
    ('7a1e0000-0000-4000-8000-0000000000e3', '7a1e0000-0000-4000-8000-000000000001',
     'Quiero exportar a Excel', null, 'Necesito una nueva función no implementada', 'baja', 'cerrado',
     '7a1e0000-0000-4000-8000-0000000000a1', '7a1e0000-0000-4000-8000-0000000000a5', now() - interval '6 days');

insert into public.soporte_mensajes (ticket_id, sender_id, sender_type, mensaje, leido, created_at) values
    ('7a1e0000-0000-4000-8000-0000000000e2', '7a1e0000-0000-4000-8000-0000000000a1', 'empresa',
     'Desde ayer Carlos no ve las órdenes asignadas en su teléfono.', true, now() - interval '47 hours'),
    ('7a1e0000-0000-4000-8000-0000000000e2', '7a1e0000-0000-4000-8000-0000000000a5', 'soporte',
     'Gracias por avisar. ¿Puede cerrar la sesión en el teléfono y volver a entrar?', false,
     now() - interval '46 hours'),
    ('7a1e0000-0000-4000-8000-0000000000e2', '7a1e0000-0000-4000-8000-0000000000a1', 'empresa',
     'Ya lo hizo y sigue igual.', false, now() - interval '30 minutes'),
    ('7a1e0000-0000-4000-8000-0000000000e3', '7a1e0000-0000-4000-8000-0000000000a5', 'soporte',
     'Su solicitud ha sido aplazada o cancelada debido al alto volumen de solicitudes. Por favor, intente nuevamente '
     'dentro de 24 horas mínimo. Gracias por su comprensión.', false, now() - interval '5 days');
