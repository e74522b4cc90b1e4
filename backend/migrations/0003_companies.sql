-- Companies, their users, settings and branches; the geography reference lists.

create table if not exists public.tenants (
    id uuid primary key default gen_random_uuid(),
    nombre text,
    slug text constraint tenants_slug_key unique,
    email_contacto text,
    telefono text,
    logo_url text,
    notas text,
    activo boolean default true,
    fecha_creacion timestamptz not null default now(),
    direccion text,
    pais_direccion_principal text,
    provincia text,
    municipio text,
    zip_code text,
    sitio_web text,
    descripcion text,
    pais_operacion text,
    whatsapp_emisores boolean default true,
    whatsapp_destinatarios boolean default true,
    voip_numero_asignado text,
    voip_configuracion jsonb
);

create table if not exists public.usuarios (
    id uuid primary key default gen_random_uuid(),
    auth_id uuid constraint usuarios_auth_id_key unique,
    email text,
    nombre text,
    telefono text,
    direccion text,
    rol text,
    tipo_repartidor text,
    tipo_vehiculo text,
    -- a JSON list of province names or one text of names joined by commas: both shapes are in use
    provincias_asignadas jsonb,
    foto_perfil text,
    cuenta_suspendida boolean,
    repartidor_master boolean,
    tenant_id uuid references public.tenants (id) on delete cascade,
    created_at timestamptz not null default now(),
    updated_at timestamp
);
create index if not exists usuarios_tenant_idx on public.usuarios (tenant_id);

-- One row per company; a null setting means "use the default".
create table if not exists public.configuracion_envios (
    id uuid primary key default gen_random_uuid(),
    tenant_id uuid constraint configuracion_envios_tenant_id_key unique references public.tenants (id) on delete cascade,
    prioridad_urgentes boolean,
    ordenar_por_fecha boolean,
    ordenar_por_distancia boolean,
    incluir_qr boolean,
    incluir_datos_destinatario boolean,
    incluir_solo_nombre_destinatario boolean,
    incluir_numero_orden boolean,
    incluir_logo_empresa boolean,
    incluir_numero_bultos boolean,
    incluir_nombre_empresa boolean,
    incluir_repartidor_asignado boolean,
    mostrar_rastreo_usuarios boolean,
    rastreo_tiempo_real boolean,
    intervalo_actualizacion integer,
    notificaciones_emisores boolean,
    notificaciones_destinatarios boolean,
    notificaciones_repartidores boolean,
    confirmacion_entrega boolean,
    foto_entrega_obligatoria boolean,
    firma_digital boolean,
    geolocalizacion_obligatoria boolean,
    radio_entrega numeric,
    calculo_automatico_por_libras boolean,
    precio_por_libra numeric,
    costo_envio numeric,
    cobrar_fee_remesa boolean,
    tipo_fee_remesa text,
    porcentaje_fee_remesa numeric,
    fee_fijo_remesa numeric,
    mostrar_qr_recibo boolean,
    activar_qr1_recibo boolean,
    activar_qr2_recibo boolean,
    url_qr1_recibo text,
    url_qr2_recibo text,
    texto_qr1_recibo text,
    texto_qr2_recibo text,
    mostrar_texto_promocional_recibo boolean,
    texto_promocional_recibo text,
    desestimar_cargo_envio_recogida boolean,
    recoger_en_sucursal_solo_master boolean,
    actualizacion_windows_version text,
    actualizacion_windows_build text,
    actualizacion_windows_url text,
    actualizacion_windows_forzar boolean,
    created_at timestamptz not null default now()
);

create table if not exists public.sucursales (
    id uuid primary key default gen_random_uuid(),
    tenant_id uuid not null references public.tenants (id) on delete cascade,
    nombre text,
    pais text,
    provincia text,
    municipio text,
    direccion text,
    es_principal boolean default false,
    created_at timestamptz not null default now()
);
create index if not exists sucursales_tenant_idx on public.sucursales (tenant_id);

-- The company name for pages that only need that; reads obey the rules of tenants.
-- (A later migration makes it a table: applied again, this one leaves what stands there.)
do $$
begin
    if to_regclass('public.empresas') is null then
        create view public.empresas with (security_invoker = true) as
            select t.id as tenant_id, t.nombre from public.tenants t;
    end if;
end
$$;

create table if not exists public.paises (
    id uuid primary key default gen_random_uuid(),
    codigo text,
    nombre text not null,
    activo boolean not null default true,
    sancionado boolean not null default false,
    licencia_especial boolean not null default false
);

create table if not exists public.provincias (
    id uuid primary key default gen_random_uuid(),
    pais_id uuid not null references public.paises (id) on delete cascade,
    nombre text not null,
    activo boolean not null default true
);
create index if not exists provincias_pais_idx on public.provincias (pais_id);

create table if not exists public.municipios (
    id uuid primary key default gen_random_uuid(),
    provincia_id uuid not null references public.provincias (id) on delete cascade,
    nombre text not null,
    activo boolean not null default true
);
create index if not exists municipios_provincia_idx on public.municipios (provincia_id);

-- The tenant rule. Definer rights so the lookups do not run into the rules of usuarios themselves.
create or replace function public.usuario_actual_tenant() returns uuid
language sql stable security definer set search_path = public, pg_catalog as $$
    select u.tenant_id from public.usuarios u where u.auth_id = auth.uid()
$$;

create or replace function public.es_super_admin() returns boolean
language sql stable security definer set search_path = public, pg_catalog as $$
    select coalesce((select upper(u.rol) = 'SUPER_ADMIN' from public.usuarios u where u.auth_id = auth.uid()), false)
$$;

create or replace function public.puede_acceder_tenant(tenant uuid) returns boolean
language sql stable security definer set search_path = public, pg_catalog as $$
    select public.es_super_admin() or (tenant is not null and tenant = public.usuario_actual_tenant())
$$;

-- The company of a user named by its usuarios.id written as text (notice and position rows refer to it so).
create or replace function public.tenant_de_usuario(usuario text) returns uuid
language sql stable security definer set search_path = public, pg_catalog as $$
    select u.tenant_id from public.usuarios u where u.id::text = usuario
$$;
