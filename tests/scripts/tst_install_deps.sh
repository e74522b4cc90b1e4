#!/usr/bin/env bash
# scripts/install-deps over a fake package manager: an install that finds the package manager's lock held by
# another install waits and tries again (it once failed at once); any other failure still fails at once.
set -uo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Fakes: every package is missing, the caller is root, and apt-get answers from a script of outcomes.
mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/bin/sh
exit 1
FAKE
cat >"$work/bin/id" <<'FAKE'
#!/bin/sh
echo 0
FAKE
cat >"$work/bin/npm" <<'FAKE'
#!/bin/sh
exit 0
FAKE
cat >"$work/bin/apt-get" <<'FAKE'
#!/bin/sh
# One line of $APT_OUTCOMES per call: "ok", "lock" (the frontend lock is held) or "other".
n=$(($(cat "$APT_CALLS" 2>/dev/null || echo 0) + 1))
echo "$n" >"$APT_CALLS"
echo "$*" >>"$APT_LOG"
case "$(sed -n "${n}p" "$APT_OUTCOMES")" in
    lock) echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2; exit 100 ;;
    other) echo "E: Unable to locate package clang" >&2; exit 100 ;;
    *) echo "done"; exit 0 ;;
esac
FAKE
chmod +x "$work/bin/"*

run() { # outcomes... ; prints the exit status
    printf '%s\n' "$@" >"$work/outcomes"
    rm -f "$work/calls" "$work/log"
    PATH="$work/bin:$PATH" APT_OUTCOMES="$work/outcomes" APT_CALLS="$work/calls" APT_LOG="$work/log" \
        QUENZAR_APT_RETRY_SECONDS=0 bash "$script" >"$work/out" 2>&1
    echo $?
}

# The update and the install each meet a held lock first: both wait, and the install goes through.
[ "$(run lock lock ok lock ok)" = 0 ] || fail "a held lock ended the install: $(cat "$work/out")"
[ "$(cat "$work/calls")" = 5 ] || fail "apt-get ran $(cat "$work/calls") times, not 5"
[ "$(sed -n 3p "$work/log" | cut -d' ' -f3)" = update ] || fail "the update was not tried again: $(cat "$work/log")"
grep -q "install -y -q --no-install-recommends" "$work/log" || fail "nothing was installed: $(cat "$work/log")"
grep -q "waiting" "$work/out" || fail "the wait was not reported"

# Another failure is no reason to wait.
[ "$(run ok other ok)" != 0 ] || fail "a failed install counted as done"
[ "$(cat "$work/calls")" = 2 ] || fail "a failure other than the lock was tried again"
grep -q "Unable to locate package" "$work/out" || fail "the failure was not shown"
echo "PASS"
