-- Colleagues' pay is private. Every member of a company read all of its payment requests, payroll records and
-- couriers' weekly figures, so a courier saw what his colleagues asked for and were paid (only the pages
-- filtered). Staff read their company's; a courier reads his own requests and weekly figures and no payroll
-- record (a record folds several couriers' pay into one row). Realtime delivers only what these rules let the
-- subscriber read.

drop policy if exists lectura_empresa on public.solicitudes_pago_repartidores;
drop policy if exists lectura_personal on public.solicitudes_pago_repartidores;
drop policy if exists lectura_repartidor on public.solicitudes_pago_repartidores;
create policy lectura_personal on public.solicitudes_pago_repartidores for select to authenticated
    using (tenant_id = (select public.usuario_actual_tenant())
           and (select public.rol_actual()) in ('ADMINISTRADOR', 'EMPLEADO'));
drop policy if exists lectura_repartidor on public.solicitudes_pago_repartidores;
create policy lectura_repartidor on public.solicitudes_pago_repartidores for select to authenticated
    using (tenant_id = (select public.usuario_actual_tenant()) and (select public.rol_actual()) = 'REPARTIDOR'
           and repartidor_id = (select public.usuario_actual_id())::text);

drop policy if exists lectura_empresa on public.nominas_pago;
drop policy if exists lectura_personal on public.nominas_pago;
create policy lectura_personal on public.nominas_pago for select to authenticated
    using (tenant_id = (select public.usuario_actual_tenant())
           and (select public.rol_actual()) in ('ADMINISTRADOR', 'EMPLEADO'));

drop policy if exists lectura_empresa on public.estadisticas_repartidor;
drop policy if exists lectura_personal on public.estadisticas_repartidor;
drop policy if exists lectura_repartidor on public.estadisticas_repartidor;
create policy lectura_personal on public.estadisticas_repartidor for select to authenticated
    using (tenant_id = (select public.usuario_actual_tenant())
           and (select public.rol_actual()) in ('ADMINISTRADOR', 'EMPLEADO'));
drop policy if exists lectura_repartidor on public.estadisticas_repartidor;
create policy lectura_repartidor on public.estadisticas_repartidor for select to authenticated
    using (tenant_id = (select public.usuario_actual_tenant()) and (select public.rol_actual()) = 'REPARTIDOR'
           and repartidor_id = (select public.usuario_actual_id())::text);

