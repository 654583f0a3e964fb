#!/usr/bin/env bash
# Installs the desktop program into a throw-away folder, as `make install` and
# the Debian package do, and judges what lands there: the menu entry under
# desktop-file-validate (and that it claims velliq: links), the metainfo under
# appstreamcli, every icon at its size, and one version everywhere.
# Usage: validate_install.sh CMAKE_BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "validate_install: $*" >&2; exit 1; }

DESTDIR=$root cmake --install "$build" --component desktop --prefix /usr >/dev/null
share=$root/usr/share

entry=$share/applications/com.velliq.desktop.desktop
[[ -f $entry ]] || fail "no menu entry at $entry"
desktop-file-validate "$entry" || fail "desktop-file-validate refused $entry"
grep -qx 'Exec=/usr/bin/velliq %u' "$entry" || fail "the menu entry does not start /usr/bin/velliq with the link: $(grep ^Exec= "$entry")"
grep -q '^MimeType=.*x-scheme-handler/velliq;' "$entry" || fail "the menu entry does not claim velliq: links"

metainfo=$share/metainfo/com.velliq.desktop.metainfo.xml
[[ -f $metainfo ]] || fail "no metainfo at $metainfo"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli refused $metainfo"

version=$(sed -n 's/^project(velliq VERSION \([0-9.]*\) .*/\1/p' "$source/CMakeLists.txt")
[[ -n $version ]] || fail "no version in CMakeLists.txt"
[[ $("$root/usr/bin/velliq" --version) == "Velliq $version" ]] || fail "velliq --version: $("$root/usr/bin/velliq" --version)"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"
[[ $(node -p "require('$source/package.json').version") == "$version" ]] || fail "package.json's version is not $version"

[[ -f $share/icons/hicolor/scalable/apps/com.velliq.desktop.svg ]] || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256 512; do
  png=$share/icons/hicolor/${size}x${size}/apps/com.velliq.desktop.png
  [[ -f $png ]] || fail "no ${size}px icon"
  [[ $(identify -format '%w %h %[channels]' "$png") == "$size $size srgba" ]] ||
    fail "${size}px icon is $(identify -format '%w %h %[channels]' "$png")"
done
echo "validate_install: menu entry, metainfo, icons and version $version all pass"
