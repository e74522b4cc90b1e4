-- The courier chat's rules. Staff (administrators and employees) read and keep their company's conversations; a
-- courier reads only the conversations that name him, and writes and marks read only there. Realtime follows the
-- read rules, so a courier's channels carry his own conversation and nobody else's. Deleting a conversation is
-- the administrators' alone and takes its messages with it (the foreign key cascades); a message is never deleted
-- on its own.

-- Whether the caller may write in the chat: as puede_escribir(), except that a suspended courier of an active
-- company still may, because his suspension page sends him to the chat to reach his company.
create or replace function public.puede_escribir_chat() returns boolean
language sql stable security definer set search_path = public, pg_catalog as $$
    select public.puede_escribir() or coalesce((
        select upper(u.rol) = 'REPARTIDOR'
            and exists (select 1 from public.tenants t where t.id = u.tenant_id and t.activo is true)
        from public.usuarios u join auth.users a on a.id = u.auth_id
        where u.auth_id = auth.uid()), false)
$$;
revoke execute on function public.puede_escribir_chat() from public, anon;
grant execute on function public.puede_escribir_chat() to authenticated, service_role;

-- Conversations.
drop policy if exists lectura_empresa on public.conversaciones_soporte;
drop policy if exists baja_personal on public.conversaciones_soporte;
drop policy if exists lectura_personal on public.conversaciones_soporte;
drop policy if exists lectura_repartidor on public.conversaciones_soporte;
drop policy if exists baja_admin on public.conversaciones_soporte;

drop policy if exists lectura_personal on public.conversaciones_soporte;
create policy lectura_personal on public.conversaciones_soporte for select to authenticated
    using (tenant_id = (select public.usuario_actual_tenant())
           and (select public.rol_actual()) in ('ADMINISTRADOR', 'EMPLEADO'));
drop policy if exists lectura_repartidor on public.conversaciones_soporte;
create policy lectura_repartidor on public.conversaciones_soporte for select to authenticated
    using (tenant_id = (select public.usuario_actual_tenant()) and (select public.rol_actual()) = 'REPARTIDOR'
           and repartidor_auth_id = (select auth.uid()));
drop policy if exists baja_admin on public.conversaciones_soporte;
create policy baja_admin on public.conversaciones_soporte for delete to authenticated
    using (tenant_id = (select public.usuario_actual_tenant()) and (select public.rol_actual()) = 'ADMINISTRADOR'
           and (select public.puede_escribir()));

-- Staff change only the state; the time of the last message is the backend's (its trigger has definer rights).
drop trigger if exists conversaciones_soporte_columnas_admin on public.conversaciones_soporte;
drop trigger if exists conversaciones_soporte_columnas_empleado on public.conversaciones_soporte;
create or replace trigger conversaciones_soporte_columnas_admin before update on public.conversaciones_soporte
    for each row execute function public.limitar_columnas('ADMINISTRADOR', 'estado');
create or replace trigger conversaciones_soporte_columnas_empleado before update on public.conversaciones_soporte
    for each row execute function public.limitar_columnas('EMPLEADO', 'estado');

-- Messages.
drop policy if exists lectura_empresa on public.mensajes_soporte;
drop policy if exists baja_personal on public.mensajes_soporte;
drop policy if exists alta_repartidor on public.mensajes_soporte;
drop policy if exists marca_repartidor on public.mensajes_soporte;
drop policy if exists lectura_personal on public.mensajes_soporte;
drop policy if exists lectura_repartidor on public.mensajes_soporte;

drop policy if exists lectura_personal on public.mensajes_soporte;
create policy lectura_personal on public.mensajes_soporte for select to authenticated
    using ((select public.rol_actual()) in ('ADMINISTRADOR', 'EMPLEADO')
           and exists (select 1 from public.conversaciones_soporte c
                       where c.id = conversacion_id and c.tenant_id = (select public.usuario_actual_tenant())));
drop policy if exists lectura_repartidor on public.mensajes_soporte;
create policy lectura_repartidor on public.mensajes_soporte for select to authenticated
    using ((select public.rol_actual()) = 'REPARTIDOR'
           and exists (select 1 from public.conversaciones_soporte c
                       where c.id = conversacion_id and c.tenant_id = (select public.usuario_actual_tenant())
                         and c.repartidor_auth_id = (select auth.uid())));
drop policy if exists alta_repartidor on public.mensajes_soporte;
create policy alta_repartidor on public.mensajes_soporte for insert to authenticated
    with check ((select public.rol_actual()) = 'REPARTIDOR' and (select public.puede_escribir_chat())
                and remitente_auth_id = (select auth.uid())
                and (tenant_id is null or tenant_id = (select public.usuario_actual_tenant()))
                and exists (select 1 from public.conversaciones_soporte c
                            where c.id = conversacion_id and c.tenant_id = (select public.usuario_actual_tenant())
                              and c.repartidor_auth_id = (select auth.uid())));
-- A courier marks read only what others wrote to him.
drop policy if exists marca_repartidor on public.mensajes_soporte;
create policy marca_repartidor on public.mensajes_soporte for update to authenticated
    using ((select public.rol_actual()) = 'REPARTIDOR' and (select public.puede_escribir_chat())
           and remitente_auth_id is distinct from (select auth.uid())
           and exists (select 1 from public.conversaciones_soporte c
                       where c.id = conversacion_id and c.tenant_id = (select public.usuario_actual_tenant())
                         and c.repartidor_auth_id = (select auth.uid())));

-- A message carries its conversation's company, so the company-wide counts and channels see every message; the
-- client sends it when it knows it, the backend fills it in when it does not.
create or replace function public.mensajes_soporte_tenant() returns trigger
language plpgsql security definer set search_path = public, pg_catalog as $$
begin
    if new.tenant_id is null then
        select c.tenant_id into new.tenant_id from public.conversaciones_soporte c where c.id = new.conversacion_id;
    end if;
    return new;
end
$$;
drop trigger if exists mensajes_soporte_tenant on public.mensajes_soporte;
create or replace trigger mensajes_soporte_tenant before insert on public.mensajes_soporte
    for each row execute function public.mensajes_soporte_tenant();

-- The lists' summaries, so a list loads in a fixed number of reads however many conversations or messages there
-- are. Invoker rights: the caller sees only what the rules above let him read.

-- Per conversation of a company: its newest message and the messages others wrote that are still unread.
create or replace function public.resumen_conversaciones_soporte(p_tenant_id uuid)
returns table (conversacion_id uuid, ultimo_mensaje text, ultimo_mensaje_at timestamptz, no_leidos uuid[])
language sql stable set search_path = public, pg_catalog as $$
    select c.id, u.mensaje, u.created_at,
           coalesce((select array_agg(m.id order by m.created_at) from public.mensajes_soporte m
                     where m.conversacion_id = c.id and m.leido = false
                       and m.remitente_auth_id <> auth.uid()), '{}')
    from public.conversaciones_soporte c
    left join lateral (select m.mensaje, m.created_at from public.mensajes_soporte m
                       where m.conversacion_id = c.id order by m.created_at desc, m.id desc limit 1) u on true
    where c.tenant_id = p_tenant_id
$$;

-- Per author of one conversation other than the caller: his newest message and his messages still unread.
create or replace function public.resumen_remitentes_soporte(p_conversacion_id uuid)
returns table (remitente_auth_id uuid, ultimo_mensaje text, ultimo_mensaje_at timestamptz, no_leidos uuid[])
language sql stable set search_path = public, pg_catalog as $$
    select r.remitente_auth_id, l.mensaje, l.created_at, r.no_leidos
    from (select m.remitente_auth_id,
                 coalesce(array_agg(m.id order by m.created_at) filter (where m.leido = false), '{}') as no_leidos
          from public.mensajes_soporte m
          where m.conversacion_id = p_conversacion_id and m.remitente_auth_id is not null
            and m.remitente_auth_id <> auth.uid()
          group by m.remitente_auth_id) r
    cross join lateral (select m.mensaje, m.created_at from public.mensajes_soporte m
                        where m.conversacion_id = p_conversacion_id and m.remitente_auth_id = r.remitente_auth_id
                        order by m.created_at desc, m.id desc limit 1) l
$$;

grant execute on function public.resumen_conversaciones_soporte(uuid), public.resumen_remitentes_soporte(uuid)
    to authenticated, service_role;

create index if not exists mensajes_soporte_no_leidos_idx on public.mensajes_soporte (conversacion_id)
    where leido = false;
