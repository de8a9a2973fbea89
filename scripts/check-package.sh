#!/usr/bin/env bash
# Builds the Debian package of a release build folder and checks it: the
# files it installs, its dependencies, the desktop entry, both manual pages
# and lintian's verdict. Everything is made under a temporary folder.
#   scripts/check-package.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: check-package.sh BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "check-package: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null) ||
  fail "cpack failed"
deb=$(find "$work/out" -maxdepth 1 -name 'cameo_*.deb' -print -quit)
[ -n "$deb" ] || fail "no package was written"

root="$work/root"
dpkg -x "$deb" "$root"
for file in \
  usr/bin/cameo usr/bin/cameo-tool \
  usr/share/applications/cameo.desktop \
  usr/share/mime/packages/cameo.xml \
  usr/share/icons/hicolor/scalable/apps/cameo.svg \
  usr/share/icons/hicolor/scalable/mimetypes/application-x-cameo-model.svg \
  usr/share/icons/hicolor/scalable/mimetypes/application-x-cameo-script.svg \
  usr/share/thumbnailers/cameo.thumbnailer \
  usr/share/man/man1/cameo.1.gz usr/share/man/man1/cameo-tool.1.gz \
  usr/share/doc/cameo/copyright usr/share/doc/cameo/changelog.gz \
  usr/share/doc/cameo/authoring.md usr/share/doc/cameo/landmark-order.png; do
  [ -e "$root/$file" ] || fail "the package lacks /$file"
done

depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2 libavcodec libmagickcore libopencore-amrnb fonts-dejavu-core; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

desktop-file-validate "$root/usr/share/applications/cameo.desktop" || fail "the desktop entry is not valid"
for page in cameo cameo-tool; do
  text=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/$page.1.gz" 2>&1) || fail "man cannot render $page(1)"
  [[ $text == *NAME* && $text == *SYNOPSIS* ]] || fail "$page(1) renders without its sections"
done

# A file manager runs the thumbnailer's Exec line with %i, %o and %s filled in.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/thumbnailers/cameo.thumbnailer")
[[ $exec_line == cameo-tool\ * ]] || fail "the thumbnailer does not run cameo-tool: $exec_line"
thumbnail="$work/thumbnail.png"
command=${exec_line#cameo-tool }
command=${command//%i/$(dirname "$0")/../examples/demo.vxm}
command=${command//%o/$thumbnail}
command=${command//%s/128}
read -r -a arguments <<<"$command"
"$root/usr/bin/cameo-tool" "${arguments[@]}" || fail "the thumbnailer's command failed"
size=$(file -b "$thumbnail" | sed -n 's/^PNG image data, \([0-9]*\) x \([0-9]*\),.*/\1 \2/p')
read -r width height <<<"$size"
[[ -n $size && $(( width > height ? width : height )) -eq 128 ]] || fail "the thumbnail does not fit 128 pixels: $size"

if command -v lintian >/dev/null; then
  report=$(lintian --allow-root "$deb" 2>&1 || true)
  if grep -E '^(E|W): ' <<<"$report"; then
    fail "lintian reports errors or warnings"
  fi
fi
echo "check-package: $(basename "$deb") is complete"
