-- One demo company with every role, its settings, branches, customers and orders in every state, plus the
-- platform administrator. Passwords come in as psql variables (generated per run by seed.sh).

insert into public.tenants (id, nombre, slug, email_contacto, telefono, activo, direccion, pais_direccion_principal,
                            provincia, municipio, zip_code, sitio_web, descripcion, pais_operacion, whatsapp_emisores,
                            whatsapp_destinatarios)
values ('7a1e0000-0000-4000-8000-000000000001', 'Envíos Caribe Demo', 'envios-caribe-demo', 'contacto@caribe.demo',
        '3055550100', true, '1200 SW 8th St', 'Estados Unidos', 'Florida', 'Miami', '33135', 'https://caribe.demo',
        'Paquetería Miami – Cuba', 'Cuba', true, true);

insert into public.configuracion_envios (tenant_id, prioridad_urgentes, ordenar_por_fecha, ordenar_por_distancia,
    incluir_qr, incluir_datos_destinatario, incluir_numero_orden, notificaciones_emisores, notificaciones_destinatarios,
    notificaciones_repartidores, confirmacion_entrega, foto_entrega_obligatoria, firma_digital,
    geolocalizacion_obligatoria, radio_entrega, intervalo_actualizacion, calculo_automatico_por_libras,
    precio_por_libra, costo_envio, cobrar_fee_remesa, tipo_fee_remesa, porcentaje_fee_remesa, fee_fijo_remesa,
    mostrar_qr_recibo, texto_qr1_recibo, texto_qr2_recibo, mostrar_texto_promocional_recibo, texto_promocional_recibo,
    desestimar_cargo_envio_recogida, recoger_en_sucursal_solo_master)
values ('7a1e0000-0000-4000-8000-000000000001', true, false, true, true, true, true, true, false, true, true, true,
        true, true, 100, 30, true, 2.5, 10, true, 'porcentaje', 3, 0, true, 'Escanea para descargar',
        'Escanea para descargar', true, '¡Gracias por confiar en nosotros!', false, false);

insert into public.sucursales (id, tenant_id, nombre, pais, provincia, municipio, direccion, es_principal) values
    ('7a1e0000-0000-4000-8000-0000000000b1', '7a1e0000-0000-4000-8000-000000000001', 'Sucursal Principal',
     'Estados Unidos', 'Florida', 'Miami', '1200 SW 8th St', true),
    ('7a1e0000-0000-4000-8000-0000000000b2', '7a1e0000-0000-4000-8000-000000000001', 'Sucursal Hialeah',
     'Estados Unidos', 'Florida', 'Hialeah', '400 W 49th St', false);

-- Auth users and their usuarios rows.
insert into auth.users (id, email, encrypted_password, email_confirmed_at) values
    ('7a1e0000-0000-4000-8000-0000000000a1', 'admin@caribe.demo', crypt(:'admin_password', gen_salt('bf', 6)), now()),
    ('7a1e0000-0000-4000-8000-0000000000a2', 'empleado@caribe.demo', crypt(:'employee_password', gen_salt('bf', 6)), now()),
    ('7a1e0000-0000-4000-8000-0000000000a3', 'repartidor@caribe.demo', crypt(:'courier_password', gen_salt('bf', 6)), now()),
    ('7a1e0000-0000-4000-8000-0000000000a4', 'recolector@caribe.demo', crypt(:'collector_password', gen_salt('bf', 6)), now()),
    ('7a1e0000-0000-4000-8000-0000000000a5', 'plataforma@quenzar.demo', crypt(:'platform_password', gen_salt('bf', 6)), now());

insert into public.usuarios (id, auth_id, email, nombre, telefono, rol, tipo_repartidor, tipo_vehiculo,
                             provincias_asignadas, cuenta_suspendida, repartidor_master, tenant_id) values
    ('7a1e0000-0000-4000-8000-0000000000c1', '7a1e0000-0000-4000-8000-0000000000a1', 'admin@caribe.demo',
     'Laura Administradora', '3055550101', 'ADMINISTRADOR', null, null, null, null, null,
     '7a1e0000-0000-4000-8000-000000000001'),
    ('7a1e0000-0000-4000-8000-0000000000c2', '7a1e0000-0000-4000-8000-0000000000a2', 'empleado@caribe.demo',
     'Pedro Empleado', '3055550102', 'EMPLEADO', null, null, null, null, null, '7a1e0000-0000-4000-8000-000000000001'),
    ('7a1e0000-0000-4000-8000-0000000000c3', '7a1e0000-0000-4000-8000-0000000000a3', 'repartidor@caribe.demo',
     'Carlos Repartidor', '+5355510001', 'REPARTIDOR', 'REPARTIDOR', 'moto', '["La Habana", "Mayabeque"]', false, true,
     '7a1e0000-0000-4000-8000-000000000001'),
    ('7a1e0000-0000-4000-8000-0000000000c4', '7a1e0000-0000-4000-8000-0000000000a4', 'recolector@caribe.demo',
     'Rosa Recolectora', '3055550104', 'REPARTIDOR', 'RECOLECTOR', 'van', '"Florida, New Jersey"', false, false,
     '7a1e0000-0000-4000-8000-000000000001'),
    ('7a1e0000-0000-4000-8000-0000000000c5', '7a1e0000-0000-4000-8000-0000000000a5', 'plataforma@quenzar.demo',
     'Administración de la Plataforma', null, 'SUPER_ADMIN', null, null, null, null, null, null);

insert into public.emisores (id, tenant_id, nombre, email, telefono, direccion, municipio, provincia_estado, zip_code,
                             pais, empresa) values
    ('7a1e0000-0000-4000-8000-0000000000e1', '7a1e0000-0000-4000-8000-000000000001', 'María González',
     'maria.gonzalez@correo.demo', '3055551001', '850 NW 42nd Ave', 'Miami', 'Florida', '33126', 'USA', null),
    ('7a1e0000-0000-4000-8000-0000000000e2', '7a1e0000-0000-4000-8000-000000000001', 'José Martínez',
     'jose.martinez@correo.demo', '7865551002', '1550 W 84th St', 'Hialeah', 'Florida', '33014', 'USA',
     'Martínez Trading'),
    ('7a1e0000-0000-4000-8000-0000000000e3', '7a1e0000-0000-4000-8000-000000000001', 'Ana Pérez', null, '2015551003',
     '3900 Bergenline Ave', 'Union City', 'New Jersey', '07087', 'USA', null);

insert into public.destinatarios (id, tenant_id, nombre, email, telefono, direccion, provincia, municipio,
                                  consejo_popular_batey, empresa) values
    ('7a1e0000-0000-4000-8000-0000000000d1', '7a1e0000-0000-4000-8000-000000000001', 'Yolanda Rodríguez', null,
     '+5352001001', 'Calle 23 #456 e/ F y G, Vedado', 'La Habana', 'Plaza de la Revolución', 'Vedado', null),
    ('7a1e0000-0000-4000-8000-0000000000d2', '7a1e0000-0000-4000-8000-000000000001', 'Ernesto Díaz',
     'ernesto@correo.demo', '+5353002002', 'Calle Martí #12', 'Mayabeque', 'Güines', 'Centro', null),
    ('7a1e0000-0000-4000-8000-0000000000d3', '7a1e0000-0000-4000-8000-000000000001', 'Caridad Fernández', null,
     '+5354003003', 'Ave. Libertadores #89', 'Holguín', 'Holguín', 'Pueblo Nuevo', null);

-- Orders in every state: shipments, a branch pickup, and pickups. Each price is the one the order pages write
-- with these settings: a dollar remittance and its fee inside it (75 + 10 + 100 + 3), a peso remittance and its fee
-- beside it, each fee kept with its order.
insert into public.ordenes (tenant_id, tipo_orden, estado, emisor_id, emisor_nombre, destinatario_id,
    destinatario_nombre, direccion_destino, telefono_destinatario, provincia_destino, municipio_destino,
    consejo_popular_batey, descripcion, fecha_creacion, fecha_entrega, fecha_estimada_entrega, repartidor_nombre,
    creado_por_nombre, entregado_por, notas, es_urgente, cantidad_bultos, peso, items_adicionales, precio_total_envio,
    moneda_precio_total_envio, requiere_pago, monto_cobrar, moneda, pagado, fecha_pago, tiene_remesa, cantidad_remesa,
    moneda_remesa, fee_remesa, moneda_fee_remesa, requiere_firma, recoger_en_sucursal, sucursal_id, updated_at)
select '7a1e0000-0000-4000-8000-000000000001', o.tipo, o.estado, e.id, e.nombre, d.id, d.nombre,
       coalesce(d.direccion, e.direccion), coalesce(d.telefono, e.telefono), coalesce(d.provincia, e.provincia_estado),
       coalesce(d.municipio, e.municipio), d.consejo_popular_batey,
       case when o.tipo = 'RECOGIDA' then 'Recogida programada para ' || e.nombre
            else 'Paquete de ' || e.nombre || ' para ' || d.nombre end,
       localtimestamp - o.creada, localtimestamp + o.entrega, localtimestamp + o.estimada, o.repartidor,
       'Envíos Caribe Demo', case when o.estado in ('ENTREGADO', 'RECOGIDO') then o.repartidor end, o.notas,
       o.urgente, o.bultos, o.peso, o.items::jsonb, o.precio, case when o.precio is null then null else 'USD' end,
       o.pago, o.monto, 'USD', o.pagado, case when o.pagado then localtimestamp - interval '1 hour' end,
       o.remesa is not null, o.remesa, case when o.remesa is not null then o.moneda_remesa end,
       case when o.remesa is not null then round(o.remesa * 0.03, 2) end,
       case when o.remesa is not null then o.moneda_remesa end, o.firma, o.sucursal, case when o.sucursal then
       '7a1e0000-0000-4000-8000-0000000000b1'::uuid end, localtimestamp - o.creada
from (values
    (null, 'POR ENVIAR', 'e1', 'd1', interval '2 hours', interval '5 days', interval '6 days', null, null, false, 1, 12.5,
     '[{"nombre":"Televisor 32\"","tipo":"PRECIO_FIJO","precio_por_libra":0,"peso":0,"precio_fijo":25}]', 66.25,
     false, 66.25, false, null::numeric, false, false, null::text),
    (null, 'POR ENVIAR', 'e2', 'd2', interval '1 day', interval '4 days', interval '5 days', null, 'Frágil', true, 2, 30,
     null, 188, true, 188, false, 100, true, false, 'USD'),
    (null, 'EN TRANSITO', 'e1', 'd3', interval '3 days', interval '2 days', interval '3 days', 'Carlos Repartidor', null,
     false, 1, 8, null, 30, false, 30, false, null, false, false, null),
    (null, 'EN REPARTO', 'e3', 'd1', interval '5 days', interval '0 days', interval '1 day', 'Carlos Repartidor', null,
     false, 3, 45, null, 122.5, true, 122.5, false, 200, true, false, 'CUP'),
    (null, 'LISTO PARA RECOGER', 'e2', 'd2', interval '6 days', interval '1 day', interval '2 days', null, null, false, 1,
     5, null, 22.5, false, 22.5, false, null, false, true, null),
    (null, 'ENTREGADO', 'e1', 'd2', interval '10 days', interval '-2 days', interval '-1 day', 'Carlos Repartidor', null,
     false, 1, 10, null, 35, true, 35, true, null, false, false, null),
    (null, 'ATRASADO', 'e3', 'd3', interval '12 days', interval '-3 days', interval '-2 days', 'Carlos Repartidor',
     'Dirección difícil de encontrar', true, 1, 15, null, 47.5, false, 47.5, false, null, false, false, null),
    (null, 'CANCELADA', 'e2', 'd1', interval '8 days', interval '-1 days', interval '0 days', null, 'Cancelada por el cliente',
     false, 1, 3, null, 17.5, false, 17.5, false, null, false, false, null),
    ('RECOGIDA', 'POR RECOGER', 'e1', null, interval '1 hour', interval '1 day', interval '2 days', 'Rosa Recolectora',
     null, false, 1, null, null, null, false, 0, false, null, false, false, null),
    ('RECOGIDA', 'EN CAMINO', 'e2', null, interval '5 hours', interval '0 days', interval '1 day', 'Rosa Recolectora',
     null, false, 2, null, null, null, false, 0, false, null, false, false, null),
    ('RECOGIDA', 'RECOGIDO', 'e3', null, interval '2 days', interval '-1 days', interval '0 days', 'Rosa Recolectora',
     null, false, 1, null, null, null, false, 0, false, null, false, false, null)
) as o(tipo, estado, emisor, destinatario, creada, entrega, estimada, repartidor, notas, urgente, bultos, peso, items,
       precio, pago, monto, pagado, remesa, firma, sucursal, moneda_remesa)
join public.emisores e on e.id = ('7a1e0000-0000-4000-8000-0000000000' || o.emisor)::uuid
left join public.destinatarios d on d.id = ('7a1e0000-0000-4000-8000-0000000000' || o.destinatario)::uuid;

-- Out for delivery with its proof photo already taken and nothing left to collect: the demo courier can complete
-- it from his board.
insert into public.ordenes (tenant_id, estado, emisor_id, emisor_nombre, destinatario_id, destinatario_nombre,
    direccion_destino, telefono_destinatario, provincia_destino, municipio_destino, descripcion, fecha_creacion,
    fecha_estimada_entrega, repartidor_nombre, creado_por_nombre, cantidad_bultos, peso, foto_entrega, updated_at)
select e.tenant_id, 'EN REPARTO', e.id, e.nombre, d.id, d.nombre, d.direccion, d.telefono, d.provincia, d.municipio,
       'Paquete de ' || e.nombre || ' para ' || d.nombre, localtimestamp - interval '4 days',
       localtimestamp + interval '1 day', 'Carlos Repartidor', 'Envíos Caribe Demo', 1, 6,
       'https://caribe.demo/fotos/entrega_demo.jpg', localtimestamp - interval '4 days'
from public.emisores e, public.destinatarios d
where e.id = '7a1e0000-0000-4000-8000-0000000000e2' and d.id = '7a1e0000-0000-4000-8000-0000000000d3';

insert into public.salidas_programadas (tenant_id, fecha_salida, activa, updated_at, created_by)
select '7a1e0000-0000-4000-8000-000000000001', current_date + n, true, localtimestamp,
       '7a1e0000-0000-4000-8000-0000000000c1'
from unnest(array[3, 10, 17]) as n;

insert into public.notificaciones_repartidores (repartidor_id, tenant_id, tipo, titulo, mensaje, orden_id, numero_orden,
                                                leida)
select '7a1e0000-0000-4000-8000-0000000000c3', o.tenant_id, 'nueva_orden', 'Nueva Orden Asignada',
       'Nueva orden asignada: Orden #' || o.numero_orden, o.id, o.numero_orden, false
from public.ordenes o where o.estado = 'EN REPARTO';

insert into public.notificaciones_repartidores (repartidor_id, tenant_id, tipo, titulo, mensaje, tiene_adjunto, leida)
values (null, '7a1e0000-0000-4000-8000-000000000001', 'general', 'Bienvenidos',
        'Este es el entorno de demostración de Quenzar Pro.', false, false);

-- The company names list kept outside the client (a table when a later migration makes it one).
do $$
begin
    if exists (select 1 from pg_tables where schemaname = 'public' and tablename = 'empresas') then
        insert into public.empresas (tenant_id, nombre)
        values ('7a1e0000-0000-4000-8000-000000000001', 'Envíos Caribe Demo') on conflict do nothing;
    end if;
end
$$;
