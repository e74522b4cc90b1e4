-- Self-service orders carry the customer's local time, as orders typed by staff carry theirs: the server's clock
-- runs in UTC, hours away from the company's customers, which put their overdue marking hours off.

-- The customer's local date and time as his form sent it, when it is one and lies within the offsets of the
-- world's time zones (and an hour of clock drift) around the present moment; otherwise the server's.
create or replace function public.autoservicio_hora_cliente(p_texto text) returns timestamp
language plpgsql stable set search_path = public, pg_catalog as $$
declare
    v_hora timestamp;
    v_utc timestamp := now() at time zone 'UTC';
begin
    if p_texto is null or p_texto !~ '^\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}(:\d{2}(\.\d{1,6})?)?$' then
        return localtimestamp;
    end if;
    begin
        v_hora := p_texto::timestamp;
    exception when others then
        return localtimestamp;
    end;
    if v_hora < v_utc - interval '13 hours' or v_hora > v_utc + interval '15 hours' then
        return localtimestamp;
    end if;
    return v_hora;
end
$$;

revoke execute on function public.autoservicio_hora_cliente(text) from public, anon, authenticated;

-- The submission. p_datos: emisor_nombre, emisor_email, emisor_telefono, emisor_empresa, destinatario_nombre,
-- destinatario_telefono, destinatario_direccion, provincia, municipio, consejo_popular_batey, codigo_pais,
-- fecha_creacion (the customer's local date and time, ISO 8601 without a zone). Answers
-- {"ok": true, "numero_orden": ...} or a refusal with the form's own message.
create or replace function public.autoservicio_crear_orden(p_tenant_id text, p_datos jsonb) returns jsonb
language plpgsql volatile security definer set search_path = public, pg_catalog as $$
declare
    v_limite jsonb;
    v_empresa public.tenants;
    v_pais text;
    v_codigo text;
    v_emisor_nombre text := btrim(coalesce(p_datos ->> 'emisor_nombre', ''));
    v_emisor_email text := btrim(coalesce(p_datos ->> 'emisor_email', ''));
    v_emisor_telefono text := regexp_replace(coalesce(p_datos ->> 'emisor_telefono', ''), '[^0-9]', '', 'g');
    v_emisor_empresa text := nullif(btrim(coalesce(p_datos ->> 'emisor_empresa', '')), '');
    v_dest_nombre text := btrim(coalesce(p_datos ->> 'destinatario_nombre', ''));
    v_dest_telefono text := regexp_replace(coalesce(p_datos ->> 'destinatario_telefono', ''), '[^0-9]', '', 'g');
    v_dest_direccion text := btrim(coalesce(p_datos ->> 'destinatario_direccion', ''));
    v_provincia text := nullif(p_datos ->> 'provincia', '');
    v_municipio text := nullif(p_datos ->> 'municipio', '');
    v_consejo text := nullif(btrim(coalesce(p_datos ->> 'consejo_popular_batey', '')), '');
    v_emisor_id uuid;
    v_dest_id uuid;
    v_repartidor record;
    v_orden record;
    v_ahora timestamp := public.autoservicio_hora_cliente(p_datos ->> 'fecha_creacion');
begin
    v_limite := public.autoservicio_contar('crear', p_tenant_id);
    if v_limite is not null then
        return v_limite;
    end if;
    if jsonb_typeof(p_datos) is distinct from 'object' then
        return public.autoservicio_rechazo('validacion', 'Datos de la orden no válidos');
    end if;
    -- The form's checks, in its order and with its texts.
    if v_emisor_nombre = '' then
        return public.autoservicio_rechazo('validacion', 'Por favor completa el nombre del emisor');
    end if;
    if v_emisor_email = '' then
        return public.autoservicio_rechazo('validacion', 'Por favor completa el email del emisor (obligatorio)');
    end if;
    if strpos(v_emisor_email, '@') = 0 or strpos(v_emisor_email, '.') = 0 then
        return public.autoservicio_rechazo('validacion', 'Por favor ingresa un email válido para el emisor');
    end if;
    if v_dest_nombre = '' then
        return public.autoservicio_rechazo('validacion', 'Por favor completa el nombre del destinatario');
    end if;
    if v_dest_direccion = '' then
        return public.autoservicio_rechazo('validacion', 'Por favor completa la dirección del destinatario');
    end if;
    if v_provincia is null or v_municipio is null then
        return public.autoservicio_rechazo('validacion', 'Por favor selecciona provincia y municipio del destinatario');
    end if;
    v_empresa := public.autoservicio_empresa(p_tenant_id);
    if v_empresa.id is null then
        return public.autoservicio_rechazo('empresa', 'Error: No se puede crear la orden sin identificar la empresa');
    end if;
    if length(v_emisor_telefono) <> 10 then
        return public.autoservicio_rechazo('validacion', 'El teléfono del emisor debe tener 10 dígitos');
    end if;
    v_pais := public.autoservicio_pais(v_empresa);
    v_codigo := left(regexp_replace(coalesce(p_datos ->> 'codigo_pais', ''), '[^0-9]', '', 'g'), 4);
    if v_codigo = '' then
        v_codigo := '53';
    end if;
    -- Only numbers longer than the country's longest phone lose a leading dialling code, so a Cuban number that
    -- itself begins with 53 keeps its digits.
    if length(v_dest_telefono) > public.autoservicio_longitud_telefono(v_pais)
       and left(v_dest_telefono, length(v_codigo)) = v_codigo then
        v_dest_telefono := substr(v_dest_telefono, length(v_codigo) + 1);
    end if;
    if not public.autoservicio_telefono_destinatario_valido(v_pais, v_dest_telefono) then
        return public.autoservicio_rechazo('validacion', public.autoservicio_mensaje_telefono(v_pais));
    end if;
    -- Texts of a reasonable size only: this form is open to anyone holding the company's link.
    if greatest(length(v_emisor_nombre), length(v_emisor_email), length(coalesce(v_emisor_empresa, '')),
                length(v_dest_nombre), length(v_provincia), length(v_municipio),
                length(coalesce(v_consejo, ''))) > 200 or length(v_dest_direccion) > 500 then
        return public.autoservicio_rechazo('validacion', 'Datos demasiado largos');
    end if;

    -- The sender: the company's row with exactly these digits gets its empty fields filled; otherwise a new row.
    select e.id into v_emisor_id from public.emisores e
    where e.tenant_id = v_empresa.id and regexp_replace(coalesce(e.telefono, ''), '[^0-9]', '', 'g') = v_emisor_telefono
    order by e.created_at, e.id limit 1;
    if v_emisor_id is null then
        insert into public.emisores (tenant_id, nombre, email, telefono, empresa)
        values (v_empresa.id, v_emisor_nombre, v_emisor_email, v_emisor_telefono, v_emisor_empresa)
        returning id into v_emisor_id;
    else
        update public.emisores set
            nombre = coalesce(nullif(nombre, ''), v_emisor_nombre),
            email = coalesce(nullif(email, ''), v_emisor_email),
            empresa = coalesce(nullif(empresa, ''), v_emisor_empresa)
        where id = v_emisor_id;
    end if;

    -- The recipient: stored with or without the dialling code; the same rule.
    select d.id into v_dest_id from public.destinatarios d
    where d.tenant_id = v_empresa.id
      and regexp_replace(coalesce(d.telefono, ''), '[^0-9]', '', 'g') in (v_dest_telefono, v_codigo || v_dest_telefono)
    order by d.created_at, d.id limit 1;
    if v_dest_id is null then
        insert into public.destinatarios (tenant_id, nombre, telefono, direccion, provincia, municipio,
                                          consejo_popular_batey)
        values (v_empresa.id, v_dest_nombre, v_dest_telefono, v_dest_direccion, v_provincia, v_municipio, v_consejo)
        returning id into v_dest_id;
    else
        update public.destinatarios set
            nombre = coalesce(nullif(nombre, ''), v_dest_nombre),
            direccion = coalesce(nullif(direccion, ''), v_dest_direccion),
            provincia = coalesce(nullif(provincia, ''), v_provincia),
            municipio = coalesce(nullif(municipio, ''), v_municipio),
            consejo_popular_batey = coalesce(nullif(consejo_popular_batey, ''), v_consejo)
        where id = v_dest_id;
    end if;

    -- The courier: the first of the company's couriers (in the order they were created) who serves the
    -- province, else the first of them.
    select u.id, u.nombre into v_repartidor from public.usuarios u
    where u.tenant_id = v_empresa.id and upper(u.rol) = 'REPARTIDOR'
    order by not public.autoservicio_atiende(u.provincias_asignadas, v_provincia), u.created_at, u.id
    limit 1;

    insert into public.ordenes (tenant_id, emisor_id, emisor_nombre, destinatario_id, destinatario_nombre,
                                direccion_destino, telefono_destinatario, provincia_destino, municipio_destino,
                                consejo_popular_batey, descripcion, estado, fecha_creacion, fecha_entrega,
                                repartidor_nombre, notas, es_urgente, cantidad_bultos, creado_por_nombre,
                                requiere_pago, monto_cobrar, moneda, pagado, tiene_remesa, requiere_firma)
    values (v_empresa.id, v_emisor_id, v_emisor_nombre, v_dest_id, v_dest_nombre, v_dest_direccion, v_dest_telefono,
            v_provincia, v_municipio, v_consejo,
            'Paquete de ' || v_emisor_nombre || ' para ' || v_dest_nombre, 'POR ENVIAR', v_ahora,
            v_ahora + interval '7 days', v_repartidor.nombre, 'Orden creada mediante autoservicio', false, 1,
            'Cliente (Autoservicio)', false, 0.0, 'USD', false, false, false)
    returning id, numero_orden into v_orden;

    if v_repartidor.id is not null and coalesce(v_repartidor.nombre, '') <> '' then
        insert into public.notificaciones_repartidores (repartidor_id, tenant_id, tipo, titulo, mensaje, orden_id,
                                                        numero_orden, leida, created_at)
        values (v_repartidor.id::text, v_empresa.id, 'nueva_orden', 'Nueva Orden Asignada',
                'Nueva orden asignada: Orden #' || coalesce(v_orden.numero_orden, 'N/A'), v_orden.id,
                coalesce(v_orden.numero_orden, 'N/A'), false, now());
    end if;

    return jsonb_build_object('ok', true, 'numero_orden', v_orden.numero_orden);
end
$$;

