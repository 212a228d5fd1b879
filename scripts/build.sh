#!/usr/bin/env bash
# Configures (once) and builds the workstation, its emulators, tests and benchmarks with Ninja and ccache.
# BUILD_DIR picks the folder (default: build); extra arguments go to CMake on the first configure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}
# CI treats warnings as errors; elsewhere an existing build folder keeps what it was configured with, so switching
# between the two commands never forces a full rebuild.
werror=${VELMORA_WERROR:-}
if [ "${CI:-}" = "true" ]; then werror=ON; fi

if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S "$root" -B "$build_dir" -G Ninja -DVELMORA_WERROR=${werror:-OFF} "$@"
elif [ -n "$werror" ] && ! grep -q "VELMORA_WERROR:BOOL=$werror" "$build_dir/CMakeCache.txt"; then
    cmake "$build_dir" -DVELMORA_WERROR=$werror
fi
# Two cores: leave one for the tests and the rest of the machine when told to.
# VELMORA_TARGETS limits the build to the named targets (the run command needs only the programs).
# shellcheck disable=SC2086
cmake --build "$build_dir" ${VELMORA_TARGETS:+--target $VELMORA_TARGETS} -- -j"${VELMORA_JOBS:-$(nproc)}"
