#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR) and checks what a desktop expects there:
# the program, its language files in the data folder, a valid menu entry and AppStream
# metadata that agree with each other, the icon at every size as the same drawing, and the
# manual page. Then the staged program is started under Xvfb: it must open its window, which
# it only does when it finds the language files in the data folder.
#
#   install_layout.sh BUILD_FOLDER PROJECT_VERSION
set -euo pipefail
build=$1 version=$2
here=$(cd "$(dirname "$0")" && pwd)
id=org.vistrel.Vistrel

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
root=$stage/usr
echo "staged: $(cd "$stage" && find . -type f | sort | tr '\n' ' ')"

[ -x "$root/bin/vistrel" ] || fail "no executable bin/vistrel"
[ -z "$(find "$root/bin" -name '*.lng')" ] || fail "language files beside the installed program"
for lang in english german french; do
  grep -qi '^\[Vistrel\]' "$root/share/vistrel/$lang.lng" || fail "share/vistrel/$lang.lng missing or not a language file"
done

desktop=$root/share/applications/$id.desktop
metainfo=$root/share/metainfo/$id.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"

# The entry, the metadata and the installed files must name each other.
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Exec | awk '{print $1}')" = vistrel ] || fail "Exec does not start vistrel: $(entry Exec)"
[ "$(entry Icon)" = "$id" ] || fail "Icon is not $id"
for lang in de fr; do
  grep -q "^Comment\[$lang\]=." "$desktop" || fail "no Comment[$lang]"
  grep -q "^GenericName\[$lang\]=." "$desktop" || fail "no GenericName[$lang]"
done
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metainfo launches no $id.desktop"
newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1 | cut -d'"' -f2)
[ "$newest" = "$version" ] || fail "metainfo's newest release is $newest, the project is $version"

# Icons: each PNG has the size its folder names; the SVG draws the same picture.
icons=$root/share/icons/hicolor
for size in 16 22 24 32 48 64 128 256; do
  png=$icons/${size}x${size}/apps/$id.png
  [ "$(identify -format '%wx%h' "$png" 2>/dev/null)" = "${size}x${size}" ] || fail "$png is not ${size}x${size}"
done
svg=$icons/scalable/apps/$id.svg
convert -background none -density 576 "$svg" -resize 64x64 "$stage/svg64.png" || fail "the SVG icon does not render"
difference=$(compare -metric RMSE "$icons/64x64/apps/$id.png" "$stage/svg64.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/' || true)
echo "SVG against the 64 pixel PNG: RMSE $difference"
awk "BEGIN{exit !($difference < 0.08)}" || fail "the SVG icon is not the PNG's drawing (RMSE $difference)"
opaque=$(convert "$icons/64x64/apps/$id.png" -alpha extract -format '%[fx:mean]' info:)
awk "BEGIN{exit !($opaque > 0.4 && $opaque < 0.95)}" || fail "the 64 pixel icon is empty or a full square (coverage $opaque)"

grep -q '^License: GPL-2+' "$root/share/doc/vistrel/copyright" || fail "no copyright file in share/doc/vistrel"

man_page=$root/share/man/man1/vistrel.1.gz
zcat "$man_page" | grep -q '^\.TH VISTREL 1 .*Vistrel '"$version" || fail "manual page missing or of another version"
for option in --record --stream --list-cameras --repair --check-language; do
  zcat "$man_page" | grep -q -- "${option//-/\\\\-}" || fail "manual page lacks $option"
done

bash "$here/../support/xvfb.sh" 1024x768x24 bash "$here/staged_start.sh" "$root/bin/vistrel"
echo "install layout: ok"
