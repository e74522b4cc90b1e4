-- A company never operates in a country under sanctions without a licence: the profile page refuses it, and so
-- does the backend, for any client (a platform administrator too). The countries' own flags decide; a name
-- without an active `paises` row falls back to the program's fixed list (Venezuela). A stored value that is
-- already such a country stays writable unchanged, so the company's other columns can still be saved. The
-- countries are read with the owner's rights: the rule does not depend on what the caller may read of them.
create or replace function public.pais_sancionado_sin_licencia(p_pais text) returns boolean
language sql stable security definer set search_path = public, pg_catalog as $$
    select coalesce((select bool_or(p.sancionado and not p.licencia_especial)
                     from public.paises p where p.nombre = p_pais and p.activo),
                    p_pais = 'Venezuela')
$$;
revoke execute on function public.pais_sancionado_sin_licencia(text) from public, anon;
grant execute on function public.pais_sancionado_sin_licencia(text) to authenticated, service_role;

create or replace function public.tenants_pais_operacion_permitido() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
begin
    if current_user in ('anon', 'authenticated')
       and (tg_op = 'INSERT' or new.pais_operacion is distinct from old.pais_operacion)
       and public.pais_sancionado_sin_licencia(new.pais_operacion) then
        raise exception 'permission denied: % is under sanctions and cannot be a company''s operating country',
            new.pais_operacion using errcode = '42501';
    end if;
    return new;
end
$$;

drop trigger if exists tenants_pais_operacion_permitido on public.tenants;
create or replace trigger tenants_pais_operacion_permitido before insert or update of pais_operacion on public.tenants
    for each row execute function public.tenants_pais_operacion_permitido();
