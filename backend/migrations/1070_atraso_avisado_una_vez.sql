-- A sender is told once that his order is late, for each estimated moment it passed. Every load of an orders
-- table marks the late orders "ATRASADO" and tells their senders; the marking is written again whenever the
-- order comes back to a state it marks (staff moved it back, or a stale page marked it), and two administrators'
-- pages mark at once. Each writer looked at what it had read, so the same lateness was told again and again. The
-- claim below is where the writers meet: one row per order and estimated moment, the second insert refused
-- (unique_violation), which every writer takes as "already told". A new estimated moment (the delivery date was
-- changed) is a new lateness and is told again.

create table if not exists public.atrasos_avisados (
    orden_id uuid not null references public.ordenes (id) on delete cascade,
    fecha_estimada_entrega timestamp not null, -- the moment that passed, as the order held it
    tenant_id uuid not null references public.tenants (id) on delete cascade,
    created_at timestamptz not null default now(),
    primary key (orden_id, fecha_estimada_entrega)
);
create index if not exists atrasos_avisados_empresa_idx on public.atrasos_avisados (tenant_id);

-- The claim is taken from the order as it stands, whatever the caller sent: its company and estimated moment.
-- No claim (no row, nothing refused) for an order the caller cannot read, or one that is not "ATRASADO" with an
-- estimated moment any more (a courier took it out meanwhile: its sender is not told it is late).
create or replace function public.atraso_avisado_de_la_orden() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
begin
    select o.tenant_id, o.fecha_estimada_entrega into new.tenant_id, new.fecha_estimada_entrega
      from public.ordenes o
     where o.id = new.orden_id and o.estado = 'ATRASADO' and o.fecha_estimada_entrega is not null;
    if not found then
        return null;
    end if;
    return new;
end
$$;
drop trigger if exists atraso_avisado_de_la_orden on public.atrasos_avisados;
create trigger atraso_avisado_de_la_orden before insert on public.atrasos_avisados
    for each row execute function public.atraso_avisado_de_la_orden();

-- The company's staff claim (the orders table runs for administrators and employees) and read their claims; a
-- claim is never changed or removed by a client.
alter table public.atrasos_avisados enable row level security;
revoke all on public.atrasos_avisados from anon, authenticated;
grant select, insert on public.atrasos_avisados to authenticated;
grant all on public.atrasos_avisados to service_role;
drop policy if exists lectura_personal on public.atrasos_avisados;
create policy lectura_personal on public.atrasos_avisados for select to authenticated
    using ((select public.es_super_admin())
           or (tenant_id = (select public.usuario_actual_tenant())
               and (select public.rol_actual()) in ('ADMINISTRADOR', 'EMPLEADO')));
drop policy if exists alta_personal on public.atrasos_avisados;
create policy alta_personal on public.atrasos_avisados for insert to authenticated
    with check ((select public.puede_escribir())
                and ((select public.es_super_admin())
                     or (tenant_id = (select public.usuario_actual_tenant())
                         and (select public.rol_actual()) in ('ADMINISTRADOR', 'EMPLEADO'))));

-- Orders stored "ATRASADO" before this were told when they were marked.
insert into public.atrasos_avisados (orden_id, fecha_estimada_entrega, tenant_id)
select o.id, o.fecha_estimada_entrega, o.tenant_id
  from public.ordenes o
 where o.estado = 'ATRASADO' and o.fecha_estimada_entrega is not null
on conflict do nothing;
