# Sourced by the scripts that run the real program on a virtual X display (tests/ui/*.sh,
# scripts/, bench/): the window's geometry (window_geometry.sh) and three routines.
#
# enter_virtual_display "$@": re-runs the calling script inside xvfb-run and exits with its
# status; inside the virtual display it returns and the script goes on with its checks.
# Exits 77 (skipped) when xvfb-run is not installed.
#
# xvfb-run -a can pick a display number that another run grabs at the same moment, or one whose
# previous server is still going away; then the server does not start or cannot be reached. The
# checks leave no mark in that case, and the run is tried again (three times). -noreset keeps
# the server when the first program on it ends, for scripts that start the program twice.
#
# wait_for_window PID: waits until the program PID shows its window, then for its first paint.
# Sets `window` to the window's id.
#
# start_window_manager LOG: starts openbox (its output to LOG) and waits until it manages the
# display; kills it when the script exits. Returns 1 with a FAIL line when it does not start.
#
# hang_limit: the seconds a script waits for what comes at once on a quiet machine (a window,
# its paint, a dialog, a field that changes, the process's end after a close request). Only a
# hang takes this long, however busy the machine: the scripts check that things happen and in
# what order, never how fast (bench/ measures that).
#
# shoot_window FILE: a screenshot of the window alone.
#
# For scripts that drive the window step by step and judge it from screenshots:
# begin_screenshot_checks OUTDIR, then fail, shoot, fields_of, click and stop_program (each
# described where it stands below).

source "$(dirname "${BASH_SOURCE[0]}")/window_geometry.sh"

hang_limit=30

# xdotool matches the (non-ASCII) window caption only under a UTF-8 locale.
[[ $(locale charmap 2>/dev/null) == UTF-8 ]] || export LC_ALL=C.UTF-8

enter_virtual_display() {
  if [[ -n ${ISILISLEM_IN_XVFB:-} ]]; then
    : >"$ISILISLEM_IN_XVFB"  # the checks ran on a display
    export QT_QPA_PLATFORM=xcb  # the tests run offscreen by default; these want the display
    return 0
  fi
  command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run is not installed"; exit 77; }
  export ISILISLEM_IN_XVFB
  ISILISLEM_IN_XVFB=$(mktemp -u)
  local attempt status
  for attempt in 1 2 3; do
    status=0
    xvfb-run -a -s "-screen 0 $virtual_screen -noreset" "$0" "$@" || status=$?
    if [[ -e $ISILISLEM_IN_XVFB ]]; then
      rm -f "$ISILISLEM_IN_XVFB"
      exit "$status"
    fi
    echo "the virtual display did not work (attempt $attempt)"
    sleep 1
  done
  exit 1
}

shoot_window() { import -window "$window" "$1"; }

start_window_manager() {
  openbox --sm-disable >"$1" 2>&1 &
  window_manager=$!
  trap 'kill "$window_manager" 2>/dev/null' EXIT
  local deadline=$((SECONDS + hang_limit))
  while ((SECONDS < deadline)); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  echo "FAIL: openbox did not start"
  return 1
}

# Waits up to hang_limit for the window, then as long for the paint: a new X window is black
# until the program's first frame reaches the server, and the paint probe is never black
# afterwards. Returns 1 with a FAIL line when the program ends first or nothing shows; a window
# that stays black is left to the caller's own checks. When the program ended because the
# display went away, the run counts as not done (enter_virtual_display tries again).
wait_for_window() {
  local pid=$1 shot deadline=$((SECONDS + hang_limit))
  window=
  while ((SECONDS < deadline)); do
    window=$(xdotool search --onlyvisible --name "^${window_caption}\$" 2>/dev/null | head -n 1 || true)
    [[ -n $window ]] && break
    if ! kill -0 "$pid" 2>/dev/null; then
      if ! xwininfo -root >/dev/null 2>&1; then
        echo "the virtual display went away"
        [[ -n ${ISILISLEM_IN_XVFB:-} ]] && rm -f "$ISILISLEM_IN_XVFB"
        return 1
      fi
      echo "FAIL: the program ended before showing its window"
      return 1
    fi
    sleep 0.1
  done
  [[ -n $window ]] || { echo "FAIL: no window captioned '$window_caption' appeared"; return 1; }
  shot=$(mktemp --suffix=.png)
  deadline=$((SECONDS + hang_limit))
  while ((SECONDS < deadline)); do
    shoot_window "$shot"
    [[ $(convert "$shot" -format "%[pixel:p{${paint_probe[0]},${paint_probe[1]}}]" info:) != \
       "srgb(0,0,0)" ]] && break
    sleep 0.1
  done
  rm -f "$shot"
}

# begin_screenshot_checks OUTDIR: screenshots go to OUTDIR (made here, kept afterwards); the
# program gets a runtime folder of its own, removed at exit together with the program `pid` if
# it still runs; `failures` counts from zero.
begin_screenshot_checks() {
  outdir=$1
  export XDG_RUNTIME_DIR=$(mktemp -d)
  mkdir -p "$outdir"
  pid=
  trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"' EXIT
  failures=0
}

fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# shoot NAME: a screenshot of the window alone, in OUTDIR/NAME.png
shoot() { shoot_window "$outdir/$1.png"; }

# fields_of NAME: one pixel signature per result field of that screenshot
fields_of() {
  local area
  for area in "${result_fields[@]}"; do
    convert "$outdir/$1.png" -crop "$area" +repage -format '%#\n' info:
  done
}

# click X Y: a left click at client coordinates (X, Y)
click() { xdotool mousemove --window "$window" --sync "$1" "$2" click 1; }

# stop_program: ends the program `pid` and waits for it.
stop_program() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}
