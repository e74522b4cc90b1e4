#!/usr/bin/env bash
# scripts/local-backend start, as the suite and its tests call it: starts of different folders begun within the same
# second, over a base whose migrated template has gone unused for longer than the prune keeps one, each write their
# env and serve (a prune removed the template under another start, which then ended without its env and without a
# word), and so do two starts put in that order on purpose; a start's bounds follow the suite's time scale; and a
# start that fails says what failed, wherever it fails.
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

# Waits until $1 succeeds, at most the script's own bound on the suite's time scale.
bound_s=$((200 * ${QUENZAR_TEST_TIME_SCALE:-3}))
wait_until() {
    local since=$SECONDS
    until "$@"; do
        [ $((SECONDS - since)) -lt "$bound_s" ] || return 1
        sleep 0.05
    done
}

# A first start makes the base and its template. Its bounds follow the suite's time scale, read from the
# environment (CTest puts the default there, so a script that ignored it passed every other test): a start on
# another scale gives its gateway the functions' start bound of that scale.
started+=("$work/first")
QUENZAR_TEST_TIME_SCALE=7 "$script" start "$work/first" --gateway "$gateway" >"$work/first.log" 2>&1 ||
    fail "the first start failed: $(cat "$work/first.log")"
serves "$work/first" || fail "the first start does not serve"
functions_bound="$(tr '\0' '\n' <"/proc/$(cat "$work/first/gateway.pid")/environ" |
    sed -n 's/^QUENZAR_GATEWAY_FUNCTIONS_START_MS=//p')"
[ "$functions_bound" = $((200 * 7 * 1000)) ] ||
    fail "a start on the time scale 7 gave its gateway \"$functions_bound\" ms to start the functions"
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

# The order forced: a start holding the base's lock waits right before it copies the template, which then looks
# unused for a week (as it did to a start whose prune listed it just before the first start touched it); a second
# start begins and is seen waiting for the lock, and only then the first goes on. A prune taken outside the lock
# removed the template under the first start here, which then failed.
hold="$work/hold"
started+=("$work/holder" "$work/second")
QUENZAR_BACKEND_HOLD="$hold" QUENZAR_BACKEND_HOLD_AT=copy-template "$script" start "$work/holder" --gateway "$gateway" >"$work/holder.log" 2>&1 &
holder=$!
wait_until test -e "$hold.copy-template.reached" ||
    fail "the first start never reached its copy of the template: $(cat "$work/holder.log")"
templates=("$base"/templates/*)
{ [ ${#templates[@]} -eq 1 ] && [ -d "${templates[0]}" ]; } || fail "not one template in $base/templates: ${templates[*]}"
touch -d '10 days ago' "${templates[0]}"
"$script" start "$work/second" --gateway "$gateway" >"$work/second.log" 2>&1 &
second=$!
# A start that waits for the base's lock shows as a blocked lock on its file.
lock_inode="$(stat -c %i "$base/lock")"
waits_for_lock() { grep -q -- "-> FLOCK .*:$lock_inode " /proc/locks; }
wait_until waits_for_lock || fail "the second start never waited for the base's lock: $(cat "$work/second.log")"
[ -d "${templates[0]}" ] ||
    fail "a start removed the template that another start, holding the base's lock, was about to copy"
touch "${templates[0]}" # used again: the second start's prune keeps it once it holds the lock
: >"$hold.copy-template.go"
wait "$holder" || fail "the start held at its copy ended with $?: $(cat "$work/holder.log")"
wait "$second" || fail "the second start ended with $?: $(cat "$work/second.log")"
for dir in "$work/holder" "$work/second"; do
    serves "$dir" || fail "$dir does not serve: $(cat "$dir.log")"
    "$script" stop "$dir" >/dev/null 2>&1
done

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
