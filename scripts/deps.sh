#!/usr/bin/env bash
# Installs the Debian 12 packages Talvent needs to build, run and test, when any is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
    libqcustomplot-dev zlib1g-dev
    xvfb xauth x11-utils poppler-utils unzip tzdata fonts-wine
    libqt6sql6-sqlite
    libbenchmark-dev clang
    libmosquitto-dev mosquitto mosquitto-clients qtkeychain-qt6-dev openssl
    iproute2 util-linux nftables
    # the build's icon tool (Qt SVG, never linked into Talvent); the Debian package and its checks
    qt6-svg-dev dpkg-dev desktop-file-utils appstream file gzip binutils
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
else
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
