#!/usr/bin/env bash
# Starts the real program on a virtual X display the way a person would, photographs the
# screen, and checks from outside (as the X server sees it) that the window has its caption,
# position and size and that it is drawn.
#   window_under_xvfb.sh PROGRAM [SCREENSHOT.png [SCALE]]
# With a SCALE (QT_SCALE_FACTOR, a whole number) the window opens on a 1600 x 1000 screen under
# a window manager (openbox), where at its place in the layout it would reach past the right
# edge at scale 2: its frame, title bar and all, must lie whole on the screen, at the layout's
# height and as far right as fits.
# Exit 77 (skipped) when xvfb-run, or openbox for a SCALE, is not installed.
set -euo pipefail

program=$1
shot=${2:-window_under_xvfb.png}
scale=${3:-}

source "$(dirname "$0")/virtual_display.sh"
if [[ -n $scale ]]; then
  command -v openbox >/dev/null || { echo "SKIP: openbox is not installed"; exit 77; }
  virtual_screen=1600x1000x24
fi
enter_virtual_display "$@"

export XDG_RUNTIME_DIR=$(mktemp -d)
window_manager=
if [[ -n $scale ]]; then
  start_window_manager "${shot%.png}.openbox.log" || exit 1
  export QT_SCALE_FACTOR=$scale
fi
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; [[ -n $window_manager ]] && kill "$window_manager" 2>/dev/null
      rm -rf "$XDG_RUNTIME_DIR"' EXIT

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
left=$(field 'Absolute upper-left X')
top=$(field 'Absolute upper-left Y')
check caption "$window_caption" "$(xdotool getwindowname "$window")"
check width $((window_width * ${scale:-1})) "$(field Width)"
check height $((window_height * ${scale:-1})) "$(field Height)"
if [[ -z $scale ]]; then
  check left "$window_left" "$left"
  check top "$window_top" "$top"
else
  # The frame around the client area: the window manager's extents, left, right, top, bottom.
  read -r frame_left frame_right frame_top frame_bottom < <(
    xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= //; s/,//gp') ||
    { echo "FAIL: the window manager gave no frame extents"; exit 1; }
  frame=($((left - frame_left)) $((top - frame_top))
         $((left + $(field Width) + frame_right)) $((top + $(field Height) + frame_bottom)))
  read -r screen_width screen_height < <(
    xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
  echo "frame: (${frame[0]}, ${frame[1]}) to (${frame[2]}, ${frame[3]})," \
       "extents $frame_left $frame_right $frame_top $frame_bottom; screen $screen_width x $screen_height"
  on_screen=no
  ((frame[0] >= 0 && frame[1] >= 0 && frame[2] <= screen_width && frame[3] <= screen_height)) &&
    on_screen=yes
  check "frame on the screen" yes "$on_screen"
  check "frame top" $((window_top * scale)) "${frame[1]}"
  # Placed in device-independent pixels: the frame's right edge is as near to the screen's as
  # that allows (less than one of them away).
  near=no
  ((screen_width - frame[2] >= 0 && screen_width - frame[2] < scale)) && near=yes
  check "frame's right edge at the screen's" yes "$near"
fi
check "map state" IsViewable "$(field 'Map State')"

# The window is painted in button face; the bare root window around it stays black.
pixel() { convert "$shot" -format "%[pixel:p{$1,$2}]" info:; }
import -window root "$shot"
face=$(pixel $((left + paint_probe[0] * ${scale:-1})) $((top + paint_probe[1] * ${scale:-1})))
echo "screenshot: $shot"
check "root outside the window" "srgb(0,0,0)" "$(pixel 40 40)"
[[ $face != "srgb(0,0,0)" ]] && echo "ok   window painted: $face" ||
  { echo "FAIL window not painted"; failures=$((failures + 1)); }

exit $((failures > 0))
