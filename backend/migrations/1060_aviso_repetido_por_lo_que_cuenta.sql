-- A notice is a repeat by what it tells, not by the name of its kind. An order's creation is told as the kind
-- "orden_creada" or as its state POR ENVIAR without a kind ("por_enviar"); both say the order was registered, but
-- as kinds they differ, so a caller that alternated them had the latest notice never match: six deliveries of one
-- notice in a minute. Kinds are compared as the event they tell.

-- The event a notice's kind tells: "orden_creada" is the state POR ENVIAR's; every other kind is its own.
create or replace function public.aviso_suceso(p_tipo text) returns text
language sql immutable set search_path = pg_catalog as $$
    select case when p_tipo = 'orden_creada' then 'por_enviar' else p_tipo end
$$;
revoke execute on function public.aviso_suceso(text) from public, anon, authenticated;
grant execute on function public.aviso_suceso(text) to service_role;

-- registrar_aviso as in 1050, but a repeat is judged by what the notice tells (aviso_suceso), not by the name of
-- its kind. The company's notices are counted and compared one call at a time (a lock per company and
-- function), so neither a burst nor two copies of one notice pass together. Answers {"id", "repetido"}.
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
        repetido := found
            and public.aviso_suceso(anterior) is not distinct from public.aviso_suceso(left(p_tipo, 40));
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
