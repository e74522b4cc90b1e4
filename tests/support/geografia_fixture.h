#pragma once

#include "support/test_backend.h"

// The reference geography that the settings pages offer by fixed name: "Estados Unidos" (the branches' and the
// main address's country) with the states Florida and Texas and, in Florida, Miami and Hialeah. Made once per
// backend, under a lock, so tests running at the same time never make two countries of that name.
inline bool asegurarEstadosUnidos() {
    return TestBackend::instance().exec(QStringLiteral(
        "select pg_advisory_xact_lock(740740); "
        "insert into paises (codigo, nombre) select 'US', 'Estados Unidos' where not exists "
        "(select 1 from paises where nombre = 'Estados Unidos'); "
        "insert into provincias (pais_id, nombre) select p.id, n from paises p, unnest(array['Florida', 'Texas']) n "
        "where p.nombre = 'Estados Unidos' and not exists (select 1 from provincias v where v.pais_id = p.id "
        "and v.nombre = n); "
        "insert into municipios (provincia_id, nombre) select v.id, m from provincias v join paises p on p.id = "
        "v.pais_id, unnest(array['Miami', 'Hialeah']) m where p.nombre = 'Estados Unidos' and v.nombre = 'Florida' "
        "and not exists (select 1 from municipios x where x.provincia_id = v.id and x.nombre = m);"));
}
