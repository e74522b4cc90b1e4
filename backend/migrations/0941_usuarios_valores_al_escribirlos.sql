-- The checks of `usuarios.rol`, `tipo_repartidor` and `tipo_vehiculo` (0602) were table constraints: a row stored
-- earlier with another value (a vehicle or courier kind of older data) could then never be saved again, not even
-- its name, since a constraint judges the whole new row. A value is now judged when it is written: a new row, or
-- an update that changes that column. A stored value may be kept; nothing outside the lists is ever written.
alter table public.usuarios drop constraint if exists usuarios_rol_valido;
alter table public.usuarios drop constraint if exists usuarios_tipo_repartidor_valido;
alter table public.usuarios drop constraint if exists usuarios_tipo_vehiculo_valido;

create or replace function public.usuarios_valores_validos() returns trigger
language plpgsql set search_path = public, pg_catalog as $$
begin
    if (tg_op = 'INSERT' or new.rol is distinct from old.rol)
       and not (new.rol is null or upper(new.rol) in ('ADMINISTRADOR', 'EMPLEADO', 'REPARTIDOR', 'SUPER_ADMIN')) then
        raise exception 'new row for relation "usuarios" violates check constraint "usuarios_rol_valido"'
            using errcode = '23514', constraint = 'usuarios_rol_valido';
    end if;
    if (tg_op = 'INSERT' or new.tipo_repartidor is distinct from old.tipo_repartidor)
       and not (new.tipo_repartidor is null or new.tipo_repartidor in ('', 'REPARTIDOR', 'RECOLECTOR')) then
        raise exception 'new row for relation "usuarios" violates check constraint "usuarios_tipo_repartidor_valido"'
            using errcode = '23514', constraint = 'usuarios_tipo_repartidor_valido';
    end if;
    if (tg_op = 'INSERT' or new.tipo_vehiculo is distinct from old.tipo_vehiculo)
       and not (new.tipo_vehiculo is null
                or new.tipo_vehiculo in ('moto', 'bicicleta', 'van', 'camion', 'auto')) then
        raise exception 'new row for relation "usuarios" violates check constraint "usuarios_tipo_vehiculo_valido"'
            using errcode = '23514', constraint = 'usuarios_tipo_vehiculo_valido';
    end if;
    return new;
end
$$;
drop trigger if exists usuarios_valores_validos on public.usuarios;
create or replace trigger usuarios_valores_validos before insert or update on public.usuarios
    for each row execute function public.usuarios_valores_validos();
