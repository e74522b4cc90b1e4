#!/usr/bin/env bash
# The build step of scripts/lib.sh: which builds go through the compiler cache. CI starts from an empty cache and
# goes without it unless asked; a development build keeps it unless told not to. cmake is a fake that prints how
# it was called.
set -uo pipefail
lib="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# configure VAR=VALUE...: the options the build step configures a new build folder with, in that environment.
configure() {
    env -u CI -u QUENZAR_CCACHE "$@" CCACHE_DIR="$work/cache" bash -c '
        source "$1"
        cmake() { echo "cmake $*"; }
        command() { [ "$2" = ccache ] && return 0; builtin command "$@"; }
        build "$2/build"' configure "$lib" "$work" | grep '^cmake -S'
}

while IFS='|' read -r environment expected; do
    # shellcheck disable=SC2086 # the row's variables are separate words
    out="$(configure $environment)" || fail "[$environment] configured nothing"
    if grep -q -- '-DCMAKE_CXX_COMPILER_LAUNCHER=ccache' <<<"$out"; then got=cache; else got=bare; fi
    [ "$got" = "$expected" ] || fail "[$environment] built $got, expected $expected: $out"
done <<'ROWS'
CI=true|bare
CI=true QUENZAR_CCACHE=1|cache
CI=false|cache
QUENZAR_CCACHE=0|bare
QUENZAR_CCACHE=1|cache
ROWS
echo "PASS"
