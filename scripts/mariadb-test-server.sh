#!/usr/bin/env bash
# Starts or stops a private MariaDB server on loopback with a throw-away data folder, for the tests.
#   mariadb-test-server.sh start DIR   prints the environment the tests read (VELMORA_TEST_MYSQL_*)
#   mariadb-test-server.sh stop DIR
set -euo pipefail
action=${1:?start or stop}
dir=${2:?data folder}
# A free port unless one is given: two test runs on one machine must not meet on the same server.
free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' 2>/dev/null \
        || echo 33306
}
port_file="$dir/port"
if [ "$action" = start ]; then port=${VELMORA_TEST_MYSQL_PORT:-$(free_port)}; fi
sock="$dir/mysqld.sock"

case "$action" in
start)
    rm -rf "$dir"; mkdir -p "$dir/data"
    echo "$port" >"$port_file"
    install_db=$(command -v mariadb-install-db || command -v mysql_install_db)
    "$install_db" --no-defaults --datadir="$dir/data" --user="$(id -un)" --auth-root-authentication-method=normal \
        --skip-test-db >"$dir/install.log" 2>&1
    server=$(command -v mariadbd || command -v mysqld || echo /usr/sbin/mariadbd)
    "$server" --no-defaults --datadir="$dir/data" --socket="$sock" --port="$port" --bind-address=127.0.0.1 \
        --pid-file="$dir/mysqld.pid" --user="$(id -un)" --skip-name-resolve --innodb-buffer-pool-size=64M \
        --innodb-log-file-size=16M --log-error="$dir/error.log" >/dev/null 2>&1 &
    for _ in $(seq 1 120); do
        if mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; then break; fi
        sleep 0.5
    done
    if ! mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; then
        echo "MariaDB test server did not start; see $dir/error.log" >&2
        tail -20 "$dir/error.log" >&2 || true
        exit 1
    fi
    # The workstation's user, as a point's server should have it: every right on the databases it works in (the
    # tests make theirs, all named "vt_..."), none on the server as a whole (no FILE, SUPER, PROCESS, CREATE USER,
    # no GRANT OPTION, nothing on the mysql database).
    mariadb --no-defaults --socket="$sock" -uroot -e "
        CREATE USER IF NOT EXISTS 'velmora_test'@'127.0.0.1' IDENTIFIED BY 'velmora_test';
        GRANT ALL PRIVILEGES ON \`vt\\_%\`.* TO 'velmora_test'@'127.0.0.1';
        FLUSH PRIVILEGES;"
    echo "VELMORA_TEST_MYSQL_HOST=127.0.0.1"
    echo "VELMORA_TEST_MYSQL_PORT=$port"
    echo "VELMORA_TEST_MYSQL_USER=velmora_test"
    echo "VELMORA_TEST_MYSQL_PASSWORD=velmora_test"
    ;;
stop)
    if [ -f "$dir/mysqld.pid" ]; then
        kill "$(cat "$dir/mysqld.pid")" 2>/dev/null || true
        for _ in $(seq 1 60); do [ -f "$dir/mysqld.pid" ] || break; sleep 0.5; done
    fi
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
