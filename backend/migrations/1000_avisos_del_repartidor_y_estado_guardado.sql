-- An order notice speaks for the stored order only. The functions used to announce whatever state the caller's
-- body named, so any member of a company could tell a customer that an order "fue entregado" when it was not,
-- and a courier could send notices about any order of his company. They now compare the body's state with the
-- stored one, and learn here whether the order is the calling courier's: named by him under the scanner's rule
-- (nombre_repartidor_igual, 0601) or any order for a master courier, the orders whose delivery columns he may
-- write. The privileged key's, as before.
drop function if exists public.destinos_de_orden(uuid, uuid);
create or replace function public.destinos_de_orden(p_orden uuid, p_tenant_id uuid, p_remitente uuid default null)
returns jsonb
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
        'asignada_al_remitente', exists (select 1 from public.usuarios u
                                         where u.auth_id = p_remitente and u.tenant_id = o.tenant_id
                                           and upper(btrim(u.rol)) = 'REPARTIDOR'
                                           and (coalesce(u.repartidor_master, false)
                                                or public.nombre_repartidor_igual(o.repartidor_nombre, u.nombre))),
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
revoke execute on function public.destinos_de_orden(uuid, uuid, uuid) from public, anon, authenticated;
grant execute on function public.destinos_de_orden(uuid, uuid, uuid) to service_role;
