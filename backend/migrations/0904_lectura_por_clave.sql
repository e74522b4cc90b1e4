-- Lists are read in pages by key, each page the rows after the last key read (services/lectura_paginada): a page
-- of a company's orders is then a range of this index, however far into the list it is.
create index if not exists ordenes_tenant_clave_idx on public.ordenes (tenant_id, id);
