-- The customers pages: every sender and recipient of a company read newest first in pages, and a bulk delete
-- that is one request for any number of chosen rows (the ids travel in the body: thousands do not fit in an
-- address). Both functions run with the caller's rights, so the row rules decide as for a plain request.

create index if not exists emisores_tenant_creado_idx on public.emisores (tenant_id, created_at desc, id desc);
create index if not exists destinatarios_tenant_creado_idx
    on public.destinatarios (tenant_id, created_at desc, id desc);

-- Of the given senders or recipients of the company, the ones its orders still name.
create or replace function public.clientes_en_uso(p_tabla text, p_tenant_id uuid, p_ids uuid[])
returns table (id uuid)
language plpgsql stable security invoker set search_path = public, pg_catalog as $$
begin
    if p_tabla = 'emisores' then
        return query select distinct o.emisor_id from public.ordenes o
                      where o.tenant_id = p_tenant_id and o.emisor_id = any (p_ids);
    elsif p_tabla = 'destinatarios' then
        return query select distinct o.destinatario_id from public.ordenes o
                      where o.tenant_id = p_tenant_id and o.destinatario_id = any (p_ids);
    else
        raise exception 'tabla no admitida: %', p_tabla using errcode = '22023';
    end if;
end
$$;

-- Deletes the given senders or recipients of the company in one statement and answers the deleted ids. A row
-- that orders still name makes the foreign key refuse the whole statement: nothing is deleted then.
create or replace function public.eliminar_clientes(p_tabla text, p_tenant_id uuid, p_ids uuid[])
returns table (id uuid)
language plpgsql volatile security invoker set search_path = public, pg_catalog as $$
begin
    if p_tabla = 'emisores' then
        return query delete from public.emisores e
                      where e.tenant_id = p_tenant_id and e.id = any (p_ids) returning e.id;
    elsif p_tabla = 'destinatarios' then
        return query delete from public.destinatarios d
                      where d.tenant_id = p_tenant_id and d.id = any (p_ids) returning d.id;
    else
        raise exception 'tabla no admitida: %', p_tabla using errcode = '22023';
    end if;
end
$$;

grant execute on function public.clientes_en_uso(text, uuid, uuid[]) to authenticated, service_role;
grant execute on function public.eliminar_clientes(text, uuid, uuid[]) to authenticated, service_role;
