#!/usr/bin/env bash
# Starts the real program on a virtual X display the way a person would, photographs the
# screen, and checks from outside (as the X server sees it) that the window has its caption,
# position and size and that it is drawn.
#   window_under_xvfb.sh PROGRAM [SCREENSHOT.png]
# Exit 77 (skipped) when xvfb-run is not installed.
set -euo pipefail

program=$1
shot=${2:-window_under_xvfb.png}

source "$(dirname "$0")/virtual_display.sh"
enter_virtual_display "$@"

export XDG_RUNTIME_DIR=$(mktemp -d)
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$XDG_RUNTIME_DIR"' EXIT

wait_for_window "$pid" || exit 1

failures=0
check() {  # check WHAT EXPECTED ACTUAL
  if [[ "$2" == "$3" ]]; then
    echo "ok   $1: $3"
  else
    echo "FAIL $1: expected '$2', got '$3'"
    failures=$((failures + 1))
  fi
}

info=$(xwininfo -id "$window")
field() { sed -n "s/^ *$1: *//p" <<<"$info"; }
check caption "$window_caption" "$(xdotool getwindowname "$window")"
check width "$window_width" "$(field Width)"
check height "$window_height" "$(field Height)"
check left "$window_left" "$(field 'Absolute upper-left X')"
check top "$window_top" "$(field 'Absolute upper-left Y')"
check "map state" IsViewable "$(field 'Map State')"

# The window is painted in button face; the bare root window around it stays black.
pixel() { convert "$shot" -format "%[pixel:p{$1,$2}]" info:; }
import -window root "$shot"
face=$(pixel $((window_left + paint_probe[0])) $((window_top + paint_probe[1])))
echo "screenshot: $shot"
check "root outside the window" "srgb(0,0,0)" "$(pixel 40 40)"
[[ $face != "srgb(0,0,0)" ]] && echo "ok   window painted: $face" ||
  { echo "FAIL window not painted"; failures=$((failures + 1)); }

exit $((failures > 0))
