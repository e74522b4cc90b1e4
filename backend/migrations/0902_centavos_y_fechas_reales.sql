-- Cents are cents: a request's amount and a payroll record's total hold whole cents. A request asking 10.005 was
-- shown as $10.01 but kept 10.005, so the confirmed total and the stored record could differ. The columns now round
-- what is written once, half away from zero (as the pages round what they show); stored amounts are rounded the
-- same way, once. The payroll's per-courier amounts are sums of these.
alter table public.solicitudes_pago_repartidores alter column monto type numeric(14, 2);
alter table public.nominas_pago alter column total_pagado type numeric(14, 2);

-- Dates are real moments: 'infinity' is no time of a payment, a decision or a payroll. Stored rows that hold one
-- keep it (the migration warns); new writes are checked.
do $$
declare
    c record;
begin
    for c in select * from (values
            ('ordenes', 'ordenes_fecha_pago_finita', 'fecha_pago is null or isfinite(fecha_pago)'),
            ('solicitudes_pago_repartidores', 'solicitudes_pago_fechas_finitas',
             'isfinite(fecha_solicitud) and (fecha_aceptacion is null or isfinite(fecha_aceptacion))'),
            ('nominas_pago', 'nominas_pago_fecha_envio_finita', 'fecha_envio is null or isfinite(fecha_envio)'))
        as x(tabla, nombre, regla)
    loop
        execute format('alter table public.%I drop constraint if exists %I', c.tabla, c.nombre);
        execute format('alter table public.%I add constraint %I check (%s) not valid', c.tabla, c.nombre, c.regla);
        begin
            execute format('alter table public.%I validate constraint %I', c.tabla, c.nombre);
        exception when check_violation then
            raise warning '%: some stored rows break %; they must be corrected by hand', c.tabla, c.nombre;
        end;
    end loop;
end
$$;
