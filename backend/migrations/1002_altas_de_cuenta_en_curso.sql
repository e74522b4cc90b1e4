-- One creation of an address at a time. The account functions removed an account with a call's mark and no
-- usuarios row as the leftover of a stopped call, but it could as well be the account of a call still between
-- its steps: eight parallel creations of one address answered 200 three times, and rows of two companies were
-- left pointing at accounts another call had deleted. Now a creation first claims its address here (the
-- claim is its mark and lasts 30 s, beyond the 20 s a function's work may take); while a claim is alive every
-- other creation of the address is refused as taken, and the row is written only by the claim's own call, in
-- the transaction that ends the claim. An account whose mark no live claim holds was made by a call that can
-- no longer bind it: that is what a leftover is. Claims are rows, not locks, because the steps between them
-- are calls of the auth service's HTTP interface (on the hosted service too), each in its own transaction.

create table if not exists public.altas_en_curso (
    email text primary key, -- the address, trimmed and in lower case
    alta uuid not null,     -- the creating call's mark (alta_por_funcion of the account it makes)
    vence timestamptz not null
);
alter table public.altas_en_curso enable row level security;
revoke all on public.altas_en_curso from anon, authenticated;
grant all on public.altas_en_curso to service_role;

-- Claims the address for the call `p_alta`: true when it holds it now, false while another creation's claim is
-- alive. A claim that lapsed (its call died or ran past its time) is taken over; parallel claims of a free
-- address wait for each other on its key, so one of them holds it.
create or replace function public.reservar_alta(p_email text, p_alta uuid) returns boolean
language plpgsql volatile set search_path = public, pg_catalog as $$
begin
    delete from public.altas_en_curso where vence < clock_timestamp() - interval '1 day';
    insert into public.altas_en_curso as a (email, alta, vence)
    values (lower(btrim(p_email)), p_alta, clock_timestamp() + interval '30 seconds')
    on conflict (email) do update set alta = excluded.alta, vence = excluded.vence
        where a.vence < clock_timestamp();
    return found;
end
$$;

-- Lets go of a claim the call holds (a refused or failed creation), so the next creation need not wait for it
-- to lapse.
create or replace function public.soltar_alta(p_email text, p_alta uuid) returns void
language sql volatile set search_path = public, pg_catalog as $$
    delete from public.altas_en_curso where email = lower(btrim(p_email)) and alta = p_alta
$$;

-- The end of a creation, inside the transaction that writes its rows: the call must still hold its live claim
-- and be within its own time (`p_plazo`), or nothing is written; the claim ends with the commit.
create or replace function public.cerrar_alta(p_email text, p_alta uuid, p_plazo timestamptz) returns void
language plpgsql volatile set search_path = public, pg_catalog as $$
begin
    if clock_timestamp() > p_plazo then
        raise exception 'canceling statement due to statement timeout' using errcode = '57014',
            detail = 'La creación de la cuenta no terminó a tiempo; no se guardó nada';
    end if;
    delete from public.altas_en_curso
     where email = lower(btrim(p_email)) and alta = p_alta and vence > clock_timestamp();
    if not found then
        raise exception 'canceling statement due to statement timeout' using errcode = '57014',
            detail = 'La creación de la cuenta ya no estaba en curso; no se guardó nada';
    end if;
end
$$;

-- A row is bound only to an account that exists and has no row yet.
create or replace function public.cuenta_libre_para_fila(p_auth_id uuid) returns void
language plpgsql stable security definer set search_path = public, pg_catalog as $$
begin
    if not exists (select 1 from auth.users a where a.id = p_auth_id) then
        raise exception 'La cuenta de acceso ya no existe' using errcode = '23503';
    end if;
    if exists (select 1 from public.usuarios u where u.auth_id = p_auth_id) then
        raise exception 'La cuenta de acceso ya tiene un usuario' using errcode = '23505';
    end if;
end
$$;

-- crear-usuario-empresa's last step: the usuarios row of the account the call made, written only while the call
-- holds its claim (cerrar_alta). Answers the row.
create or replace function public.completar_alta_usuario(p_alta uuid, p_fila jsonb, p_plazo timestamptz)
returns jsonb
language plpgsql volatile set search_path = public, pg_catalog as $$
declare
    fila public.usuarios;
begin
    perform public.cuenta_libre_para_fila((p_fila ->> 'auth_id')::uuid);
    insert into public.usuarios (auth_id, email, nombre, rol, telefono, direccion, tipo_repartidor, tipo_vehiculo,
                                 provincias_asignadas, tenant_id, creado_por)
    values ((p_fila ->> 'auth_id')::uuid, p_fila ->> 'email', p_fila ->> 'nombre', p_fila ->> 'rol',
            p_fila ->> 'telefono', p_fila ->> 'direccion', p_fila ->> 'tipo_repartidor', p_fila ->> 'tipo_vehiculo',
            nullif(p_fila -> 'provincias_asignadas', 'null'::jsonb), (p_fila ->> 'tenant_id')::uuid,
            (p_fila ->> 'creado_por')::uuid)
    returning * into fila;
    perform public.cerrar_alta(fila.email, p_alta, p_plazo);
    return to_jsonb(fila);
end
$$;

-- crear-empresa's last step, as in 0920, now bound to the call's claim of the administrator's address.
drop function if exists public.crear_empresa_con_administrador(jsonb, jsonb, timestamptz);
create or replace function public.crear_empresa_con_administrador(p_tenant jsonb, p_usuario jsonb,
                                                                  p_plazo timestamptz, p_alta uuid)
returns jsonb
language plpgsql volatile set search_path = public, pg_catalog as $$
declare
    empresa public.tenants;
    fila public.usuarios;
begin
    perform public.cuenta_libre_para_fila((p_usuario ->> 'auth_id')::uuid);
    insert into public.tenants (id, nombre, slug, email_contacto, telefono, logo_url, notas)
    values ((p_tenant ->> 'id')::uuid, p_tenant ->> 'nombre', p_tenant ->> 'slug', p_tenant ->> 'email_contacto',
            p_tenant ->> 'telefono', p_tenant ->> 'logo_url', p_tenant ->> 'notas')
    returning * into empresa;
    insert into public.usuarios (auth_id, nombre, email, rol, tenant_id, creado_por)
    values ((p_usuario ->> 'auth_id')::uuid, p_usuario ->> 'nombre', p_usuario ->> 'email', 'ADMINISTRADOR',
            empresa.id, (p_usuario ->> 'creado_por')::uuid)
    returning * into fila;
    perform public.cerrar_alta(fila.email, p_alta, p_plazo);
    return jsonb_build_object('tenant', to_jsonb(empresa), 'usuario', to_jsonb(fila));
end
$$;

revoke execute on function public.reservar_alta(text, uuid), public.soltar_alta(text, uuid),
    public.cerrar_alta(text, uuid, timestamptz), public.cuenta_libre_para_fila(uuid),
    public.completar_alta_usuario(uuid, jsonb, timestamptz),
    public.crear_empresa_con_administrador(jsonb, jsonb, timestamptz, uuid) from public, anon, authenticated;
grant execute on function public.reservar_alta(text, uuid), public.soltar_alta(text, uuid),
    public.cerrar_alta(text, uuid, timestamptz), public.cuenta_libre_para_fila(uuid),
    public.completar_alta_usuario(uuid, jsonb, timestamptz),
    public.crear_empresa_con_administrador(jsonb, jsonb, timestamptz, uuid) to service_role;
