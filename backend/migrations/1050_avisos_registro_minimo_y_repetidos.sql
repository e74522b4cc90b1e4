-- The notice record keeps only what a notice is, and a notice told once is not told again.
--
-- 1. An order notice's record kept every key of the order payload at its bound (a title, a message, ten picture
--    addresses and eighteen order keys of 300 characters): 200 notices of one order by one courier added 7.8 MB,
--    42 kB each, kept 30 days. The record already holds the channel, the company, the caller, the order, the
--    kind, the destination and the subject; of the request an order notice now keeps the address or phone as
--    given, the kind, whom it went to (`tipo_destinatario`: the order's recipient, or its sender) and the order's
--    id and state, a few hundred bytes. The mass e-mail keeps its texts and pictures, a few kB at most.
-- 2. Texts were cut by characters, but a record is bounded in bytes: a control character takes six once
--    escaped, so a payload that passed every cut broke the record's size check and the function answered 500.
--    Texts are now cut by the bytes they take as stored, on a character's edge, without control characters (a
--    line break or tab of the mass e-mail's message stays).
-- 3. The same customer got the same "entregado" notice ten times in a row. A notice whose order, kind,
--    destination and recipient kind are those of the latest notice of that order to that destination, sent or
--    still on its way within the last hour, is a repeat: recorded as such ('repetido'), counted against the
--    limits, and not handed to the mail or WhatsApp service again. Repeats meet under the company's lock, so
--    two at once make one delivery.

-- A text of the request as the record keeps it: control characters dropped (tabs and line breaks too, unless
-- `p_lineas`), then cut to at most `p_bytes` bytes as the record stores it (JSON-escaped, without its quotes), on
-- a character's edge. Anything but a text is dropped (null).
create or replace function public.aviso_texto_acotado(p_valor jsonb, p_bytes integer, p_lineas boolean default false)
returns jsonb
language sql immutable set search_path = pg_catalog as $$
    select case when jsonb_typeof(p_valor) = 'string' then (
        select to_jsonb(coalesce(string_agg(c.ch, '' order by c.n), ''))
        from (select x.ch, x.n,
                     sum(octet_length(to_jsonb(x.ch)::text) - 2) over (order by x.n) as hasta
              from regexp_split_to_table(
                       left(regexp_replace(p_valor #>> '{}',
                                           case when p_lineas then '[\x01-\x08\x0b\x0c\x0e-\x1f\x7f]'
                                                else '[\x01-\x1f\x7f]' end, '', 'g'),
                            p_bytes),
                       '') with ordinality x (ch, n)) c
        where c.hasta <= p_bytes)
    end
$$;

-- The request as the record keeps it (see above). Applied to the functions' own account of a notice and to
-- records stored before, whatever keys they hold.
create or replace function public.aviso_cuerpo_registrado(p_cuerpo jsonb) returns jsonb
language sql immutable set search_path = public, pg_catalog as $$
    select case
        when jsonb_typeof(p_cuerpo) <> 'object' then '{}'::jsonb
        when p_cuerpo ->> 'tipo' = 'email_masivo' then jsonb_strip_nulls(jsonb_build_object(
            'email', public.aviso_texto_acotado(p_cuerpo -> 'email', 320),
            'tipo', 'email_masivo',
            'titulo', public.aviso_texto_acotado(p_cuerpo -> 'titulo', 300),
            'mensaje', public.aviso_texto_acotado(p_cuerpo -> 'mensaje', 2000, true),
            'imagenes_urls',
                case when jsonb_typeof(p_cuerpo -> 'imagenes_urls') = 'array' then
                    (select coalesce(jsonb_agg(public.aviso_texto_acotado(i.url, 256) order by i.n), '[]'::jsonb)
                     from (select e.url, e.n
                           from jsonb_array_elements(p_cuerpo -> 'imagenes_urls') with ordinality e (url, n)
                           where jsonb_typeof(e.url) = 'string' order by e.n limit 10) i)
                end))
        else jsonb_strip_nulls(jsonb_build_object(
            'email', public.aviso_texto_acotado(p_cuerpo -> 'email', 320),
            'telefono', public.aviso_texto_acotado(p_cuerpo -> 'telefono', 64),
            'tipo', public.aviso_texto_acotado(p_cuerpo -> 'tipo', 40),
            'tipo_destinatario',
                case when jsonb_typeof(p_cuerpo -> 'tipo_destinatario') = 'boolean'
                     then p_cuerpo -> 'tipo_destinatario' end,
            'orden',
                case when jsonb_typeof(p_cuerpo -> 'orden') = 'object' then jsonb_strip_nulls(jsonb_build_object(
                    'id', public.aviso_texto_acotado(p_cuerpo -> 'orden' -> 'id', 64),
                    'estado', public.aviso_texto_acotado(p_cuerpo -> 'orden' -> 'estado', 40)))
                end))
    end
$$;
revoke execute on function public.aviso_texto_acotado(jsonb, integer, boolean) from public, anon, authenticated;
revoke execute on function public.aviso_cuerpo_registrado(jsonb) from public, anon, authenticated;
grant execute on function public.aviso_texto_acotado(jsonb, integer, boolean) to service_role;
grant execute on function public.aviso_cuerpo_registrado(jsonb) to service_role;

-- Records stored before keep only what a record keeps now.
update public.avisos_enviados
   set payload = public.aviso_cuerpo_registrado(payload)
 where payload is distinct from public.aviso_cuerpo_registrado(payload);

alter table public.avisos_enviados drop constraint if exists avisos_enviados_estado_check;
alter table public.avisos_enviados add constraint avisos_enviados_estado_check
    check (estado in ('pendiente', 'enviado', 'fallido', 'repetido'));
alter table public.avisos_enviados drop constraint if exists avisos_enviados_acotado;
alter table public.avisos_enviados add constraint avisos_enviados_acotado check (
    char_length(funcion) <= 40 and char_length(destino) <= 320 and char_length(tipo) <= 40
    and char_length(asunto) <= 300 and octet_length(payload::text) <= 8192);

-- The notices of one order, newest first: where a repeat is looked for.
create index if not exists avisos_enviados_orden_idx
    on public.avisos_enviados (orden_id, created_at) where orden_id is not null;

-- Records a notice unless the caller (p_usuario) or the company already sent their share of the last minute
-- (then it raises with status 429), and tells whether it repeats the latest notice of its order to its
-- destination (above). The company's notices are counted and compared one call at a time (a lock per company and
-- function), so neither a burst nor two copies of one notice pass together. Answers {"id", "repetido"}.
drop function if exists public.registrar_aviso(text, uuid, uuid, text, text, uuid, text, jsonb);
create or replace function public.registrar_aviso(p_funcion text, p_tenant_id uuid, p_usuario uuid, p_destino text,
                                                  p_tipo text, p_orden uuid, p_asunto text, p_payload jsonb)
returns jsonb
language plpgsql volatile set search_path = public, pg_catalog as $$
declare
    limite_usuario integer := 200;
    limite_empresa integer := 1000;
    v_registro jsonb := public.aviso_cuerpo_registrado(p_payload);
    v_destino text := left(p_destino, 320);
    anterior text;
    repetido boolean := false;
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
    if p_orden is not null then
        select a.tipo into anterior
          from public.avisos_enviados a
         where a.orden_id = p_orden and a.created_at > clock_timestamp() - interval '1 hour'
           and a.tenant_id = p_tenant_id and a.funcion = p_funcion and a.destino = v_destino
           and a.estado in ('pendiente', 'enviado')
           and (a.payload -> 'tipo_destinatario') is not distinct from (v_registro -> 'tipo_destinatario')
         order by a.created_at desc, a.id desc
         limit 1;
        repetido := found and anterior is not distinct from left(p_tipo, 40);
    end if;
    insert into public.avisos_enviados (funcion, tenant_id, usuario_auth_id, destino, tipo, orden_id, asunto,
                                        payload, estado, created_at)
    values (p_funcion, p_tenant_id, p_usuario, v_destino, left(p_tipo, 40), p_orden, left(p_asunto, 300), v_registro,
            case when repetido then 'repetido' else 'pendiente' end, clock_timestamp())
    returning id into nuevo;
    return jsonb_build_object('id', nuevo, 'repetido', repetido);
end
$$;
revoke execute on function public.registrar_aviso(text, uuid, uuid, text, text, uuid, text, jsonb)
    from public, anon, authenticated;
grant execute on function public.registrar_aviso(text, uuid, uuid, text, text, uuid, text, jsonb) to service_role;
