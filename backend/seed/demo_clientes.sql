-- More senders and recipients for the demo company, so the customers pages show lists worth searching: senders in
-- the United States (some without e-mail, one with a phone stored with its code), recipients across Cuba.

insert into public.emisores (tenant_id, nombre, email, telefono, direccion, municipio, provincia_estado, zip_code,
                             pais, empresa, created_at)
select '7a1e0000-0000-4000-8000-000000000001', s.nombre, s.email, s.telefono, s.direccion, s.municipio, s.estado,
       s.zip, 'USA', s.empresa, now() - s.hace
from (values
    ('Roberto Sánchez', 'roberto.sanchez@correo.demo', '3055552001', '2100 W Flagler St', 'Miami', 'Florida', '33135',
     null, interval '1 day'),
    ('Lucía Fernández', 'lucia.fernandez@correo.demo', '7865552002', '455 E 49th St', 'Hialeah', 'Florida', '33013',
     'Lucía Envíos', interval '2 days'),
    ('Miguel Ángel Torres', null, '3055552003', '9800 SW 24th St', 'Miami', 'Florida', '33165', null,
     interval '3 days'),
    ('Carmen Rivero', 'carmen.rivero@correo.demo', '8135552004', '3010 W Columbus Dr', 'Tampa', 'Florida', '33607',
     null, interval '4 days'),
    ('Jorge Luis Peña', 'jorge.pena@correo.demo', '+13055552005', '1470 NW 7th St', 'Miami', 'Florida', '33125',
     'Peña Trading', interval '5 days'),
    ('Daniela Ortiz', 'daniela.ortiz@correo.demo', '2015552006', '4200 Park Ave', 'Union City', 'New Jersey', '07087',
     null, interval '6 days'),
    ('Raúl Cabrera', null, '7865552007', '600 W 29th St', 'Hialeah', 'Florida', '33012', null, interval '7 days'),
    ('Isabel Quintana', 'isabel.quintana@correo.demo', '9545552008', '120 S Dixie Hwy', 'Hollywood', 'Florida',
     '33020', 'Quintana Import', interval '8 days'),
    ('Pedro Pablo Herrera', 'pp.herrera@correo.demo', '3055552009', '7900 NW 27th Ave', 'Miami', 'Florida', '33147',
     null, interval '9 days'),
    ('Yamilé Duarte', 'yamile.duarte@correo.demo', '4075552010', '1800 Orange Blossom Trl', 'Orlando', 'Florida',
     '32805', null, interval '10 days'),
    ('Alberto Ramos', 'alberto.ramos@correo.demo', '7135552011', '5600 Bellaire Blvd', 'Houston', 'Texas', '77081',
     'Ramos Logistics', interval '11 days'),
    ('Marisol Vega', 'marisol.vega@correo.demo', '3055552012', '11200 SW 8th St', 'Miami', 'Florida', '33174', null,
     interval '12 days')
) as s(nombre, email, telefono, direccion, municipio, estado, zip, empresa, hace);

insert into public.destinatarios (tenant_id, nombre, email, telefono, direccion, provincia, municipio,
                                  consejo_popular_batey, empresa, notas, created_at)
select '7a1e0000-0000-4000-8000-000000000001', d.nombre, d.email, d.telefono, d.direccion, d.provincia, d.municipio,
       d.consejo, d.empresa, d.notas, now() - d.hace
from (values
    ('Odalys Pérez', null, '+5352101001', 'Calle 10 #204 e/ 3ra y 5ta', 'La Habana', 'Playa', 'Miramar', null,
     'Llamar antes de llegar', interval '1 day'),
    ('Reinaldo Castillo', 'reinaldo@correo.demo', '+5353102002', 'Ave. 51 #8810', 'La Habana', 'Marianao',
     'Pocito-Palmar', null, null, interval '2 days'),
    ('Mayelín Suárez', null, '+5354103003', 'Calle Maceo #45', 'Matanzas', 'Cárdenas', 'Centro', null, null,
     interval '3 days'),
    ('Ernesto Valdés', null, '+5355104004', 'Carretera Central km 4', 'Villa Clara', 'Santa Clara', 'Capiro', null,
     'Portón azul', interval '4 days'),
    ('Teresa Morales', 'teresa.m@correo.demo', '+5356105005', 'Calle Martí #110', 'Camagüey', 'Camagüey',
     'La Caridad', null, null, interval '5 days'),
    ('Osmany Reyes', null, '+5358106006', 'Ave. de los Libertadores #23', 'Holguín', 'Holguín', 'Alcides Pino', null,
     null, interval '6 days'),
    ('Yusleidy García', null, '+537107007', 'Calle 17 #1009, Vedado', 'La Habana', 'Plaza de la Revolución',
     'Vedado', null, null, interval '7 days'),
    ('Rolando Figueroa', null, '+5352108008', 'Calle Enramadas #302', 'Santiago de Cuba', 'Santiago de Cuba',
     'Los Maceos', 'Cafetería El Tocororo', null, interval '8 days'),
    ('Niurka Almeida', 'niurka@correo.demo', '+5353109009', 'Calle Gloria #8', 'Pinar del Río', 'Pinar del Río',
     'Hermanos Cruz', null, null, interval '9 days'),
    ('Lázaro Benítez', null, '+5354110010', 'Calle Independencia #66', 'Granma', 'Bayamo', 'Centro', null,
     'Segundo piso', interval '10 days'),
    ('Daymí Hernández', null, '+5355111011', 'Calle Real #12', 'Mayabeque', 'San José de las Lajas', 'Centro', null,
     null, interval '11 days'),
    ('Félix Carrasco', null, '+5356112012', 'Calle 2da #503', 'Cienfuegos', 'Cienfuegos', 'Punta Gorda', null, null,
     interval '12 days'),
    ('Aylín Domínguez', null, '+5358113013', 'Calle Céspedes #78', 'Sancti Spíritus', 'Trinidad', 'Centro Histórico',
     'Hostal Aylín', null, interval '13 days'),
    ('Yoandry Martínez', null, '52114014', 'Reparto Chibás, edificio 4', 'Guantánamo', 'Guantánamo', 'Caribe', null,
     null, interval '14 days')
) as d(nombre, email, telefono, direccion, provincia, municipio, consejo, empresa, notas, hace);
