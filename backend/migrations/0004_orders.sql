-- Customers, orders and departure days.

create table if not exists public.emisores (
    id uuid primary key default gen_random_uuid(),
    tenant_id uuid not null references public.tenants (id) on delete cascade,
    nombre text,
    email text,
    telefono text,
    direccion text,
    municipio text,
    provincia_estado text,
    zip_code text,
    pais text,
    empresa text,
    created_at timestamptz not null default now()
);
create index if not exists emisores_tenant_idx on public.emisores (tenant_id);

create table if not exists public.destinatarios (
    id uuid primary key default gen_random_uuid(),
    tenant_id uuid not null references public.tenants (id) on delete cascade,
    nombre text,
    email text,
    telefono text,
    direccion text,
    provincia text,
    municipio text,
    consejo_popular_batey text,
    empresa text,
    notas text,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);
create index if not exists destinatarios_tenant_idx on public.destinatarios (tenant_id);

create or replace function public.tocar_updated_at() returns trigger
language plpgsql as $$
begin
    new.updated_at := now();
    return new;
end
$$;

create or replace trigger destinatarios_updated_at before update on public.destinatarios
    for each row execute function public.tocar_updated_at();

-- An extra item always carries its five keys, and its kind is one of the two known.
create or replace function public.items_adicionales_validos(items jsonb) returns boolean
language sql immutable as $$
    select items is null
        or (jsonb_typeof(items) = 'array' and jsonb_array_length(items) > 0
            and not exists (
                select 1 from jsonb_array_elements(items) e
                where jsonb_typeof(e) <> 'object'
                   or not (e ?& array['nombre', 'tipo', 'precio_por_libra', 'peso', 'precio_fijo'])
                   or e ->> 'tipo' not in ('LB', 'PRECIO_FIJO')))
$$;

create table if not exists public.ordenes (
    id uuid primary key default gen_random_uuid(),
    numero_orden text not null,
    tenant_id uuid not null references public.tenants (id) on delete cascade,
    tipo_orden text,
    estado text not null default 'POR ENVIAR',
    created_at timestamptz not null default now(),
    updated_at timestamp,
    emisor_id uuid constraint ordenes_emisor_id_fkey references public.emisores (id),
    emisor_nombre text,
    destinatario_id uuid constraint ordenes_destinatario_id_fkey references public.destinatarios (id),
    destinatario_nombre text,
    direccion_destino text default '',
    telefono_destinatario text,
    provincia_destino text,
    municipio_destino text,
    consejo_popular_batey text,
    descripcion text,
    fecha_creacion timestamp,
    fecha_entrega timestamp,
    fecha_estimada_entrega timestamp,
    repartidor_nombre text,
    creado_por_nombre text,
    creado_por_email text,
    entregado_por text,
    notas text,
    es_urgente boolean default false,
    cantidad_bultos integer default 1,
    peso numeric,
    largo numeric,
    ancho numeric,
    alto numeric,
    items_adicionales jsonb,
    precio_total_envio numeric,
    moneda_precio_total_envio text,
    requiere_pago boolean default false,
    monto_cobrar numeric,
    moneda text default 'CUP',
    pagado boolean default false,
    fecha_pago timestamp,
    notas_pago text,
    pagada boolean,
    solicitud_pago_id uuid,
    tiene_remesa boolean default false,
    cantidad_remesa numeric,
    requiere_firma boolean default false,
    firma_url text,
    foto_entrega text,
    recoger_en_sucursal boolean default false,
    sucursal_id uuid constraint ordenes_sucursal_id_fkey references public.sucursales (id),
    constraint ordenes_numero_orden_key unique (tenant_id, numero_orden),
    constraint ordenes_estado_check check (estado in ('POR ENVIAR', 'EN TRANSITO', 'EN REPARTO', 'LISTO PARA RECOGER',
        'ENTREGADO', 'ATRASADO', 'CANCELADA', 'POR RECOGER', 'EN CAMINO', 'RECOGIDO')),
    constraint ordenes_tipo_orden_check check (tipo_orden is null or tipo_orden = 'RECOGIDA'),
    constraint ordenes_moneda_check check (moneda is null or moneda in ('CUP', 'USD')),
    constraint ordenes_moneda_precio_check check (moneda_precio_total_envio is null
                                                  or moneda_precio_total_envio in ('CUP', 'USD')),
    constraint ordenes_cantidad_bultos_check check (cantidad_bultos is null or cantidad_bultos >= 1),
    constraint ordenes_items_adicionales_check check (public.items_adicionales_validos(items_adicionales)),
    constraint ordenes_remesa_check check (cantidad_remesa is null or (tiene_remesa and cantidad_remesa > 0)),
    constraint ordenes_sucursal_check check (sucursal_id is null or recoger_en_sucursal)
);
create index if not exists ordenes_tenant_idx on public.ordenes (tenant_id, created_at desc);
create index if not exists ordenes_emisor_idx on public.ordenes (emisor_id);
create index if not exists ordenes_destinatario_idx on public.ordenes (destinatario_id);

-- The last order number given per company; numbers are handed out under the row's lock, so concurrent
-- inserts of one company never share a number.
create table if not exists public.ordenes_contadores (
    tenant_id uuid primary key references public.tenants (id) on delete cascade,
    ultimo_numero bigint not null
);
drop trigger if exists local_backend_publish on public.ordenes_contadores;

-- Order numbers come from the backend only, starting at 1001 per company (the privileged roles may bring their
-- own, for imports). The estimated delivery is the end of the planned delivery day until the order is finished.
-- Definer rights reach the counters; the caller's API role is the "role" setting.
create or replace function public.ordenes_antes_de_escribir() returns trigger
language plpgsql security definer set search_path = public, pg_catalog as $$
begin
    if tg_op = 'INSERT' then
        if new.numero_orden is null or current_setting('role') not in ('service_role', 'none') then
            insert into public.ordenes_contadores as c (tenant_id, ultimo_numero) values (new.tenant_id, 1001)
            on conflict (tenant_id) do update set ultimo_numero = c.ultimo_numero + 1
            returning ultimo_numero::text into new.numero_orden;
        end if;
        if new.fecha_estimada_entrega is null and new.fecha_entrega is not null then
            new.fecha_estimada_entrega := date_trunc('day', new.fecha_entrega) + interval '1 day';
        end if;
    else
        new.numero_orden := old.numero_orden;
        if new.fecha_entrega is distinct from old.fecha_entrega
           and new.estado not in ('ENTREGADO', 'RECOGIDO', 'CANCELADA') then
            new.fecha_estimada_entrega := date_trunc('day', new.fecha_entrega) + interval '1 day';
        end if;
    end if;
    return new;
end
$$;

create or replace trigger ordenes_antes_de_escribir before insert or update on public.ordenes
    for each row execute function public.ordenes_antes_de_escribir();

create table if not exists public.salidas_programadas (
    id uuid primary key default gen_random_uuid(),
    tenant_id uuid not null references public.tenants (id) on delete cascade,
    fecha_salida date not null,
    activa boolean not null default true,
    updated_at timestamp,
    created_by uuid references public.usuarios (id) on delete set null,
    created_at timestamptz not null default now(),
    constraint salidas_programadas_tenant_id_fecha_salida_key unique (tenant_id, fecha_salida)
);
