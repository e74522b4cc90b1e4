-- Self-service limits count a company by its key as resolved, not as typed: the lookup accepts any letter case
-- of a key, so counting the text gave each case variant of one key a fresh count (thousands of them per key).
-- A key that names no active company is not counted per company at all (it is refused anyway, and only the
-- address's own limit applies), so refused calls with made-up keys add no rows; rows older than the longest
-- window are dropped on every call, so the table holds only live counts.
create or replace function public.autoservicio_contar(p_funcion text, p_tenant text) returns jsonb
language plpgsql volatile security definer set search_path = public, pg_catalog as $$
declare
    v_ip text := left(public.autoservicio_direccion_cliente(), 64);
    v_empresa uuid := (public.autoservicio_empresa(p_tenant)).id;
    v_limite record;
    v_ventana timestamptz;
    v_cuenta integer;
    v_excedido boolean := false;
begin
    delete from public.autoservicio_llamadas
    where ventana < now() - make_interval(secs => (select coalesce(max(l.ventana_segundos), 86400)
                                                   from public.autoservicio_limites l));
    for v_limite in select * from public.autoservicio_limites
                    where funcion in (p_funcion, 'todas') and (not por_empresa or v_empresa is not null) loop
        v_ventana := to_timestamp(floor(extract(epoch from now()) / v_limite.ventana_segundos)
                                  * v_limite.ventana_segundos);
        insert into public.autoservicio_llamadas as l (clave, ventana, cuenta)
        values (v_limite.funcion || '|' || v_ip
                    || case when v_limite.por_empresa then '|' || v_empresa::text else '' end,
                v_ventana, 1)
        on conflict (clave, ventana) do update set cuenta = l.cuenta + 1
        returning cuenta into v_cuenta;
        v_excedido := v_excedido or v_cuenta > v_limite.max_llamadas;
    end loop;
    if v_excedido then
        return jsonb_build_object('ok', false, 'codigo', 'limite', 'mensaje',
            'Demasiadas solicitudes. Por favor, espere unos minutos e intente nuevamente.');
    end if;
    return null;
end
$$;

revoke execute on function public.autoservicio_contar(text, text) from public, anon, authenticated;

-- Counts left by the old rule (one per typed key) are worth nothing now.
delete from public.autoservicio_llamadas;
