-- The notice functions (send-order-email, send-order-whatsapp) with the privileged key: where a notice may go
-- and how many may go. Nothing here is a client's.

-- Every notice a function accepted, before it is handed to the mail or WhatsApp service: the count behind the
-- limits, and the record of what went where in a company's name.
create table if not exists public.avisos_enviados (
    id bigserial primary key,
    funcion text not null,
    tenant_id uuid not null references public.tenants (id) on delete cascade,
    usuario_auth_id uuid, -- the caller's account; null for the privileged key
    destino text not null,
    tipo text,
    estado text not null default 'pendiente' check (estado in ('pendiente', 'enviado', 'fallido')),
    payload jsonb not null,
    created_at timestamptz not null default now()
);
create index if not exists avisos_enviados_empresa_idx on public.avisos_enviados (tenant_id, funcion, created_at);
create index if not exists avisos_enviados_usuario_idx
    on public.avisos_enviados (usuario_auth_id, funcion, created_at) where usuario_auth_id is not null;
alter table public.avisos_enviados enable row level security;
revoke all on public.avisos_enviados from anon, authenticated;
grant all on public.avisos_enviados to service_role;
grant usage, select on sequence public.avisos_enviados_id_seq to service_role;

-- Notices a minute, per function: what one caller and what one company may send. A company without a row gets
-- the defaults of registrar_aviso.
create table if not exists public.avisos_limites (
    tenant_id uuid primary key references public.tenants (id) on delete cascade,
    por_minuto_usuario integer not null check (por_minuto_usuario > 0),
    por_minuto_empresa integer not null check (por_minuto_empresa > 0)
);
alter table public.avisos_limites enable row level security;
revoke all on public.avisos_limites from anon, authenticated;
grant all on public.avisos_limites to service_role;

-- Records a notice unless the caller (p_usuario) or the company already sent their share of the last minute;
-- then it raises with status 429. The company's notices are counted one call at a time (a lock per company and
-- function), so a burst of calls cannot all pass the count together. Answers the record's id.
create or replace function public.registrar_aviso(p_funcion text, p_tenant_id uuid, p_usuario uuid, p_destino text,
                                                  p_tipo text, p_payload jsonb)
returns bigint
language plpgsql volatile set search_path = public, pg_catalog as $$
declare
    limite_usuario integer := 200;
    limite_empresa integer := 1000;
    nuevo bigint;
begin
    select coalesce(l.por_minuto_usuario, limite_usuario), coalesce(l.por_minuto_empresa, limite_empresa)
        into limite_usuario, limite_empresa
        from (select 1) uno left join public.avisos_limites l on l.tenant_id = p_tenant_id;
    perform pg_advisory_xact_lock(hashtextextended('avisos:' || p_funcion || ':' || p_tenant_id::text, 0));
    if (select count(*) from public.avisos_enviados a
        where a.tenant_id = p_tenant_id and a.funcion = p_funcion
          and a.created_at > clock_timestamp() - interval '1 minute') >= limite_empresa then
        raise exception 'La empresa alcanzó su límite de avisos por minuto' using errcode = 'PT429';
    end if;
    if p_usuario is not null
       and (select count(*) from public.avisos_enviados a
            where a.usuario_auth_id = p_usuario and a.funcion = p_funcion
              and a.created_at > clock_timestamp() - interval '1 minute') >= limite_usuario then
        raise exception 'Alcanzaste tu límite de avisos por minuto' using errcode = 'PT429';
    end if;
    insert into public.avisos_enviados (funcion, tenant_id, usuario_auth_id, destino, tipo, payload, created_at)
    values (p_funcion, p_tenant_id, p_usuario, p_destino, p_tipo, p_payload, clock_timestamp())
    returning id into nuevo;
    return nuevo;
end
$$;
revoke execute on function public.registrar_aviso(text, uuid, uuid, text, text, jsonb) from public, anon, authenticated;
grant execute on function public.registrar_aviso(text, uuid, uuid, text, text, jsonb) to service_role;

-- Whom an order's notice may reach: the order of that company, its sender's addresses and phones (the sender
-- the order names by id, or the company's senders by the order's sender name, as the pages find him) and its
-- recipient's (the order's own phone, the recipient by id or by name); with what the message tells. Null when
-- the company has no such order.
create or replace function public.destinos_de_orden(p_orden uuid, p_tenant_id uuid) returns jsonb
language sql stable set search_path = public, pg_catalog as $$
    select jsonb_build_object(
        'numero_orden', o.numero_orden,
        'estado', o.estado,
        'emisor', o.emisor_nombre,
        'destinatario', o.destinatario_nombre,
        'direccion_destino', o.direccion_destino,
        'provincia_destino', o.provincia_destino,
        'fecha_estimada_entrega', o.fecha_estimada_entrega,
        'repartidor', o.repartidor_nombre,
        'foto_entrega', o.foto_entrega,
        'empresa', t.nombre,
        'pais', coalesce(nullif(btrim(t.pais_operacion), ''), 'Cuba'),
        'emails_emisor', coalesce((select jsonb_agg(distinct btrim(e.email)) from public.emisores e
                                   where e.tenant_id = o.tenant_id and btrim(coalesce(e.email, '')) <> ''
                                     and (e.id = o.emisor_id or e.nombre = o.emisor_nombre)), '[]'::jsonb),
        'telefonos_emisor', coalesce((select jsonb_agg(distinct btrim(e.telefono)) from public.emisores e
                                      where e.tenant_id = o.tenant_id and btrim(coalesce(e.telefono, '')) <> ''
                                        and (e.id = o.emisor_id or e.nombre = o.emisor_nombre)), '[]'::jsonb),
        'emails_destinatario', coalesce((select jsonb_agg(distinct btrim(d.email)) from public.destinatarios d
                                         where d.tenant_id = o.tenant_id and btrim(coalesce(d.email, '')) <> ''
                                           and (d.id = o.destinatario_id or d.nombre = o.destinatario_nombre)),
                                        '[]'::jsonb),
        'telefonos_destinatario', coalesce((select jsonb_agg(distinct x.telefono) from (
                                                select btrim(o.telefono_destinatario) as telefono
                                                union all
                                                select btrim(d.telefono) from public.destinatarios d
                                                where d.tenant_id = o.tenant_id
                                                  and (d.id = o.destinatario_id or d.nombre = o.destinatario_nombre)
                                            ) x where coalesce(x.telefono, '') <> ''), '[]'::jsonb))
    from public.ordenes o join public.tenants t on t.id = o.tenant_id
    where o.id = p_orden and o.tenant_id = p_tenant_id
$$;
revoke execute on function public.destinos_de_orden(uuid, uuid) from public, anon, authenticated;
grant execute on function public.destinos_de_orden(uuid, uuid) to service_role;

-- Whether `p_email` is the address of one of the company's senders (the only addresses a mass e-mail reaches).
create or replace function public.es_email_de_emisor(p_tenant_id uuid, p_email text) returns boolean
language sql stable set search_path = public, pg_catalog as $$
    select exists (select 1 from public.emisores e
                   where e.tenant_id = p_tenant_id and lower(btrim(e.email)) = lower(btrim(p_email))
                     and btrim(p_email) <> '')
$$;
revoke execute on function public.es_email_de_emisor(uuid, text) from public, anon, authenticated;
grant execute on function public.es_email_de_emisor(uuid, text) to service_role;
