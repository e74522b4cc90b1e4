-- Functions of earlier migrations that callers need since no function is executable by default (0007): a check
-- constraint's function runs for every writer of the row.
grant execute on function public.items_adicionales_tipos_validos(jsonb) to authenticated, service_role;
