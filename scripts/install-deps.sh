#!/usr/bin/env bash
# Installs the Debian packages the workstation, its emulators and its tests need.
# Idempotent: asks apt-get only for what is missing, so a second run costs a dpkg query.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins qt6-serialport-dev
    libsqlite3-dev sqlite3
    libmariadb-dev mariadb-server mariadb-client
    libssl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libcpp-httplib-dev
    libzint-dev
    fonts-dejavu-core
    xvfb xauth
    python3 clang-format
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
# The package starts a system-wide server; our tests run their own private one.
if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet mariadb 2>/dev/null; then
    $SUDO systemctl stop mariadb || true
fi
