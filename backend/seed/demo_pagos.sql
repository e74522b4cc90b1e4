-- Courier payments of the demo company: a second courier with delivered orders, pending requests to decide, accepted
-- ones waiting for the payroll, and two payroll records of last week. The demo courier (Carlos) keeps delivered
-- orders free of any request, so he can ask for their pay from the phone form.

-- Every demo courier has an account, so each can sign in on the phone and be reached in the chat.
insert into auth.users (id, email, encrypted_password, email_confirmed_at) values
    ('7a1e0000-0000-4000-8000-0000000000a6', 'miguel@caribe.demo', crypt(:'courier2_password', gen_salt('bf', 6)),
     now());

insert into public.usuarios (id, auth_id, email, nombre, telefono, rol, tipo_repartidor, tipo_vehiculo,
                             provincias_asignadas, cuenta_suspendida, repartidor_master, tenant_id) values
    ('7a1e0000-0000-4000-8000-0000000000c6', '7a1e0000-0000-4000-8000-0000000000a6', 'miguel@caribe.demo',
     'Miguel Mensajero', '+5355510006', 'REPARTIDOR', 'REPARTIDOR', 'bicicleta', '["La Habana"]', false, false,
     '7a1e0000-0000-4000-8000-000000000001');

-- Delivered orders: five of Miguel's, two more of Carlos's.
insert into public.ordenes (id, tenant_id, estado, emisor_id, emisor_nombre, destinatario_id, destinatario_nombre,
    direccion_destino, provincia_destino, municipio_destino, descripcion, fecha_creacion, fecha_entrega,
    repartidor_nombre, entregado_por, creado_por_nombre, cantidad_bultos, peso, precio_total_envio,
    moneda_precio_total_envio, moneda, updated_at)
select o.id::uuid, '7a1e0000-0000-4000-8000-000000000001', 'ENTREGADO', e.id, e.nombre, d.id, d.nombre,
       d.direccion, d.provincia, d.municipio, 'Paquete de ' || e.nombre || ' para ' || d.nombre,
       localtimestamp - o.creada, localtimestamp - o.entregada, o.repartidor, o.repartidor, 'Envíos Caribe Demo',
       1, o.peso, o.precio, 'USD', 'USD', localtimestamp - o.entregada
from (values
    ('7a1e0000-0000-4000-8000-0000000000f1', 'e1', 'd1', interval '9 days', interval '6 days', 'Miguel Mensajero', 7, 27.5),
    ('7a1e0000-0000-4000-8000-0000000000f2', 'e2', 'd2', interval '8 days', interval '5 days', 'Miguel Mensajero', 11, 37.5),
    ('7a1e0000-0000-4000-8000-0000000000f3', 'e3', 'd3', interval '7 days', interval '3 days', 'Miguel Mensajero', 4, 20),
    ('7a1e0000-0000-4000-8000-0000000000f4', 'e1', 'd3', interval '15 days', interval '12 days', 'Miguel Mensajero', 9, 32.5),
    ('7a1e0000-0000-4000-8000-0000000000f5', 'e2', 'd1', interval '16 days', interval '13 days', 'Miguel Mensajero', 3, 17.5),
    ('7a1e0000-0000-4000-8000-0000000000f6', 'e3', 'd2', interval '6 days', interval '2 days', 'Carlos Repartidor', 6, 25),
    ('7a1e0000-0000-4000-8000-0000000000f7', 'e1', 'd1', interval '5 days', interval '1 days', 'Carlos Repartidor', 12, 40)
) as o(id, emisor, destinatario, creada, entregada, repartidor, peso, precio)
join public.emisores e on e.id = ('7a1e0000-0000-4000-8000-0000000000' || o.emisor)::uuid
join public.destinatarios d on d.id = ('7a1e0000-0000-4000-8000-0000000000' || o.destinatario)::uuid;

insert into public.solicitudes_pago_repartidores (id, tenant_id, repartidor_id, repartidor_nombre, monto, moneda,
    estado, fecha_solicitud, total_ordenes_entregadas, ordenes_incluidas, kilometros_recorridos, fecha_aceptacion,
    aceptado_por, aceptado_por_nombre, dinero_enviado) values
    -- To decide: two of Miguel's orders, and a claim for kilometres only.
    ('7a1e0000-0000-4000-8000-0000000001a1', '7a1e0000-0000-4000-8000-000000000001',
     '7a1e0000-0000-4000-8000-0000000000c6', 'Miguel Mensajero', 45.00, 'USD', 'PENDIENTE', now() - interval '2 hours',
     2, '["7a1e0000-0000-4000-8000-0000000000f1", "7a1e0000-0000-4000-8000-0000000000f2"]', 18.5, null, null, null,
     false),
    ('7a1e0000-0000-4000-8000-0000000001a2', '7a1e0000-0000-4000-8000-000000000001',
     '7a1e0000-0000-4000-8000-0000000000c6', 'Miguel Mensajero', 350.00, 'CUP', 'PENDIENTE', now() - interval '30 minutes',
     0, '[]', 35, null, null, null, false),
    -- Accepted yesterday, money not sent yet: one in each currency.
    ('7a1e0000-0000-4000-8000-0000000001a3', '7a1e0000-0000-4000-8000-000000000001',
     '7a1e0000-0000-4000-8000-0000000000c6', 'Miguel Mensajero', 1500.00, 'CUP', 'ACEPTADO', now() - interval '2 days',
     1, '["7a1e0000-0000-4000-8000-0000000000f3"]', 12, localtimestamp - interval '1 day',
     '7a1e0000-0000-4000-8000-0000000000a1', 'Laura Administradora', false),
    ('7a1e0000-0000-4000-8000-0000000001a4', '7a1e0000-0000-4000-8000-000000000001',
     '7a1e0000-0000-4000-8000-0000000000c3', 'Carlos Repartidor', 25.50, 'USD', 'ACEPTADO', now() - interval '3 days',
     0, '[]', 42, localtimestamp - interval '20 hours', '7a1e0000-0000-4000-8000-0000000000a1',
     'Laura Administradora', false),
    -- Paid last week, and one cancelled.
    ('7a1e0000-0000-4000-8000-0000000001a5', '7a1e0000-0000-4000-8000-000000000001',
     '7a1e0000-0000-4000-8000-0000000000c6', 'Miguel Mensajero', 50.00, 'USD', 'ACEPTADO', now() - interval '11 days',
     2, '["7a1e0000-0000-4000-8000-0000000000f4", "7a1e0000-0000-4000-8000-0000000000f5"]', 22.4,
     localtimestamp - interval '10 days', '7a1e0000-0000-4000-8000-0000000000a1', 'Laura Administradora', true),
    ('7a1e0000-0000-4000-8000-0000000001a6', '7a1e0000-0000-4000-8000-000000000001',
     '7a1e0000-0000-4000-8000-0000000000c3', 'Carlos Repartidor', 800.00, 'CUP', 'ACEPTADO', now() - interval '12 days',
     0, '[]', 60, localtimestamp - interval '10 days', '7a1e0000-0000-4000-8000-0000000000a1', 'Laura Administradora',
     true),
    ('7a1e0000-0000-4000-8000-0000000001a7', '7a1e0000-0000-4000-8000-000000000001',
     '7a1e0000-0000-4000-8000-0000000000c3', 'Carlos Repartidor', 120.00, 'USD', 'CANCELADA', now() - interval '9 days',
     0, '[]', 15, localtimestamp - interval '8 days', '7a1e0000-0000-4000-8000-0000000000a1', 'Laura Administradora',
     false);

-- The orders of accepted requests are paid to their courier (fecha_pago stays the customer's: none was collected).
update public.ordenes o set pagada = true, solicitud_pago_id = s.id
from public.solicitudes_pago_repartidores s
where s.tenant_id = o.tenant_id and s.estado = 'ACEPTADO' and s.ordenes_incluidas ? o.id::text;

-- Each decision's notice, as the acceptance and the cancellation write it: the courier app announces a decision
-- only when it finds none, so without these the first payroll run would announce acceptances of days ago. The
-- couriers have read the old ones.
insert into public.notificaciones_repartidores (repartidor_id, tenant_id, tipo, titulo, mensaje, pago_id, leida,
                                                created_at)
select s.repartidor_id, s.tenant_id,
       case s.estado when 'ACEPTADO' then 'PAGO_ACEPTADO' else 'PAGO_CANCELADO' end,
       case s.estado when 'ACEPTADO' then 'Pago Aceptado' else 'Pago Cancelado' end,
       'Tu solicitud de pago de ' || public.texto_monto_aviso(s.monto, coalesce(s.moneda, 'CUP'))
           || case s.estado when 'ACEPTADO' then ' ha sido aceptada' else ' ha sido cancelada' end,
       s.id::text, s.fecha_aceptacion < localtimestamp - interval '2 days', s.fecha_aceptacion::timestamptz
from public.solicitudes_pago_repartidores s
where s.tenant_id = '7a1e0000-0000-4000-8000-000000000001' and s.estado in ('ACEPTADO', 'CANCELADA');

-- Last week's payroll: one record per currency.
insert into public.nominas_pago (tenant_id, fecha_envio, total_pagado, moneda, total_repartidores, total_ordenes,
                                 total_kilometros, detalle_repartidores, enviado_por, enviado_por_nombre) values
    ('7a1e0000-0000-4000-8000-000000000001', localtimestamp - interval '7 days', 50.00, 'USD', 1, 2, 22.4,
     '[{"repartidor_id": "7a1e0000-0000-4000-8000-0000000000c6", "repartidor_nombre": "Miguel Mensajero",
        "nombre": "Miguel", "apellido": "Mensajero", "total_ordenes": 2, "kilometros": 22.4, "monto_pagado": 50.00,
        "moneda": "USD"}]',
     '7a1e0000-0000-4000-8000-0000000000a1', 'Laura Administradora'),
    ('7a1e0000-0000-4000-8000-000000000001', localtimestamp - interval '7 days', 800.00, 'CUP', 1, 0, 60,
     '[{"repartidor_id": "7a1e0000-0000-4000-8000-0000000000c3", "repartidor_nombre": "Carlos Repartidor",
        "nombre": "Carlos", "apellido": "Repartidor", "total_ordenes": 0, "kilometros": 60, "monto_pagado": 800.00,
        "moneda": "CUP"}]',
     '7a1e0000-0000-4000-8000-0000000000a1', 'Laura Administradora');
