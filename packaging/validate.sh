#!/usr/bin/env sh
# Runs one metadata validator on one file: validate.sh desktop FILE | validate.sh metainfo FILE.
# Warnings fail as errors do; hints and pedantic notes are shown but pass. Exits 77 (skipped) when
# the validator is not installed (Debian packages desktop-file-utils and appstream).
set -eu
kind=$1
file=$2
case $kind in
  desktop)
    command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate not installed"; exit 77; }
    out=$(desktop-file-validate "$file") || { echo "$out"; exit 1; }
    [ -z "$out" ] || echo "$out"
    if echo "$out" | grep -Eq ': (error|warning):'; then exit 1; fi
    echo "desktop-file-validate: $file is valid"
    ;;
  metainfo)
    command -v appstreamcli >/dev/null || { echo "appstreamcli not installed"; exit 77; }
    exec appstreamcli validate --no-net --explain "$file"
    ;;
  *)
    echo "usage: validate.sh desktop|metainfo FILE" >&2
    exit 2
    ;;
esac
