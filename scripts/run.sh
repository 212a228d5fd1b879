#!/usr/bin/env bash
# The run command: installs what is missing, builds, starts the back-office emulator with its demo café, and starts
# the workstation pointed at it, on its embedded SQLite default. Everything the demo keeps (the workstation's
# program folder and settings, the emulator's store) lives under demo/, so the user's own settings are left alone.
#
# The receipts go to the emulated Shtrih-M register, or to an emulated online fiscal service:
#   scripts/run.sh --fiscal webkassa     (or VELMORA_FISCAL=webkassa scripts/run.sh): the WebKassa service
#   scripts/run.sh --fiscal ikkm         (or VELMORA_FISCAL=ikkm): the iKKM box
#   scripts/run.sh --fiscal shtrih       (the default): the emulated Shtrih-M register
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}

fiscal=${VELMORA_FISCAL:-shtrih}
if [ "${1:-}" = "--fiscal" ]; then
    fiscal=${2:?"--fiscal needs webkassa, ikkm or shtrih"}
    shift 2
fi
case "$fiscal" in shtrih | webkassa | ikkm) ;; *) echo "--fiscal: webkassa, ikkm or shtrih" >&2; exit 2 ;; esac

"$root/scripts/install-deps.sh"
BUILD_DIR="$build_dir" VELMORA_TARGETS="velmora_frontoffice velmora_backoffice velmora_settings velmora_fiscal_service" \
    "$root/scripts/build.sh"

demo=${VELMORA_DEMO_DIR:-"$root/demo"}
port=${VELMORA_BACKOFFICE_PORT:-8081}
tls_port=${VELMORA_BACKOFFICE_TLS_PORT:-8443}
mkdir -p "$demo/program" "$demo/settings" "$demo/backoffice"
export VELMORA_PROGRAM_DIR="$demo/program"
export VELMORA_SETTINGS_DIR="$demo/settings"

# The back office: started here and stopped with the workstation. Its file host serves the report templates of this
# build (with their SHA-256 manifest, over HTTPS with its own certificate and over HTTP): a workstation fetches the
# templates it is missing at start.
mkdir -p "$demo/backoffice/local_exe"
cp "$build_dir/bin/reports/"*.xml "$demo/backoffice/local_exe/"
"$build_dir/bin/velmora_backoffice" --data "$demo/backoffice" --port "$port" --tls-port "$tls_port" \
    --files "$demo/backoffice/local_exe" >"$demo/backoffice.log" 2>&1 &
backoffice=$!
service=""
trap 'kill $backoffice $service 2>/dev/null || true; wait $backoffice $service 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
    grep -q "listening on" "$demo/backoffice.log" 2>/dev/null && break
    kill -0 $backoffice 2>/dev/null || { cat "$demo/backoffice.log" >&2; exit 1; }
    sleep 0.1
done

# The online fiscal service, when chosen: started here and stopped with the workstation.
if [ "$fiscal" != shtrih ]; then
    service_port=${VELMORA_FISCAL_PORT:-$([ "$fiscal" = webkassa ] && echo 8091 || echo 8092)}
    mkdir -p "$demo/$fiscal"
    "$build_dir/bin/velmora_fiscal_service" --kind "$fiscal" --data "$demo/$fiscal" --port "$service_port" \
        >"$demo/$fiscal.log" 2>&1 &
    service=$!
    for _ in $(seq 1 100); do
        grep -q "listening on" "$demo/$fiscal.log" 2>/dev/null && break
        kill -0 $service 2>/dev/null || { cat "$demo/$fiscal.log" >&2; exit 1; }
        sleep 0.1
    done
fi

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
# The program files: the templates come from the emulator's file host, vouched for by its HTTPS manifest.
"$settings" set program_files_https "https://127.0.0.1:$tls_port/front/local_exe/"
"$settings" set program_files_http "http://127.0.0.1:$port/front/local_exe/"
"$settings" set ca_file "$demo/backoffice/tls-cert.pem"
# Paper documents go to spool folders (one PDF and one text file per job).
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
# The register kind of this run. The online services' addresses are the settings store's until the database has its
# own (the WebKassa login and the iKKM test store theirs).
case "$fiscal" in
webkassa)
    "$settings" set which_fr_use 99
    "$settings" set web_kassa_domen "http://127.0.0.1:$service_port/"
    "$settings" set web_kassa_factory_number SWK00031337
    ;;
ikkm)
    "$settings" set which_fr_use 4
    "$settings" set iKKMip "127.0.0.1:$service_port"
    "$settings" set iKKMapiKey 73105
    ;;
*) "$settings" set which_fr_use 0 ;;
esac

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting on the offscreen platform (set DISPLAY to see the screens)." >&2
    export QT_QPA_PLATFORM=offscreen
fi
sed -n '/^Workplace login/,/^Point passwords/p' "$demo/backoffice.log"
echo "Back office:    http://127.0.0.1:$port (log: $demo/backoffice.log)"
echo "Program folder: $VELMORA_PROGRAM_DIR"
echo "Settings:       $VELMORA_SETTINGS_DIR"
echo "Printed paper:  $VELMORA_PROGRAM_DIR/spool (one PDF and one text file per document)"
case "$fiscal" in
webkassa)
    echo "Receipts:       WebKassa (emulated) at http://127.0.0.1:$service_port; its tape: $demo/webkassa/webkassa.tape.txt"
    sed -n '/^WebKassa:/p' "$demo/webkassa.log"
    echo "                what it received: http://127.0.0.1:$service_port/__emulator/requests" ;;
ikkm)
    echo "Receipts:       iKKM box (emulated) at 127.0.0.1:$service_port; its tape: $demo/ikkm/ikkm.tape.txt"
    echo "                what it received: http://127.0.0.1:$service_port/__emulator/requests" ;;
*) echo "Register tape:  $VELMORA_PROGRAM_DIR/fiscal/shtrih.tape.txt (the emulated fiscal register's paper)" ;;
esac
echo "Table lights:   $VELMORA_PROGRAM_DIR/relay/relay_state.txt (the emulated relay; relay_log.txt, relay_control.txt)"
echo "Scales:         $VELMORA_PROGRAM_DIR/scales/scales_control.txt (weight=, stable=, fail=connect|busy|error|silent)"
echo "To stop:        close the workstation (\"Закрыть\" on the main screen) or press Ctrl+C here;"
echo "                the back office stops with it. Delete $demo to start afresh."
"$build_dir/bin/velmora_frontoffice" "$@"
