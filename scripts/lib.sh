# Shared by the scripts: paths and the build step.
# shellcheck shell=bash
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

# build DIR [cmake options...]: configures once (clang++, Ninja) and builds everything.
build() {
    local dir="$1"
    shift
    local launcher=()
    # A compiler cache outside the checkout: a rebuild reuses what an earlier build compiled, and so does a clone
    # built in another folder, for its build folder "build" or any other inside the checkout (paths under the
    # checkout are hashed relative to it; scripts/ccache-launch makes those of the precompiled headers relative,
    # which ccache leaves alone). A build folder outside the checkout shares nothing with other folders. Not in CI
    # (CI=true): a CI machine starts with an empty cache, and filling it nearly doubled the compile of a test source
    # (4.5 s more apiece, 160 of them) for a cache that no later run reads. QUENZAR_CCACHE=1 keeps it on a machine
    # whose cache outlives the run; QUENZAR_CCACHE=0 goes without it anywhere.
    local use_cache="${QUENZAR_CCACHE:-}"
    [ -n "$use_cache" ] || { [ "${CI:-}" = "true" ] && use_cache=0 || use_cache=1; }
    if [ "$use_cache" = "1" ] && command -v ccache >/dev/null 2>&1; then
        export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quenzar-ccache}"
        export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
        # Depend mode: a miss compiles once. Otherwise every miss first runs the preprocessor and hashes its output
        # (about 2 s a source here: 9 MB of text with the precompiled header), which a build from an empty cache pays
        # for every source.
        export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"
        # clang stamps precompiled headers with their time, which would make every build folder miss.
        launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=$ROOT/scripts/ccache-launch"
            "-DCMAKE_C_COMPILER_LAUNCHER=$ROOT/scripts/ccache-launch"
            "-DCMAKE_CXX_FLAGS_INIT=-Xclang -fno-pch-timestamp")
    fi
    if [ ! -f "$dir/build.ninja" ]; then
        CXX=clang++ CC=clang cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
            "${launcher[@]}" "$@"
    fi
    cmake --build "$dir" -j "$JOBS"
}
