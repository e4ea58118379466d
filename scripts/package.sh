#!/usr/bin/env bash
# Builds the Debian package talvent_<version>_<arch>.deb in a Release build of its own
# (build-package/, or $TALVENT_PACKAGE_BUILD) and prints its path; all else goes to stderr.
set -euo pipefail
cd "$(dirname "$0")/.."
{
    bash scripts/deps.sh
    build=${TALVENT_PACKAGE_BUILD:-build-package}
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DTALVENT_TESTS=OFF >/dev/null
    cmake --build "$build"
    rm -f "$build"/talvent_*.deb
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$PWD/$build" >/dev/null
} 1>&2
build=${TALVENT_PACKAGE_BUILD:-build-package}
deb=$(find "$PWD/$build" -maxdepth 1 -name 'talvent_*.deb' | head -n1)
[ -n "$deb" ] || { echo "package.sh: cpack made no package" >&2; exit 1; }
echo "$deb"
