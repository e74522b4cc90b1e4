-- A courier's payment requests and weekly statistics, checked by the backend: the client's own checks are a
-- convenience, a crafted request must not reach the payroll.

-- One statistics row per courier and week; the client inserts with "on conflict do nothing".
delete from public.estadisticas_repartidor a using public.estadisticas_repartidor b
    where a.repartidor_id = b.repartidor_id and a.inicio_semana = b.inicio_semana and a.ctid > b.ctid;
alter table public.estadisticas_repartidor drop constraint if exists estadisticas_repartidor_semana_key;
alter table public.estadisticas_repartidor
    add constraint estadisticas_repartidor_semana_key unique (repartidor_id, inicio_semana);

-- A statistics row only for the caller's own id and company.
drop policy if exists alta_propia_del_repartidor on public.estadisticas_repartidor;
create policy alta_propia_del_repartidor on public.estadisticas_repartidor as restrictive for insert to authenticated
    with check (not (select public.es_repartidor_actual())
                or (repartidor_id = ((select public.repartidor_actual())).id::text
                    and tenant_id = ((select public.repartidor_actual())).tenant_id));

-- A new request of a courier: his own id, name and company; a finite amount above 0 and within the cap;
-- finite kilometres of 0 or more; and every listed order one of his company's, delivered to him, not yet
-- settled, and in no other open or accepted request. The count of orders is the list's.
-- Invoker's rights, so that current_user is the caller's API role; the courier reads his company's orders and
-- requests under his own rules.
create or replace function public.solicitudes_pago_validar() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
declare
    yo public.usuarios;
    ids jsonb := coalesce(new.ordenes_incluidas, '[]'::jsonb);
    monto_maximo constant numeric := 1000000; -- the largest amount one request may ask for
    malas int;
begin
    if current_user not in ('anon', 'authenticated') or not public.es_repartidor_actual() then
        return new;
    end if;
    yo := public.repartidor_actual();
    if new.repartidor_id is distinct from yo.id::text or new.tenant_id is distinct from yo.tenant_id then
        raise exception 'permission denied: a payment request is the courier''s own' using errcode = '42501';
    end if;
    new.repartidor_nombre := yo.nombre;
    if new.monto is null or new.monto = 'NaN'::numeric or new.monto <= 0
       or new.monto > monto_maximo then
        raise exception 'invalid amount: a request asks for more than 0 and at most %', monto_maximo
            using errcode = '22023';
    end if;
    if new.kilometros_recorridos is not null
       and (new.kilometros_recorridos = 'NaN'::numeric or new.kilometros_recorridos < 0
            or new.kilometros_recorridos > 100000) then
        raise exception 'invalid distance' using errcode = '22023';
    end if;
    if new.moneda is null or new.moneda not in ('CUP', 'USD') then
        raise exception 'invalid currency' using errcode = '22023';
    end if;
    if jsonb_typeof(ids) <> 'array'
       or exists (select 1 from jsonb_array_elements(ids) e where jsonb_typeof(e) <> 'string') then
        raise exception 'invalid order list' using errcode = '22023';
    end if;
    if (select count(distinct e) from jsonb_array_elements_text(ids) e) <> jsonb_array_length(ids) then
        raise exception 'an order is listed twice' using errcode = '22023';
    end if;
    select count(*) into malas
    from jsonb_array_elements_text(ids) e(id)
    where not exists (
        select 1 from public.ordenes o
        where o.id::text = e.id and o.tenant_id = yo.tenant_id and o.repartidor_nombre = yo.nombre
          and o.estado = 'ENTREGADO' and o.fecha_entrega is not null and o.pagada is not true)
       or exists (
        select 1 from public.solicitudes_pago_repartidores s
        where s.tenant_id = yo.tenant_id and s.estado in ('PENDIENTE', 'ACEPTADO')
          and coalesce(s.ordenes_incluidas, '[]'::jsonb) ? e.id);
    if malas > 0 then
        raise exception 'permission denied: % listed order(s) are not delivered, unpaid orders of this courier free of '
                        'other requests', malas using errcode = '42501';
    end if;
    new.total_ordenes_entregadas := jsonb_array_length(ids);
    new.estado := 'PENDIENTE';
    new.dinero_enviado := false;
    new.aceptado_por := null;
    new.aceptado_por_nombre := null;
    new.fecha_aceptacion := null;
    return new;
end
$$;

drop trigger if exists solicitudes_pago_validar on public.solicitudes_pago_repartidores;
create or replace trigger solicitudes_pago_validar before insert on public.solicitudes_pago_repartidores
    for each row execute function public.solicitudes_pago_validar();
