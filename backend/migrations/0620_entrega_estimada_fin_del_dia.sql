-- The estimated delivery is the last moment of the planned delivery day itself (23:59:59), not the next day's
-- midnight: every text that shows it names the chosen day, and the order is overdue from the next day on.
create or replace function public.ordenes_antes_de_escribir() returns trigger
language plpgsql security definer set search_path = public, pg_catalog as $$
begin
    if tg_op = 'INSERT' then
        if new.numero_orden is null or current_setting('role') not in ('service_role', 'none') then
            insert into public.ordenes_contadores as c (tenant_id, ultimo_numero) values (new.tenant_id, 1001)
            on conflict (tenant_id) do update set ultimo_numero = c.ultimo_numero + 1
            returning ultimo_numero::text into new.numero_orden;
        end if;
        if new.fecha_estimada_entrega is null and new.fecha_entrega is not null then
            new.fecha_estimada_entrega := date_trunc('day', new.fecha_entrega) + interval '1 day' - interval '1 second';
        end if;
    else
        new.numero_orden := old.numero_orden;
        if new.fecha_entrega is distinct from old.fecha_entrega
           and new.estado not in ('ENTREGADO', 'RECOGIDO', 'CANCELADA') then
            new.fecha_estimada_entrega := date_trunc('day', new.fecha_entrega) + interval '1 day' - interval '1 second';
        end if;
    end if;
    return new;
end
$$;

-- Orders stored before: the next day's midnight the backend filled in becomes the end of their own day.
update public.ordenes
set fecha_estimada_entrega = fecha_estimada_entrega - interval '1 second'
where fecha_entrega is not null
  and fecha_estimada_entrega = date_trunc('day', fecha_entrega) + interval '1 day';
