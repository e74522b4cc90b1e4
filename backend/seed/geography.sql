-- Reference lists: countries, and the provinces and municipalities of Cuba and of some United States states.
insert into public.paises (codigo, nombre, activo, sancionado, licencia_especial) values
    ('CU', 'Cuba', true, false, true), ('VE', 'Venezuela', true, true, false), ('US', 'Estados Unidos', true, false, false),
    ('MX', 'México', true, false, false), ('ES', 'España', true, false, false), ('DO', 'República Dominicana', false, false, false);

with p as (insert into public.provincias (pais_id, nombre) select id, 'Pinar del Río' from public.paises where nombre = 'Cuba' returning id)
insert into public.municipios (provincia_id, nombre) select p.id, m from p, unnest(array['Pinar del Río', 'Consolación del Sur', 'Mantua', 'Minas de Matahambre', 'Viñales', 'La Palma', 'Los Palacios', 'Sandino', 'Guane', 'San Juan y Martínez', 'San Luis']) as m;
with p as (insert into public.provincias (pais_id, nombre) select id, 'Artemisa' from public.paises where nombre = 'Cuba' returning id)
insert into public.municipios (provincia_id, nombre) select p.id, m from p, unnest(array['Artemisa', 'Bahía Honda', 'Candelaria', 'Guanajay', 'Güira de Melena', 'Mariel', 'San Antonio de los Baños', 'Bauta', 'Caimito', 'Alquízar', 'San Cristóbal']) as m;
with p as (insert into public.provincias (pais_id, nombre) select id, 'La Habana' from public.paises where nombre = 'Cuba' returning id)
insert into public.municipios (provincia_id, nombre) select p.id, m from p, unnest(array['Playa', 'Plaza de la Revolución', 'Centro Habana', 'La Habana Vieja', 'Regla', 'La Habana del Este', 'Guanabacoa', 'San Miguel del Padrón', 'Diez de Octubre', 'Cerro', 'Marianao', 'La Lisa', 'Boyeros', 'Arroyo Naranjo', 'Cotorro']) as m;
with p as (insert into public.provincias (pais_id, nombre) select id, 'Mayabeque' from public.paises where nombre = 'Cuba' returning id)
insert into public.municipios (provincia_id, nombre) select p.id, m from p, unnest(array['Batabanó', 'Bejucal', 'Güines', 'Jaruco', 'Madruga', 'Melena del Sur', 'Nueva Paz', 'Quivicán', 'San José de las Lajas', 'Santa Cruz del Norte', 'San Nicolás']) as m;
with p as (insert into public.provincias (pais_id, nombre) select id, 'Matanzas' from public.paises where nombre = 'Cuba' returning id)
insert into public.municipios (provincia_id, nombre) select p.id, m from p, unnest(array['Matanzas', 'Cárdenas', 'Colón', 'Jagüey Grande', 'Jovellanos', 'Pedro Betancourt', 'Perico', 'Unión de Reyes', 'Calimete', 'Ciénaga de Zapata', 'Limonar', 'Los Arabos', 'Martí']) as m;
with p as (insert into public.provincias (pais_id, nombre) select id, 'Cienfuegos' from public.paises where nombre = 'Cuba' returning id)
insert into public.municipios (provincia_id, nombre) select p.id, m from p, unnest(array['Cienfuegos', 'Abreus', 'Aguada de Pasajeros', 'Cruces', 'Cumanayagua', 'Lajas', 'Palmira', 'Rodas']) as m;
with p as (insert into public.provincias (pais_id, nombre) select id, 'Villa Clara' from public.paises where nombre = 'Cuba' returning id)
insert into public.municipios (provincia_id, nombre) select p.id, m from p, unnest(array['Santa Clara', 'Caibarién', 'Camajuaní', 'Cifuentes', 'Corralillo', 'Encrucijada', 'Manicaragua', 'Placetas', 'Quemado de Güines', 'Ranchuelo', 'Remedios', 'Sagua la Grande', 'Santo Domingo']) as m;
with p as (insert into public.provincias (pais_id, nombre) select id, 'Sancti Spíritus' from public.paises where nombre = 'Cuba' returning id)
insert into public.municipios (provincia_id, nombre) select p.id, m from p, unnest(array['Sancti Spíritus', 'Cabaiguán', 'Fomento', 'Jatibonico', 'La Sierpe', 'Taguasco', 'Trinidad', 'Yaguajay']) as m;
with p as (insert into public.provincias (pais_id, nombre) select id, 'Ciego de Ávila' from public.paises where nombre = 'Cuba' returning id)
insert into public.municipios (provincia_id, nombre) select p.id, m from p, unnest(array['Ciego de Ávila', 'Baraguá', 'Bolivia', 'Chambas', 'Ciro Redondo', 'Florencia', 'Majagua', 'Morón', 'Primero de Enero', 'Venezuela']) as m;
with p as (insert into public.provincias (pais_id, nombre) select id, 'Camagüey' from public.paises where nombre = 'Cuba' returning id)
insert into public.municipios (provincia_id, nombre) select p.id, m from p, unnest(array['Camagüey', 'Carlos M. de Céspedes', 'Esmeralda', 'Florida', 'Guáimaro', 'Jimaguayú', 'Minas', 'Najasa', 'Nuevitas', 'Santa Cruz del Sur', 'Sibanicú', 'Sierra de Cubitas', 'Vertientes']) as m;
with p as (insert into public.provincias (pais_id, nombre) select id, 'Las Tunas' from public.paises where nombre = 'Cuba' returning id)
insert into public.municipios (provincia_id, nombre) select p.id, m from p, unnest(array['Las Tunas', 'Amancio', 'Colombia', 'Jesús Menéndez', 'Jobabo', 'Majibacoa', 'Manatí', 'Puerto Padre']) as m;
with p as (insert into public.provincias (pais_id, nombre) select id, 'Granma' from public.paises where nombre = 'Cuba' returning id)
insert into public.municipios (provincia_id, nombre) select p.id, m from p, unnest(array['Bayamo', 'Bartolomé Masó', 'Buey Arriba', 'Campechuela', 'Cauto Cristo', 'Guisa', 'Jiguaní', 'Manzanillo', 'Media Luna', 'Niquero', 'Pilón', 'Río Cauto', 'Yara']) as m;
with p as (insert into public.provincias (pais_id, nombre) select id, 'Holguín' from public.paises where nombre = 'Cuba' returning id)
insert into public.municipios (provincia_id, nombre) select p.id, m from p, unnest(array['Holguín', 'Antilla', 'Báguanos', 'Banes', 'Cacocum', 'Calixto García', 'Cueto', 'Frank País', 'Gibara', 'Mayarí', 'Moa', 'Rafael Freyre', 'Sagua de Tánamo', 'Urbano Noris']) as m;
with p as (insert into public.provincias (pais_id, nombre) select id, 'Santiago de Cuba' from public.paises where nombre = 'Cuba' returning id)
insert into public.municipios (provincia_id, nombre) select p.id, m from p, unnest(array['Santiago de Cuba', 'Contramaestre', 'Guamá', 'Julio Antonio Mella', 'Palma Soriano', 'San Luis', 'Segundo Frente', 'Songo-La Maya', 'Tercer Frente']) as m;
with p as (insert into public.provincias (pais_id, nombre) select id, 'Guantánamo' from public.paises where nombre = 'Cuba' returning id)
insert into public.municipios (provincia_id, nombre) select p.id, m from p, unnest(array['Guantánamo', 'Baracoa', 'Caimanera', 'El Salvador', 'Imías', 'Maisí', 'Manuel Tames', 'Niceto Pérez', 'San Antonio del Sur', 'Yateras']) as m;
with p as (insert into public.provincias (pais_id, nombre) select id, 'Isla de la Juventud' from public.paises where nombre = 'Cuba' returning id)
insert into public.municipios (provincia_id, nombre) select p.id, m from p, unnest(array['Isla de la Juventud']) as m;

with p as (insert into public.provincias (pais_id, nombre) select id, 'Florida' from public.paises where nombre = 'Estados Unidos' returning id)
insert into public.municipios (provincia_id, nombre) select p.id, m from p, unnest(array['Miami', 'Hialeah', 'Tampa', 'Orlando']) as m;
with p as (insert into public.provincias (pais_id, nombre) select id, 'Texas' from public.paises where nombre = 'Estados Unidos' returning id)
insert into public.municipios (provincia_id, nombre) select p.id, m from p, unnest(array['Houston', 'Dallas']) as m;
with p as (insert into public.provincias (pais_id, nombre) select id, 'New Jersey' from public.paises where nombre = 'Estados Unidos' returning id)
insert into public.municipios (provincia_id, nombre) select p.id, m from p, unnest(array['Newark', 'Union City']) as m;
