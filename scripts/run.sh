#!/usr/bin/env bash
# The run command: installs what is missing, builds, starts the back-office emulator with its demo café, and starts
# the workstation pointed at it, on its embedded SQLite default. Everything the demo keeps (the workstation's
# program folder and settings, the emulator's store) lives under demo/, so the user's own settings are left alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}

"$root/scripts/install-deps.sh"
BUILD_DIR="$build_dir" VELMORA_TARGETS="velmora_frontoffice velmora_backoffice velmora_settings" "$root/scripts/build.sh"

demo=${VELMORA_DEMO_DIR:-"$root/demo"}
port=${VELMORA_BACKOFFICE_PORT:-8081}
mkdir -p "$demo/program" "$demo/settings" "$demo/backoffice"
export VELMORA_PROGRAM_DIR="$demo/program"
export VELMORA_SETTINGS_DIR="$demo/settings"

# The back office: started here and stopped with the workstation.
"$build_dir/bin/velmora_backoffice" --data "$demo/backoffice" --port "$port" >"$demo/backoffice.log" 2>&1 &
backoffice=$!
trap 'kill $backoffice 2>/dev/null || true; wait $backoffice 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
    grep -q "listening on" "$demo/backoffice.log" 2>/dev/null && break
    kill -0 $backoffice 2>/dev/null || { cat "$demo/backoffice.log" >&2; exit 1; }
    sleep 0.1
done

# A first start knows where the back office is and which workplace it is; later starts keep what was changed.
settings="$build_dir/bin/velmora_settings"
"$settings" set proxy_url "http://127.0.0.1:$port"
"$settings" set-if-empty base_type sqlite
"$settings" set-if-empty saveLogin 1
"$settings" set-if-empty login kassa1.demo
"$settings" set-if-empty pass demo2026
# The main screen's "Смена" button: the shift menu (open, cash in and out, X, reports, close with Z).
"$settings" set-if-empty changes 1
# The main screen's "Готовые блюда" (the ready-dish board) and its reminder of new delivery requests.
"$settings" set-if-empty cook_ready 1
"$settings" set-if-empty RequestListMessage 1
# The main screen's "Чат" with its badge of new messages.
"$settings" set-if-empty chat 1
# Paper documents go to spool folders (one PDF and one text file per job) with the templates of this build.
mkdir -p "$demo/program/reports"
cp "$build_dir/bin/reports/"*.xml "$demo/program/reports/"
# Our own file outputs write inside the program folder's "spool" only; names are taken relative to it. A demo
# folder from before keeps its paper there too.
for key in default_printer default_printer_final default_printer_sub; do
    printer=$("$settings" get "$key")
    case "$printer" in "spool:$demo/spool/"*) "$settings" set "$key" "spool:${printer#"spool:$demo/spool/"}" ;; esac
done
"$settings" set-if-empty default_printer "spool:prebill"
"$settings" set-if-empty default_printer_final "spool:receipts"
"$settings" set-if-empty default_printer_sub "spool:kitchen"
# The games room's table lights on the emulated relay (its state and log under the program folder's "relay").
"$settings" set-if-empty use_posua 1
"$settings" set-if-empty posua_port 1
# The counter scales on the emulated Massa-K (its pan is the program folder's scales/scales_control.txt).
"$settings" set-if-empty slim_massa 1
"$settings" set-if-empty massa_k_com COM3
mkdir -p "$demo/program/scales"
[ -f "$demo/program/scales/scales_control.txt" ] || printf 'weight=0.735\nstable=1\n' >"$demo/program/scales/scales_control.txt"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting on the offscreen platform (set DISPLAY to see the screens)." >&2
    export QT_QPA_PLATFORM=offscreen
fi
sed -n '/^Workplace login/,/^Point passwords/p' "$demo/backoffice.log"
echo "Back office:    http://127.0.0.1:$port (log: $demo/backoffice.log)"
echo "Program folder: $VELMORA_PROGRAM_DIR"
echo "Settings:       $VELMORA_SETTINGS_DIR"
echo "Printed paper:  $VELMORA_PROGRAM_DIR/spool (one PDF and one text file per document)"
echo "Register tape:  $VELMORA_PROGRAM_DIR/fiscal/shtrih.tape.txt (the emulated fiscal register's paper)"
echo "Table lights:   $VELMORA_PROGRAM_DIR/relay/relay_state.txt (the emulated relay; relay_log.txt, relay_control.txt)"
echo "Scales:         $VELMORA_PROGRAM_DIR/scales/scales_control.txt (weight=, stable=, fail=connect|busy|error|silent)"
echo "To stop:        close the workstation (\"Закрыть\" on the main screen) or press Ctrl+C here;"
echo "                the back office stops with it. Delete $demo to start afresh."
"$build_dir/bin/velmora_frontoffice" "$@"
