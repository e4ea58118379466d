#!/usr/bin/env bash
# Packs the test build's own installation as a .deb in a throw-away folder (no second build) and
# checks what it holds: files, dependencies, the desktop entry and metainfo as their validators
# see them, and the program inside answering --version from the unpacked tree, with its demo
# clock found through the installed layout.
#   checkpackage.sh CPACK BUILD_DIR MODULE_DIR_FROM_BIN LIBEXEC_FROM_BIN VERSION
set -euo pipefail
cpack=$1 build=$2 modules_from_bin=$3 libexec_from_bin=$4 version=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack did not make the package"
fi
deb=$(find "$work/out" -maxdepth 1 -name "talvent_${version}_*.deb")
[ -n "$deb" ] || fail "no talvent_${version}_<arch>.deb in $(ls "$work/out")"
echo "package: $(basename "$deb")"

root=$work/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin
module_dir=$(realpath -m "$bin/$modules_from_bin")
libexec_dir=$(realpath -m "$bin/$libexec_from_bin")
for file in "$bin/talvent" "$module_dir/libtalvent_network.so" "$module_dir/libtalvent_serial.so" \
    "$module_dir/libtalvent_homeautomation.so" \
    "$libexec_dir/talvent-clocksim" \
    "$root/usr/share/applications/talvent.desktop" \
    "$root/usr/share/metainfo/io.github.talvent.Talvent.metainfo.xml" \
    "$root/usr/share/icons/hicolor/scalable/apps/talvent.svg" \
    "$root/usr/share/icons/hicolor/48x48/apps/talvent.png" \
    "$root/usr/share/icons/hicolor/128x128/apps/talvent.png" \
    "$root/usr/share/icons/hicolor/256x256/apps/talvent.png" \
    "$root/usr/share/man/man1/talvent.1.gz"; do
    [ -s "$file" ] || fail "missing from the package: ${file#"$root"}"
done
[ -x "$bin/talvent" ] && [ -x "$libexec_dir/talvent-clocksim" ] || fail "programs not executable"
for size in 48 128 256; do
    file "$root/usr/share/icons/hicolor/${size}x${size}/apps/talvent.png" |
        grep -q "PNG image data, $size x $size" || fail "the ${size} px icon is not $size x $size"
done
zcat "$root/usr/share/man/man1/talvent.1.gz" | grep -q '^\.TH TALVENT 1' || fail "no manual page header"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libqt6widgets6 libqt6core6 libqt6network6 libqt6serialport6 libqt6sql6-sqlite libc6 \
    libmosquitto1 libqt6keychain1; do
    grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed"
done
# The program itself must not need Qt's network, SVG or D-Bus libraries (start-up time).
if readelf -d "$bin/talvent" | grep -E 'NEEDED.*(Qt6Network|Qt6Svg|Qt6DBus)'; then
    fail "the program links a library it should load on demand"
fi

desktop-file-validate "$root/usr/share/applications/talvent.desktop" || fail "desktop entry"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/io.github.talvent.Talvent.metainfo.xml" ||
    fail "metainfo"

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data TMPDIR=$work/tmp
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$TMPDIR"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$bin/talvent" --version)
[ "$(head -n1 <<<"$out")" = "Talvent $version" ] || fail "--version said: $out"
echo "$out"
# The demo finds its clock where the package put it, from the program's own folder.
err=$(QT_QPA_PLATFORM=offscreen "$bin/talvent" --demo --quit-after-show 2>&1) ||
    fail "the unpacked demo failed: $err"
grep -qF "demo clocks $libexec_dir/talvent-clocksim " <<<"$err" ||
    fail "the unpacked demo did not use the packaged clock: $err"
echo "package checked"
