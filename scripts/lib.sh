# Shared by the scripts: paths and the build step.
# shellcheck shell=bash
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

# build DIR [cmake options...]: configures once (clang++, Ninja) and builds everything.
build() {
    local dir="$1"
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        CXX=clang++ CC=clang cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@"
    fi
    cmake --build "$dir" -j "$JOBS"
}
