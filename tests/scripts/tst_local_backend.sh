#!/usr/bin/env bash
# scripts/local-backend start, as the suite and its tests call it: starts of different folders begun within the same
# second, over a base whose migrated template has gone unused for longer than the prune keeps one, each write their
# env and serve (a prune removed the template under another start, which then ended without its env and without a
# word); and a start that fails says what failed, wherever it fails.
#   tst_local_backend.sh SCRIPT GATEWAY
set -uo pipefail
script="$1"
gateway="$2"
work="$(mktemp -d)"
chmod 0755 "$work"
base="$work/base"
# The base belongs to the database's user (root may not run PostgreSQL).
if [ "$(id -u)" -eq 0 ]; then install -d -o postgres -m 0700 "$base"; else mkdir -m 0700 "$base"; fi
export QUENZAR_BACKEND_BASE="$base"
started=()
cleanup() {
    for dir in "${started[@]}"; do "$script" stop "$dir" >/dev/null 2>&1; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# serves DIR: its env names a gateway that takes a connection.
serves() {
    local url port
    url="$(sed -n 's/^QUENZAR_BACKEND_URL=//p' "$1/env" 2>/dev/null)"
    port="${url##*:}"
    [ -n "$port" ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null
}

# A first start makes the base and its template.
started+=("$work/first")
"$script" start "$work/first" --gateway "$gateway" >"$work/first.log" 2>&1 || fail "the first start failed: $(cat "$work/first.log")"
serves "$work/first" || fail "the first start does not serve"
"$script" stop "$work/first" >/dev/null 2>&1

# Three starts a few tenths of a second apart, the template aged past the prune's week.
touch -d '10 days ago' "$base"/templates/* || fail "no template in $base/templates"
pids=()
for i in 1 2 3; do
    dir="$work/at-once-$i"
    started+=("$dir")
    (sleep "0.$((3 * i))"; exec "$script" start "$dir" --gateway "$gateway") >"$dir.log" 2>&1 &
    pids+=($!)
done
for i in 1 2 3; do
    dir="$work/at-once-$i"
    wait "${pids[$((i - 1))]}" || fail "start $i ended with $?: $(cat "$dir.log")"
    [ -s "$dir/env" ] || fail "start $i wrote no env: $(cat "$dir.log")"
    serves "$dir" || fail "start $i does not serve: $(cat "$dir.log")"
done
for i in 1 2 3; do "$script" stop "$work/at-once-$i" >/dev/null 2>&1; done

# A step that fails without a word of its own (here the random source the secret is drawn from) is named.
mkdir -p "$work/fake"
printf '#!/bin/sh\nexit 1\n' >"$work/fake/od"
chmod +x "$work/fake/od"
started+=("$work/failing")
if PATH="$work/fake:$PATH" "$script" start "$work/failing" --gateway "$gateway" >"$work/failing.log" 2>&1; then
    fail "a start without its random source passed"
fi
[ ! -e "$work/failing/env" ] || fail "a failed start wrote its env"
grep -q 'local-backend: .*failed' "$work/failing.log" ||
    fail "a failed start did not say what failed: \"$(cat "$work/failing.log")\""
echo "local-backend: all cases passed"
