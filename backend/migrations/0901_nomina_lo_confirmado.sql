-- The payroll pays what the administrator confirmed. The run took every accepted, unsent request at the moment it
-- ran, so a request accepted by someone else while the confirmation was open was paid and flagged without being
-- seen. The run now carries the ids of the requests its confirmation showed and is refused, writing nothing, when
-- the company's accepted, unsent requests are no longer exactly those.

drop function if exists public.ejecutar_nomina_pago(timestamp);

-- Folds the company's accepted, unsent requests into one payroll record per currency (see 0700), when they are
-- exactly `p_solicitudes`. With none pending it writes nothing (`nominas` empty); when they differ it raises
-- 40001 and writes nothing, and the page asks again with what is pending now.
create or replace function public.ejecutar_nomina_pago(p_solicitudes uuid[] default null,
                                                       p_fecha timestamp default null)
returns jsonb
language plpgsql volatile security definer set search_path = public, pg_catalog as $$
declare
    yo public.usuarios := public.administrador_que_decide();
    v_fecha timestamp := public.fecha_de_decision(p_fecha);
    filas public.solicitudes_pago_repartidores[] := '{}';
    ids uuid[] := '{}';
    r public.solicitudes_pago_repartidores;
    monedas text[] := '{}';
    m text;
    clave text;
    claves text[];
    elementos jsonb;
    e jsonb;
    nombre_completo text;
    total numeric;
    ordenes_total int;
    km numeric;
    nomina public.nominas_pago;
    nominas jsonb := '[]'::jsonb;
begin
    if p_solicitudes is null then
        raise exception 'La nómina necesita las solicitudes que se confirmaron' using errcode = '22023';
    end if;
    for r in select * from public.solicitudes_pago_repartidores
              where tenant_id = yo.tenant_id and estado = 'ACEPTADO' and dinero_enviado = false
              order by fecha_aceptacion nulls last, id
                for update loop
        filas := filas || r;
        ids := ids || r.id;
    end loop;
    if cardinality(filas) = 0 then
        return jsonb_build_object('nominas', nominas, 'solicitudes', 0);
    end if;
    if array(select x from unnest(ids) x order by x)
       is distinct from array(select distinct x from unnest(p_solicitudes) x order by x) then
        raise exception 'Los pagos pendientes cambiaron desde la confirmación: revisa el nuevo total y confirma otra vez'
            using errcode = '40001';
    end if;

    foreach r in array filas loop
        m := coalesce(r.moneda, 'CUP');
        if not m = any(monedas) then
            monedas := monedas || m;
        end if;
    end loop;

    foreach m in array monedas loop
        elementos := '{}'::jsonb;
        claves := '{}';
        foreach r in array filas loop
            continue when coalesce(r.moneda, 'CUP') <> m;
            clave := coalesce(r.repartidor_id, '');
            if elementos ? clave then
                e := elementos -> clave;
                e := e || jsonb_build_object(
                    'total_ordenes', (e ->> 'total_ordenes')::int + coalesce(r.total_ordenes_entregadas, 0),
                    'kilometros', (e ->> 'kilometros')::numeric + coalesce(r.kilometros_recorridos, 0),
                    'monto_pagado', (e ->> 'monto_pagado')::numeric + coalesce(r.monto, 0));
            else
                claves := claves || clave;
                nombre_completo := coalesce(nullif(btrim(r.repartidor_nombre), ''), 'Sin nombre');
                e := jsonb_build_object(
                    'repartidor_id', clave,
                    'repartidor_nombre', nombre_completo,
                    'nombre', split_part(nombre_completo, ' ', 1),
                    'apellido', case when strpos(nombre_completo, ' ') > 0
                                     then substr(nombre_completo, strpos(nombre_completo, ' ') + 1) else '' end,
                    'total_ordenes', coalesce(r.total_ordenes_entregadas, 0),
                    'kilometros', coalesce(r.kilometros_recorridos, 0),
                    'monto_pagado', coalesce(r.monto, 0),
                    'moneda', m);
            end if;
            elementos := elementos || jsonb_build_object(clave, e);
        end loop;

        select coalesce(sum((elementos -> k ->> 'monto_pagado')::numeric), 0),
               coalesce(sum((elementos -> k ->> 'total_ordenes')::int), 0),
               coalesce(sum((elementos -> k ->> 'kilometros')::numeric), 0)
          into total, ordenes_total, km
          from unnest(claves) k;
        insert into public.nominas_pago (tenant_id, fecha_envio, total_pagado, moneda, total_repartidores,
                                         total_ordenes, total_kilometros, detalle_repartidores, enviado_por,
                                         enviado_por_nombre)
        values (yo.tenant_id, v_fecha, total, m, cardinality(claves), ordenes_total,
                case when km > 0 then km end,
                (select coalesce(jsonb_agg(elementos -> k order by i), '[]'::jsonb)
                   from unnest(claves) with ordinality as u(k, i)),
                coalesce(auth.uid()::text, ''), coalesce(yo.nombre, 'Admin'))
        returning * into nomina;
        nominas := nominas || to_jsonb(nomina);
    end loop;

    update public.solicitudes_pago_repartidores
       set dinero_enviado = true
     where id = any(ids);
    return jsonb_build_object('nominas', nominas, 'solicitudes', cardinality(filas));
end
$$;
revoke execute on function public.ejecutar_nomina_pago(uuid[], timestamp) from public, anon;
grant execute on function public.ejecutar_nomina_pago(uuid[], timestamp) to authenticated, service_role;
