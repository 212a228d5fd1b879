#!/usr/bin/env bash
# Starts the back-office emulator with the demo venue in demo/backoffice (port 8081 unless VELMORA_BACKOFFICE_PORT
# says otherwise). Extra arguments go to the program, for example --large.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}

"$root/scripts/install-deps.sh"
BUILD_DIR="$build_dir" "$root/scripts/build.sh"

data=${VELMORA_BACKOFFICE_DIR:-"$root/demo/backoffice"}
exec "$build_dir/bin/velmora_backoffice" --data "$data" --port "${VELMORA_BACKOFFICE_PORT:-8081}" "$@"
