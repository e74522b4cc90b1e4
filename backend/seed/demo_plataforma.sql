-- The platform console's demo: two more companies beside the demo company, one of them suspended, with the
-- platform's notes and a telephone line, so the console shows both states.
insert into public.tenants (id, nombre, slug, email_contacto, telefono, activo, notas, voip_numero_asignado,
                            voip_configuracion, fecha_creacion)
values ('7a1e0000-0000-4000-8000-0000000000c1', 'Paquetería Habana Express', 'habana-express',
        'info@habana-express.demo', '3055550200', true, 'Cliente desde enero', '+13055550201',
        '{"opciones_marcado": "1: rastreo de órdenes\n2: hablar con un agente", "desvios_llamada": "",
          "mensaje_bienvenida": "Bienvenido a Habana Express", "telefono1": "+13055550200", "telefono2": null,
          "telefono3": null, "rastreo_ordenes": true, "informacion_salidas": true,
          "implementaciones_adicionales": null}', now() - interval '30 days'),
       ('7a1e0000-0000-4000-8000-0000000000c2', 'Envíos Oriente', 'envios-oriente', 'contacto@oriente.demo', null,
        false, 'Suspendida por falta de pago', null, null, now() - interval '60 days')
on conflict (id) do nothing;
