#!/usr/bin/env bash
# The real program on a virtual X display under a window manager, openbox, which pings a
# window it is asked to close and marks it "Not Responding" when no answer comes:
#   1. a press of Hesapla for 2,147,483,647 iterations that accept every move (about a minute
#      of work on a quiet machine), until the progress dialog shows;
#   2. a close request through the window manager while the run goes on;
#   3. the program again, a run of 20,000,000 accepted moves to its end, then, while the log
#      fills, a key typed into the log and a close request;
#   4. the program again, the same run to its end and its log complete, then the whole log
#      selected and copied (Ctrl+A, Ctrl+C) and a close request.
# After each close request the process, still running when it was asked, must end by itself,
# with status 0; the window's caption must never gain "Not Responding". No step has a time
# budget: a close that never comes is caught at hang_limit (30 s; in step 2 half the time the
# run would take to end by itself, so a close that waited for the run fails too). How fast a
# close is, bench/run_window.sh measures: the times are printed (press_to_dialog_ms,
# close_to_end_ms) and it takes their medians.
#   close_under_xvfb.sh PROGRAM [OUTDIR]
# Exit 77 (skipped) when xvfb-run or openbox is not installed.
set -euo pipefail

program=$1

source "$(dirname "$0")/virtual_display.sh"
command -v openbox >/dev/null || { echo "SKIP: openbox is not installed"; exit 77; }
command -v wmctrl >/dev/null || { echo "SKIP: wmctrl is not installed"; exit 77; }
enter_virtual_display "$@"
begin_screenshot_checks "${2:-close_under_xvfb}"

start_window_manager "$outdir/openbox.log" || exit 1
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; kill "$window_manager" 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"' EXIT

now_ms() { date +%s%3N; }
# The longest a run of 20,000,000 accepted moves may take to end by itself (a few seconds on a
# quiet machine; a sanitizer build on a busy one takes many times that).
run_limit=300

# type_into X Y TEXT: replaces the text of the field at (X, Y)
type_into() {
  click "$1" "$2"
  xdotool key ctrl+a
  xdotool type --delay 5 -- "$3"
}

# start: the program in the background; `ended` names the file that receives its exit status
# and end time, one for each start.
starts=0
start() {
  starts=$((starts + 1))
  ended=$outdir/ended.$starts
  rm -f "$ended"
  ( status=0; "$program" || status=$?; echo "$status $(now_ms)" >"$ended" ) &
  pid=$!
  wait_for_window "$pid" || exit 1
  pid=$(xdotool getwindowpid "$window")  # the program itself, for stop_program
  xdotool windowactivate --sync "$window" 2>/dev/null || true
}

# The dialog: the program's other visible top-level window, captioned with the program's title.
dialog_window() {
  xdotool search --onlyvisible --name '^isilislem$' 2>/dev/null | grep -vx "$window" |
    head -n 1 || true
}

# caption_check: fails once if the window's caption, or the one the window manager shows,
# says that the window does not respond.
not_responding=
caption_check() {
  [[ -n $not_responding ]] && return
  if xprop -id "$window" WM_NAME _NET_WM_VISIBLE_NAME 2>/dev/null | grep -qi 'not responding'; then
    not_responding=1
    fail "the window manager marked the window 'Not Responding'"
  fi
}

# press_long_run ITERATIONS: a run of that many iterations that accept every move; prints the
# time from the click to the dialog found on the display (which includes the time xdotool
# takes to find it).
press_long_run() {
  type_into "${iterations_point[@]}" "$1"
  type_into "${upper_bound_point[@]}" 1
  type_into "${temperature_point[@]}" -1E300
  local pressed deadline=$((SECONDS + hang_limit))
  pressed=$(now_ms)
  click "${hesapla_point[@]}"
  dialog=
  while ((SECONDS < deadline)); do
    dialog=$(dialog_window)
    [[ -n $dialog ]] && break
  done
  [[ -n $dialog ]] || { fail "no progress dialog appeared"; return; }
  echo "press_to_dialog_ms $(($(now_ms) - pressed))"
}

# close_request: asks the window manager to close the window of the running program and waits
# (up to hang_limit) for the process to end; it must end with status 0.
close_request() {
  if [[ -s $ended ]]; then
    fail "the program ended before the close request (status $(cut -d' ' -f1 "$ended"))"
    pid=
    return
  fi
  local requested deadline=$((SECONDS + hang_limit))
  requested=$(now_ms)
  wmctrl -i -c "$window"
  while ((SECONDS < deadline)); do
    [[ -s $ended ]] && break
    caption_check
    sleep 0.01
  done
  if [[ ! -s $ended ]]; then
    fail "the program still runs $hang_limit s after the close request"
    stop_program
    return
  fi
  local status end_ms
  read -r status end_ms <"$ended"
  pid=
  echo "close_to_end_ms $((end_ms - requested))"
  ((status == 0)) && echo "ok   the process ended after the close request" ||
    fail "the process ended with status $status after the close request"
}

# 1 and 2: a close request during a run far longer than the wait for the process's end.
start
press_long_run 2147483647
sleep 1
caption_check
import -window root "$outdir/during_run.png"
close_request

# run_to_its_end: the program again, a run of 20,000,000 accepted moves to its end, the log's
# tab shown.
run_to_its_end() {
  start
  press_long_run 20000000
  local deadline=$((SECONDS + run_limit))
  while ((SECONDS < deadline)); do
    [[ -z $(dialog_window) ]] && break
    caption_check
    sleep 0.1
  done
  [[ -z $(dialog_window) ]] || fail "the run did not end within $run_limit s"
  click "${log_tab_point[@]}"
}

# 3: a key typed into the log while it fills, then a close request.
run_to_its_end
click "${log_point[@]}"
xdotool key x
caption_check
import -window root "$outdir/log_filling.png"
close_request

# 4: the whole log complete, selected and copied, then a close request.
run_to_its_end
sleep 4  # a million lines take about a second to show; a sanitizer build takes longer
click "${log_point[@]}"
xdotool key ctrl+a ctrl+c
sleep 0.5
caption_check
import -window root "$outdir/log_copied.png"
close_request

echo "screenshots: $outdir"
exit $((failures > 0))
