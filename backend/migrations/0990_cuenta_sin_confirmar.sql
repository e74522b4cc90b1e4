-- An account whose address was never confirmed proves nothing about that address: whoever signed up with an
-- address he does not hold (another company's pending user's, say) must not keep that user from being made.
-- The account functions learn whether the account that holds an address confirmed it.
create or replace function public.cuenta_por_email(p_email text) returns jsonb
language sql stable security definer set search_path = public, pg_catalog as $$
    select jsonb_build_object(
        'cuenta', (select jsonb_build_object(
                              'id', a.id,
                              'alta', a.raw_app_meta_data ->> 'alta_por_funcion',
                              'confirmada', a.email_confirmed_at is not null,
                              'vinculada', exists (select 1 from public.usuarios u where u.auth_id = a.id))
                   from auth.users a where lower(a.email) = lower(btrim(p_email))
                   order by a.created_at limit 1),
        'pendientes', coalesce((select jsonb_agg(distinct u.tenant_id) from public.usuarios u
                                where u.auth_id is null and lower(btrim(u.email)) = lower(btrim(p_email))),
                               '[]'::jsonb))
$$;
revoke execute on function public.cuenta_por_email(text) from public, anon, authenticated;
grant execute on function public.cuenta_por_email(text) to service_role;
