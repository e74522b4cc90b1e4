-- An order names only its own company's customers: a crafted write cannot tie an order to another company's
-- sender or recipient, whose rows the writer could not even read.
create or replace function public.ordenes_clientes_de_la_empresa() returns trigger
language plpgsql security definer set search_path = public as $$
begin
    if new.emisor_id is not null and not exists (
        select 1 from public.emisores e where e.id = new.emisor_id and e.tenant_id = new.tenant_id) then
        raise exception 'the sender belongs to another company' using errcode = '23503';
    end if;
    if new.destinatario_id is not null and not exists (
        select 1 from public.destinatarios d where d.id = new.destinatario_id and d.tenant_id = new.tenant_id) then
        raise exception 'the recipient belongs to another company' using errcode = '23503';
    end if;
    return new;
end
$$;

create or replace trigger ordenes_clientes_de_la_empresa before insert or update of emisor_id, destinatario_id, tenant_id
    on public.ordenes for each row execute function public.ordenes_clientes_de_la_empresa();
