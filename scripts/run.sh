#!/usr/bin/env bash
# The run command: installs what is missing, builds, and starts the workstation on its embedded SQLite default,
# with its settings and program folder under demo/ so the user's own settings are left alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}

"$root/scripts/install-deps.sh"
BUILD_DIR="$build_dir" "$root/scripts/build.sh"

demo=${VELMORA_DEMO_DIR:-"$root/demo"}
mkdir -p "$demo/program" "$demo/settings"
export VELMORA_PROGRAM_DIR="$demo/program"
export VELMORA_SETTINGS_DIR="$demo/settings"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting on the offscreen platform (set DISPLAY to see the screens)." >&2
    export QT_QPA_PLATFORM=offscreen
fi
echo "Program folder: $VELMORA_PROGRAM_DIR"
echo "Settings:       $VELMORA_SETTINGS_DIR"
exec "$build_dir/bin/velmora_frontoffice" "$@"
