#!/usr/bin/env bash
# The build step of scripts/lib.sh: which builds go through the compiler cache. CI starts from an empty cache and
# goes without it unless asked; a development build keeps it unless told not to. cmake is a fake that prints how
# it was called. Then the cache's launcher (scripts/ccache-launch), over a fake ccache that prints what it was given:
# the paths that follow -Xclang under the checkout reach ccache relative to the build folder, as ccache makes those
# of the options it knows, so a clone built in another folder finds what the first one stored.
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
    if grep -q -- '-DCMAKE_CXX_COMPILER_LAUNCHER=[^ ]*/scripts/ccache-launch' <<<"$out"; then got=cache; else got=bare; fi
    [ "$got" = "$expected" ] || fail "[$environment] built $got, expected $expected: $out"
done <<'ROWS'
CI=true|bare
CI=true QUENZAR_CCACHE=1|cache
CI=false|cache
QUENZAR_CCACHE=0|bare
QUENZAR_CCACHE=1|cache
ROWS

launch="$(cd "$(dirname "$lib")" && pwd)/ccache-launch"
mkdir -p "$work/bin" "$work/checkout/build/src" "$work/elsewhere"
printf '#!/bin/sh\necho "$@"\n' >"$work/bin/ccache"
chmod +x "$work/bin/ccache"
checkout="$work/checkout"
pch="-Xclang -include-pch -Xclang $checkout/build/src/cmake_pch.hxx.pch -Xclang -include -Xclang $checkout/build/src/cmake_pch.hxx"
# launched BASEDIR ARGS...: what ccache is given, run from the checkout's build folder with that base folder.
launched() {
    local base="$1"
    shift
    (cd "$checkout/build" && env PATH="$work/bin:$PATH" CCACHE_BASEDIR="$base" bash "$launch" "$@")
}
while IFS='|' read -r base given expected; do
    # shellcheck disable=SC2086 # the row's arguments are separate words
    got="$(launched "${base//@/$checkout}" ${given//@/$checkout})" || fail "[$given] the launcher failed"
    [ "$got" = "${expected//@/$checkout}" ] || fail "[$given] ccache was given: $got, expected: ${expected//@/$checkout}"
done <<ROWS
@|clang++ $pch -I@/src -c @/src/a.cpp|clang++ -Xclang -include-pch -Xclang src/cmake_pch.hxx.pch -Xclang -include -Xclang src/cmake_pch.hxx -I@/src -c @/src/a.cpp
@|clang++ -Xclang -fno-pch-timestamp -Xclang -include -Xclang $work/elsewhere/x.h -c @/src/a.cpp|clang++ -Xclang -fno-pch-timestamp -Xclang -include -Xclang $work/elsewhere/x.h -c @/src/a.cpp
|clang++ $pch -c @/src/a.cpp|clang++ $pch -c @/src/a.cpp
ROWS
echo "PASS"
