#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks the installed tree: every file a desktop
# needs is where it is looked for, the icons have their nominal sizes, the desktop entry names an
# installed program and icon, and the validators accept the installed metadata.
# usage: check-install-tree.sh BUILD_DIR PREFIX APP_ID with-program|without-program
set -euo pipefail
build=$1
prefix=$2
id=$3
program=$4
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
need() {
  if [[ -f "$prefix/$1" ]]; then echo "ok   $1"; else echo "MISSING $1"; fail=1; fi
}

desktop=share/applications/$id.desktop
need "$desktop"
need "share/metainfo/$id.metainfo.xml"
need "share/icons/hicolor/scalable/apps/$id.svg"
need share/doc/isilislem/LICENSE
for size in 16 32 48 128; do
  png=share/icons/hicolor/${size}x${size}/apps/$id.png
  need "$png"
  if [[ -f "$prefix/$png" ]]; then
    # A PNG's width and height are the big-endian 32-bit words at bytes 16 and 20.
    read -r w h < <(od -An -j16 -N8 -tu1 "$prefix/$png" |
      awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
    if [[ "$w" != "$size" || "$h" != "$size" ]]; then
      echo "WRONG SIZE $png: ${w}x${h}"
      fail=1
    fi
  fi
done

# The entry must start the installed program and show the installed icon.
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$prefix/$desktop")
icon_name=$(sed -n 's/^Icon=//p' "$prefix/$desktop")
[[ "$icon_name" == "$id" ]] || { echo "Icon=$icon_name, expected $id"; fail=1; }
if [[ "$program" == with-program ]]; then
  if [[ -x "$prefix/bin/$exec_name" ]]; then echo "ok   bin/$exec_name"; else
    echo "MISSING bin/$exec_name (Exec= of the desktop entry)"
    fail=1
  fi
fi

"$here/validate.sh" desktop "$prefix/$desktop" || { [[ $? -eq 77 ]] || fail=1; }
if command -v appstreamcli >/dev/null; then
  appstreamcli validate-tree --no-net --explain "$prefix" || fail=1
fi
exit $fail
