-- Support tickets. A company's administrator opens a ticket, always waiting for acceptance and under his own
-- name; from then on only the platform administrator (the support desk) moves it. Messages are written under the
-- caller's own id, as "empresa" by the company and as "soporte" by the desk; the company writes only while the
-- desk has the ticket open or in progress. The desk's rejection closes the ticket and posts its notice in one
-- call. Read rules (and so realtime) stay as they are: a company reads its own tickets, the desk every one.

create or replace function public.soporte_tickets_reglas() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
begin
    if current_user not in ('anon', 'authenticated') then
        return new;
    end if;
    if tg_op = 'INSERT' then
        if coalesce(new.estado, '') <> 'pendiente' or new.assigned_to is not null then
            raise exception 'permission denied: a ticket starts waiting for acceptance' using errcode = '42501';
        end if;
        if new.created_by is distinct from auth.uid() then
            raise exception 'permission denied: a ticket is created under its author''s own id'
                using errcode = '42501';
        end if;
        return new;
    end if;
    -- The company, the author, the text and the time of a ticket never change.
    if (to_jsonb(new) - array['estado', 'assigned_to']) is distinct from (to_jsonb(old) - array['estado', 'assigned_to'])
    then
        raise exception 'permission denied: only estado, assigned_to may change here' using errcode = '42501';
    end if;
    return new;
end
$$;
drop trigger if exists soporte_tickets_reglas on public.soporte_tickets;
create or replace trigger soporte_tickets_reglas before insert or update on public.soporte_tickets
    for each row execute function public.soporte_tickets_reglas();

-- The state of a message's ticket, read with definer rights: the trigger below runs as the caller.
create or replace function public.estado_de_ticket(ticket uuid) returns text
language sql stable security definer set search_path = public, pg_catalog as $$
    select t.estado from public.soporte_tickets t where t.id = ticket
$$;
revoke execute on function public.estado_de_ticket(uuid) from public, anon;
grant execute on function public.estado_de_ticket(uuid) to authenticated, service_role;

create or replace function public.soporte_mensajes_reglas() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
declare
    tipo text;
begin
    if current_user not in ('anon', 'authenticated') then
        return new;
    end if;
    if tg_op = 'UPDATE' then
        if (to_jsonb(new) - 'leido') is distinct from (to_jsonb(old) - 'leido') then
            raise exception 'permission denied: only leido may change here' using errcode = '42501';
        end if;
        return new;
    end if;
    if new.sender_id is distinct from auth.uid() then
        raise exception 'permission denied: a message is written under its author''s own id' using errcode = '42501';
    end if;
    tipo := case when public.es_super_admin() then 'soporte' else 'empresa' end;
    if new.sender_type is distinct from tipo then
        raise exception 'permission denied: this author writes as "%"', tipo using errcode = '42501';
    end if;
    if tipo = 'empresa' and coalesce(public.estado_de_ticket(new.ticket_id), '') not in ('abierto', 'en_progreso') then
        raise exception 'permission denied: the ticket is not open' using errcode = '42501';
    end if;
    return new;
end
$$;
drop trigger if exists soporte_mensajes_reglas on public.soporte_mensajes;
create or replace trigger soporte_mensajes_reglas before insert or update on public.soporte_mensajes
    for each row execute function public.soporte_mensajes_reglas();

-- Every company's tickets with the company's name, newest first: the desk's alone.
create or replace function public.get_all_soporte_tickets() returns json
language plpgsql stable set search_path = public, pg_catalog as $$
begin
    if not public.es_super_admin() then
        raise exception 'permission denied: only the support desk reads every ticket' using errcode = '42501';
    end if;
    return (select coalesce(json_agg(x order by x.created_at desc), '[]'::json)
            from (select t.*, (select json_build_object('nombre', te.nombre, 'slug', te.slug)
                               from public.tenants te where te.id = t.tenant_id) as tenants
                  from public.soporte_tickets t) x);
end
$$;

-- The desk's rejection of a ticket that waits for acceptance: closed, assigned to the caller, and the notice
-- posted as his message, together or not at all. Answers the ticket's row as stored.
create or replace function public.rechazar_soporte_ticket(p_ticket_id uuid) returns json
language plpgsql security definer set search_path = public, pg_catalog as $$
declare
    fila public.soporte_tickets;
begin
    if not public.es_super_admin() then
        raise exception 'permission denied: only the support desk rejects tickets' using errcode = '42501';
    end if;
    update public.soporte_tickets set estado = 'cerrado', assigned_to = auth.uid()::text
        where id = p_ticket_id and estado = 'pendiente'
        returning * into fila;
    if not found then
        raise exception 'El ticket ya no está pendiente de aceptación' using errcode = 'P0001';
    end if;
    insert into public.soporte_mensajes (ticket_id, sender_id, sender_type, mensaje)
        values (p_ticket_id, auth.uid(), 'soporte',
                'Su solicitud ha sido aplazada o cancelada debido al alto volumen de solicitudes. Por favor, '
                'intente nuevamente dentro de 24 horas mínimo. Gracias por su comprensión.');
    return to_json(fila);
end
$$;
revoke execute on function public.rechazar_soporte_ticket(uuid) from public, anon;
grant execute on function public.rechazar_soporte_ticket(uuid) to authenticated, service_role;

create index if not exists soporte_tickets_created_idx on public.soporte_tickets (created_at desc);
