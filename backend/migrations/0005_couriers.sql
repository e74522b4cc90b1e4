-- Courier notices, positions, statistics, payment requests and payroll.

-- repartidor_id holds the courier's usuarios.id as text; null or empty marks a notice to the company's staff.
create table if not exists public.notificaciones_repartidores (
    id uuid primary key default gen_random_uuid(),
    repartidor_id text,
    tenant_id uuid references public.tenants (id) on delete cascade,
    tipo text,
    titulo text,
    mensaje text,
    orden_id uuid,
    numero_orden text,
    pago_id text,
    leida boolean not null default false,
    created_at timestamptz not null default now(),
    tiene_adjunto boolean,
    tipo_adjunto text,
    url_adjunto text,
    archivo_url text,
    archivo_nombre text
);
create index if not exists notificaciones_repartidores_tenant_idx on public.notificaciones_repartidores (tenant_id, created_at desc);
create index if not exists notificaciones_repartidores_repartidor_idx on public.notificaciones_repartidores (repartidor_id);

create table if not exists public.notificaciones_recolectores (
    id uuid primary key default gen_random_uuid(),
    recolector_id text,
    tenant_id uuid references public.tenants (id) on delete cascade,
    tipo text,
    titulo text,
    mensaje text,
    orden_id uuid,
    numero_orden text,
    pago_id text,
    leida boolean not null default false,
    created_at timestamptz not null default now(),
    tiene_adjunto boolean,
    tipo_adjunto text,
    url_adjunto text,
    archivo_url text,
    archivo_nombre text
);
create index if not exists notificaciones_recolectores_recolector_idx on public.notificaciones_recolectores (recolector_id);

create table if not exists public.ubicaciones_repartidores (
    id uuid primary key default gen_random_uuid(),
    repartidor_id text not null,
    tenant_id uuid references public.tenants (id) on delete cascade,
    latitude double precision,
    longitude double precision,
    accuracy double precision,
    heading double precision,
    speed double precision,
    ubicacion_timestamp timestamptz not null default now(),
    created_at timestamptz not null default now()
);
create index if not exists ubicaciones_repartidores_repartidor_idx on public.ubicaciones_repartidores (repartidor_id, created_at desc);

create table if not exists public.estadisticas_repartidor (
    id uuid primary key default gen_random_uuid(),
    repartidor_id text,
    tenant_id uuid references public.tenants (id) on delete cascade,
    inicio_semana timestamp,
    fin_semana timestamp,
    ordenes_pendientes integer,
    ordenes_entregadas integer,
    cantidad_remesas_entregadas integer,
    total_ordenes_cobradas integer,
    total_dinero_remesas double precision,
    total_dinero_cobrado double precision,
    salario_ganado double precision,
    created_at timestamptz not null default now()
);

create table if not exists public.solicitudes_pago_repartidores (
    id uuid primary key default gen_random_uuid(),
    tenant_id uuid references public.tenants (id) on delete cascade,
    repartidor_id text,
    repartidor_nombre text,
    monto numeric,
    moneda text,
    estado text default 'PENDIENTE',
    fecha_solicitud timestamptz not null default now(),
    total_ordenes_entregadas integer,
    ordenes_incluidas jsonb,
    kilometros_recorridos numeric,
    fecha_aceptacion timestamp,
    aceptado_por text,
    aceptado_por_nombre text,
    dinero_enviado boolean not null default false,
    motivo_cancelacion text,
    motivo_rechazo text
);
create index if not exists solicitudes_pago_tenant_idx on public.solicitudes_pago_repartidores (tenant_id, estado);

alter table public.ordenes drop constraint if exists ordenes_solicitud_pago_id_fkey;
alter table public.ordenes add constraint ordenes_solicitud_pago_id_fkey
    foreign key (solicitud_pago_id) references public.solicitudes_pago_repartidores (id) on delete set null;

create table if not exists public.nominas_pago (
    id uuid primary key default gen_random_uuid(),
    tenant_id uuid references public.tenants (id) on delete cascade,
    fecha_envio timestamp,
    total_pagado numeric,
    moneda text,
    total_repartidores integer,
    total_ordenes integer,
    total_kilometros numeric,
    detalle_repartidores jsonb,
    enviado_por text,
    enviado_por_nombre text,
    created_at timestamptz not null default now()
);

-- Support: the courier chat and company tickets.

create table if not exists public.conversaciones_soporte (
    id uuid primary key default gen_random_uuid(),
    tenant_id uuid references public.tenants (id) on delete cascade,
    repartidor_auth_id uuid,
    estado text,
    ultimo_mensaje_fecha timestamptz,
    created_at timestamptz not null default now()
);

create table if not exists public.mensajes_soporte (
    id uuid primary key default gen_random_uuid(),
    conversacion_id uuid not null references public.conversaciones_soporte (id) on delete cascade,
    remitente_auth_id uuid,
    mensaje text not null check (mensaje <> ''),
    foto_url text,
    leido boolean not null default false,
    tenant_id uuid references public.tenants (id) on delete cascade,
    created_at timestamptz not null default now()
);
create index if not exists mensajes_soporte_conversacion_idx on public.mensajes_soporte (conversacion_id, created_at);

-- A conversation shows the time of its newest message.
create or replace function public.mensajes_soporte_tocar_conversacion() returns trigger
language plpgsql security definer set search_path = public, pg_catalog as $$
begin
    update public.conversaciones_soporte set ultimo_mensaje_fecha = new.created_at where id = new.conversacion_id;
    return null;
end
$$;
create or replace trigger mensajes_soporte_tocar_conversacion after insert on public.mensajes_soporte
    for each row execute function public.mensajes_soporte_tocar_conversacion();

create table if not exists public.soporte_tickets (
    id uuid primary key default gen_random_uuid(),
    tenant_id uuid references public.tenants (id) on delete cascade,
    titulo text not null,
    descripcion text,
    tipo_problema text,
    prioridad text default 'media',
    estado text default 'pendiente',
    created_by uuid references public.usuarios (auth_id) on delete set null,
    assigned_to text,
    created_at timestamptz not null default now()
);

create table if not exists public.soporte_mensajes (
    id uuid primary key default gen_random_uuid(),
    ticket_id uuid not null references public.soporte_tickets (id) on delete cascade,
    sender_id uuid,
    sender_type text,
    mensaje text not null,
    leido boolean not null default false,
    created_at timestamptz not null default now()
);
create index if not exists soporte_mensajes_ticket_idx on public.soporte_mensajes (ticket_id, created_at);
