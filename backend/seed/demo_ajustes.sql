-- The demo company's receipt codes: one custom code for its app, so receipts and the settings page show one.
update public.configuracion_envios
set activar_qr1_recibo = true, url_qr1_recibo = 'https://caribe.demo/app', texto_qr1_recibo = 'App Caribe'
where tenant_id = '7a1e0000-0000-4000-8000-000000000001';

-- Cuba is under sanctions with a licence for parcel services: the profile page asks the demo company to confirm
-- it holds one before it saves Cuba as its operating country.
update public.paises set sancionado = true where nombre = 'Cuba' and licencia_especial;
