#!/usr/bin/env bash
# The test command: installs what is missing, builds, starts a private MariaDB server on loopback, runs every
# test (screens on the offscreen platform) against SQLite and MariaDB, and stops the server. Non-zero on failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}

"$root/scripts/install-deps.sh"
BUILD_DIR="$build_dir" "$root/scripts/build.sh"

db_dir=$(mktemp -d /tmp/velmora-mariadb.XXXXXX)
cleanup() { "$root/scripts/mariadb-test-server.sh" stop "$db_dir" || true; rm -rf "$db_dir"; }
trap cleanup EXIT
while IFS='=' read -r name value; do export "$name=$value"; done \
    < <("$root/scripts/mariadb-test-server.sh" start "$db_dir")
# Database tests must fail, not skip, when the server they were promised is missing.
export VELMORA_REQUIRE_MYSQL=1

export QT_QPA_PLATFORM=offscreen
cd "$build_dir"
ctest --output-on-failure --timeout 600 -j"${VELMORA_TEST_JOBS:-2}" "$@"
