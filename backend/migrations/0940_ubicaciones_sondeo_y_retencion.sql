-- The live courier map asks every 5 s for one courier's newest fix (by courier and company, newest
-- `ubicacion_timestamp` first). The index on (repartidor_id, created_at) does not give that order, so each poll
-- read and sorted every fix the courier ever stored, and the table grew by a fix every 30 s per working courier.
-- This index hands the poll its one row; fixes older than the retention (30 days, backend/README.md) go.
create index if not exists ubicaciones_repartidores_repartidor_hora_idx
    on public.ubicaciones_repartidores (repartidor_id, ubicacion_timestamp desc nulls last);

-- Each stored fix removes its company's fixes past the retention: nothing has to run on a schedule (hosted or
-- local), the delete finds them through the company's index on (tenant_id, created_at), and once the table is
-- pruned it finds at most the few that crossed the line since the company's previous fix.
create or replace function public.podar_ubicaciones_repartidores() returns trigger
language plpgsql security definer set search_path = public, pg_catalog as $$
begin
    if new.tenant_id is not null then
        delete from public.ubicaciones_repartidores
         where tenant_id = new.tenant_id and created_at < now() - interval '30 days';
    end if;
    return null;
end
$$;
drop trigger if exists ubicaciones_repartidores_retencion on public.ubicaciones_repartidores;
create or replace trigger ubicaciones_repartidores_retencion after insert on public.ubicaciones_repartidores
    for each row execute function public.podar_ubicaciones_repartidores();
