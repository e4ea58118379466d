#!/usr/bin/env bash
# Builds the Debian package and installs it into this system with apt (which brings in its
# dependencies). `apt remove talvent` takes it out again.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(bash scripts/package.sh)
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
else
    sudo=(sudo)
fi
# apt takes a local file only by a path with a slash in it.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb"
echo "installed $(dpkg-query -W -f='${Package} ${Version}' talvent): run it as talvent"
