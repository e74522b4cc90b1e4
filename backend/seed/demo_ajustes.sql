-- The demo company's receipt codes: one custom code for its app, so receipts and the settings page show one.
update public.configuracion_envios
set activar_qr1_recibo = true, url_qr1_recibo = 'https://caribe.demo/app', texto_qr1_recibo = 'App Caribe'
where tenant_id = '7a1e0000-0000-4000-8000-000000000001';
