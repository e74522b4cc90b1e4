-- Sign-in and the session gate look a user up by e-mail when no row carries his authentication id yet.
-- He may read (never change) the rows bearing his own confirmed address; company data still needs the
-- authentication id, so such a user reaches nothing of a company through this.
drop policy if exists propia_por_email on public.usuarios;
create policy propia_por_email on public.usuarios for select to authenticated
    using (auth_id is null and email is not null and lower(email) = lower(auth.email()));

-- The company names shown to suspended couriers live in a table of their own, filled outside the client.
do $$
begin
    if exists (select 1 from pg_class c where c.oid = to_regclass('public.empresas') and c.relkind = 'v') then
        drop view public.empresas;
    end if;
end
$$;
create table if not exists public.empresas (
    tenant_id uuid primary key references public.tenants (id) on delete cascade,
    nombre text
);
alter table public.empresas enable row level security;
drop policy if exists tenant_rule on public.empresas;
create policy tenant_rule on public.empresas for select to authenticated using (public.puede_acceder_tenant(tenant_id));
revoke all on public.empresas from anon, authenticated;
grant select on public.empresas to authenticated;
grant all on public.empresas to service_role;
