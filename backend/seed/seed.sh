#!/usr/bin/env bash
# Loads the demo data into a running local backend and writes DIR/demo-users with the sign-in of each demo
# user. Passwords are generated for every run; none is stored in the repository or in the program.
#   PGPORT=… backend/seed/seed.sh DIR
set -euo pipefail
dir="$1"
here="$(cd "$(dirname "$0")" && pwd)"
psql=(/usr/lib/postgresql/15/bin/psql -X -q -h 127.0.0.1 -p "$PGPORT" -U postgres -d quenzar -v ON_ERROR_STOP=1)

password() { echo "Demo-$(head -c 9 /dev/urandom | base64 | tr '+/' '-_')"; }
admin="$(password)" employee="$(password)" courier="$(password)" collector="$(password)" platform="$(password)"
courier2="$(password)"

"${psql[@]}" -1 -f "$here/geography.sql" >/dev/null
"${psql[@]}" -1 -v admin_password="$admin" -v employee_password="$employee" -v courier_password="$courier" \
    -v collector_password="$collector" -v platform_password="$platform" -f "$here/demo.sql" >/dev/null
"${psql[@]}" -1 -f "$here/demo_ajustes.sql" >/dev/null
"${psql[@]}" -1 -f "$here/demo_clientes.sql" >/dev/null
"${psql[@]}" -1 -f "$here/demo_personal.sql" >/dev/null
"${psql[@]}" -1 -f "$here/demo_soporte.sql" >/dev/null
"${psql[@]}" -1 -v courier2_password="$courier2" -f "$here/demo_pagos.sql" >/dev/null
"${psql[@]}" -1 -f "$here/demo_plataforma.sql" >/dev/null

umask 077
cat >"$dir/demo-users" <<USERS
Administrador        admin@caribe.demo          $admin
Empleado             empleado@caribe.demo       $employee
Repartidor           repartidor@caribe.demo     $courier
Repartidor           miguel@caribe.demo         $courier2
Recolector           recolector@caribe.demo     $collector
Plataforma           plataforma@quenzar.demo    $platform
USERS
