-- The record of a notice kept the caller's whole request body: five notices each carrying a 1.9 MB key of junk
-- added 9.7 MB to a table every company shares and nothing pruned. A record now keeps what it is for: who sent
-- (usuario_auth_id), about which order (orden_id), through which channel (funcion), to whom (destino), the
-- rendered subject (asunto), when (created_at) and the outcome (estado); of the request only the keys the
-- program's requests have, each value bounded. Records older than 30 days go (backend/README.md), far beyond
-- the one-minute windows the limits count.

alter table public.avisos_enviados add column if not exists orden_id uuid;
alter table public.avisos_enviados add column if not exists asunto text;

-- A scalar of the request as the record keeps it: a text cut to `p_largo` characters, a truth value or null as
-- it is, a number of ordinary length; anything else (an object, a list, a number of thousands of digits) is
-- dropped (null).
create or replace function public.aviso_valor_acotado(p_valor jsonb, p_largo integer) returns jsonb
language sql immutable set search_path = pg_catalog as $$
    select case jsonb_typeof(p_valor)
               when 'string' then to_jsonb(left(p_valor #>> '{}', p_largo))
               when 'boolean' then p_valor
               when 'null' then p_valor
               when 'number' then case when octet_length(p_valor::text) <= 40 then p_valor end
           end
$$;

-- The request body as the record keeps it: the keys of the program's order notices and mass e-mail (and of the
-- order they carry), each value bounded, at most ten picture addresses; unknown keys are dropped.
create or replace function public.aviso_cuerpo_registrado(p_cuerpo jsonb) returns jsonb
language sql immutable set search_path = public, pg_catalog as $$
    select coalesce(jsonb_object_agg(k.clave, k.valor), '{}'::jsonb)
    from (
        select c.clave, public.aviso_valor_acotado(p_cuerpo -> c.clave, c.largo) as valor
        from (values ('email', 320), ('telefono', 64), ('tenant_id', 64), ('tipo', 40), ('tipo_destinatario', 8),
                     ('titulo', 300), ('mensaje', 2000)) c (clave, largo)
        where jsonb_typeof(p_cuerpo) = 'object' and p_cuerpo ? c.clave
        union all
        select 'orden', (select coalesce(jsonb_object_agg(o.clave, o.valor), '{}'::jsonb)
                         from (select c.clave, public.aviso_valor_acotado(p_cuerpo -> 'orden' -> c.clave, 300) as valor
                               from unnest(array['id', 'numero_orden', 'emisor', 'receptor', 'estado',
                                                 'direccion_destino', 'fecha_entrega', 'fecha_estimada_entrega',
                                                 'provincia_destino', 'pais_destino', 'repartidor',
                                                 'repartidor_nombre', 'entregado_por', 'destinatario_nombre',
                                                 'tenant_id', 'foto_entrega_url', 'foto_entrega', 'tiene_remesa',
                                                 'cantidad_remesa', 'firma_url', 'requiere_firma']) c (clave)
                               where p_cuerpo -> 'orden' ? c.clave) o
                         where o.valor is not null)
        where jsonb_typeof(p_cuerpo -> 'orden') = 'object'
        union all
        select 'imagenes_urls', (select coalesce(jsonb_agg(to_jsonb(left(i.url #>> '{}', 500)) order by i.n), '[]')
                                 from (select e.url, e.n from jsonb_array_elements(p_cuerpo -> 'imagenes_urls')
                                                             with ordinality e (url, n)
                                       where jsonb_typeof(e.url) = 'string' order by e.n limit 10) i)
        where jsonb_typeof(p_cuerpo -> 'imagenes_urls') = 'array'
    ) k
    where k.valor is not null
$$;
revoke execute on function public.aviso_valor_acotado(jsonb, integer) from public, anon, authenticated;
revoke execute on function public.aviso_cuerpo_registrado(jsonb) from public, anon, authenticated;
grant execute on function public.aviso_valor_acotado(jsonb, integer) to service_role;
grant execute on function public.aviso_cuerpo_registrado(jsonb) to service_role;

-- Records already stored: past the retention they go, the rest keep only what a record keeps.
delete from public.avisos_enviados where created_at < now() - interval '30 days';
update public.avisos_enviados
   set payload = public.aviso_cuerpo_registrado(payload),
       destino = left(destino, 320),
       tipo = left(tipo, 40),
       orden_id = case when payload -> 'orden' ->> 'id'
                                ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
                       then (payload -> 'orden' ->> 'id')::uuid end;

alter table public.avisos_enviados drop constraint if exists avisos_enviados_acotado;
alter table public.avisos_enviados add constraint avisos_enviados_acotado check (
    char_length(funcion) <= 40 and char_length(destino) <= 320 and char_length(tipo) <= 40
    and char_length(asunto) <= 300 and octet_length(payload::text) <= 65536);

-- Records a notice unless the caller (p_usuario) or the company already sent their share of the last minute;
-- then it raises with status 429. The company's notices are counted one call at a time (a lock per company and
-- function), so a burst of calls cannot all pass the count together. Answers the record's id.
drop function if exists public.registrar_aviso(text, uuid, uuid, text, text, jsonb);
drop function if exists public.registrar_aviso(text, uuid, uuid, text, text, uuid, text, jsonb);
create or replace function public.registrar_aviso(p_funcion text, p_tenant_id uuid, p_usuario uuid, p_destino text,
                                                  p_tipo text, p_orden uuid, p_asunto text, p_payload jsonb)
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
    insert into public.avisos_enviados (funcion, tenant_id, usuario_auth_id, destino, tipo, orden_id, asunto,
                                        payload, created_at)
    values (p_funcion, p_tenant_id, p_usuario, left(p_destino, 320), left(p_tipo, 40), p_orden, left(p_asunto, 300),
            public.aviso_cuerpo_registrado(p_payload), clock_timestamp())
    returning id into nuevo;
    return nuevo;
end
$$;
revoke execute on function public.registrar_aviso(text, uuid, uuid, text, text, uuid, text, jsonb)
    from public, anon, authenticated;
grant execute on function public.registrar_aviso(text, uuid, uuid, text, text, uuid, text, jsonb) to service_role;

-- Each record removes records past the retention, as the courier positions are pruned (0940): nothing runs on a
-- schedule. Of every company, so a company that stopped sending loses its old records too; through the index on
-- the time, a bounded batch, and skipping rows another record's prune holds, so parallel notices never wait for
-- or deadlock with each other. Once the table is pruned each record finds the few that crossed the line since.
create index if not exists avisos_enviados_hora_idx on public.avisos_enviados (created_at);

create or replace function public.podar_avisos_enviados() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
begin
    delete from public.avisos_enviados
     where id in (select a.id from public.avisos_enviados a
                  where a.created_at < now() - interval '30 days'
                  order by a.created_at limit 1000 for update skip locked);
    return null;
end
$$;
drop trigger if exists avisos_enviados_retencion on public.avisos_enviados;
create or replace trigger avisos_enviados_retencion after insert on public.avisos_enviados
    for each row execute function public.podar_avisos_enviados();
