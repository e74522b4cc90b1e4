-- Creating accounts without leaving orphans and without taking another company's pending user.

-- A row waiting for an address (no account bound yet) is shown only to an account that has no row of its own:
-- the account the sign-in's e-mail fallback is for. An account that already belongs to a company never reads
-- another company's pending row through its address.
drop policy if exists propia_por_email on public.usuarios;
create policy propia_por_email on public.usuarios for select to authenticated
    using (auth_id is null and email is not null
           and lower(email) = lower((select public.email_confirmado_actual()))
           and (select public.usuario_actual_id()) is null);

-- What the account functions need to know about an address before they create an account for it: the account
-- that holds it (whether a usuarios row is bound to it, and the mark `alta_por_funcion` an account function left
-- in its app metadata while making it), and the companies whose pending rows wait for it. The privileged key's.
create or replace function public.cuenta_por_email(p_email text) returns jsonb
language sql stable security definer set search_path = public, pg_catalog as $$
    select jsonb_build_object(
        'cuenta', (select jsonb_build_object(
                              'id', a.id,
                              'alta', a.raw_app_meta_data ->> 'alta_por_funcion',
                              'vinculada', exists (select 1 from public.usuarios u where u.auth_id = a.id))
                   from auth.users a where lower(a.email) = lower(btrim(p_email))
                   order by a.created_at limit 1),
        'pendientes', coalesce((select jsonb_agg(distinct u.tenant_id) from public.usuarios u
                                where u.auth_id is null and lower(btrim(u.email)) = lower(btrim(p_email))),
                               '[]'::jsonb))
$$;
revoke execute on function public.cuenta_por_email(text) from public, anon, authenticated;
grant execute on function public.cuenta_por_email(text) to service_role;

-- The last step of creating a company: the company and its administrator's row in one transaction, and only
-- while the caller's time is not up (`p_plazo`), so a creation never completes after its caller stopped
-- waiting. The account (`p_usuario.auth_id`) exists already. Answers {tenant, usuario}.
create or replace function public.crear_empresa_con_administrador(p_tenant jsonb, p_usuario jsonb,
                                                                  p_plazo timestamptz)
returns jsonb
language plpgsql volatile set search_path = public, pg_catalog as $$
declare
    empresa public.tenants;
    fila public.usuarios;
begin
    insert into public.tenants (id, nombre, slug, email_contacto, telefono, logo_url, notas)
    values ((p_tenant ->> 'id')::uuid, p_tenant ->> 'nombre', p_tenant ->> 'slug', p_tenant ->> 'email_contacto',
            p_tenant ->> 'telefono', p_tenant ->> 'logo_url', p_tenant ->> 'notas')
    returning * into empresa;
    insert into public.usuarios (auth_id, nombre, email, rol, tenant_id, creado_por)
    values ((p_usuario ->> 'auth_id')::uuid, p_usuario ->> 'nombre', p_usuario ->> 'email', 'ADMINISTRADOR',
            empresa.id, (p_usuario ->> 'creado_por')::uuid)
    returning * into fila;
    if clock_timestamp() > p_plazo then
        raise exception 'canceling statement due to statement timeout' using errcode = '57014',
            detail = 'La creación de la empresa no terminó a tiempo; no se guardó nada';
    end if;
    return jsonb_build_object('tenant', to_jsonb(empresa), 'usuario', to_jsonb(fila));
end
$$;
revoke execute on function public.crear_empresa_con_administrador(jsonb, jsonb, timestamptz)
    from public, anon, authenticated;
grant execute on function public.crear_empresa_con_administrador(jsonb, jsonb, timestamptz) to service_role;
