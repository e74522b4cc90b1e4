-- The company of a user, conversation or ticket, as the rules ask for it. They run with definer rights (the
-- lookup must not run into the rules of its own table), and the rules need them callable by every signed-in
-- user; so they answered any signed-in user another company's key for any row id he named. Now they answer only
-- for a row the caller may read: one of his own company, or any for the platform administrator and the
-- privileged key. The rules compare the answer with the caller's company, so they decide as before.
create or replace function public.tenant_legible(tenant uuid) returns uuid
language sql stable security definer set search_path = public, pg_catalog as $$
    select tenant
    where tenant is not null
      and (tenant = public.usuario_actual_tenant() or public.es_super_admin()
           or coalesce(auth.jwt() ->> 'role', '') = 'service_role')
$$;
revoke execute on function public.tenant_legible(uuid) from public, anon, authenticated;

create or replace function public.tenant_de_usuario(usuario text) returns uuid
language sql stable security definer set search_path = public, pg_catalog as $$
    select public.tenant_legible(u.tenant_id) from public.usuarios u where u.id::text = usuario
$$;

create or replace function public.tenant_de_conversacion(conversacion uuid) returns uuid
language sql stable security definer set search_path = public, pg_catalog as $$
    select public.tenant_legible(c.tenant_id) from public.conversaciones_soporte c where c.id = conversacion
$$;

create or replace function public.tenant_de_ticket(ticket uuid) returns uuid
language sql stable security definer set search_path = public, pg_catalog as $$
    select public.tenant_legible(t.tenant_id) from public.soporte_tickets t where t.id = ticket
$$;
