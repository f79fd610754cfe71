#!/usr/bin/env bash
# A long run of the real program on a virtual X display, judged from screenshots:
#   1. 2,147,483,647 iterations that accept every move (about a minute on a quiet machine, far
#      longer than the checks below, which cancel it), started with a click on Hesapla;
#   2. the progress dialog appears, painted, over the window, and its progress moves on (the
#      program keeps answering while the run goes on); the window's caption is unchanged;
#   3. Escape cancels: the dialog goes, the result fields keep "Edit1" … "Edit3";
#   4. the window is usable: a default run then changes the result fields.
# Each step waits for what it checks up to hang_limit (30 s), however busy the machine.
# Screenshots of each step are left in OUTDIR.
#   long_run_under_xvfb.sh PROGRAM [OUTDIR]
# Exit 77 (skipped) when xvfb-run is not installed.
set -euo pipefail

program=$1

source "$(dirname "$0")/virtual_display.sh"
enter_virtual_display "$@"
begin_screenshot_checks "${2:-long_run_under_xvfb}"

# type_into X Y TEXT: replaces the text of the field at (X, Y)
type_into() {
  click "$1" "$2"
  xdotool key ctrl+a
  xdotool type --delay 5 -- "$3"
}

"$program" &
pid=$!
wait_for_window "$pid" || exit 1
xdotool windowfocus --sync "$window"
shoot start

type_into "${iterations_point[@]}" 2147483647
type_into "${upper_bound_point[@]}" 1
type_into "${temperature_point[@]}" -1E300
click "${hesapla_point[@]}"

# The dialog: the program's other visible top-level window, captioned with the program's title.
dialog_window() {
  xdotool search --onlyvisible --pid "$pid" --name '^isilislem$' 2>/dev/null | grep -vx "$window" |
    head -n 1 || true
}
dialog=
deadline=$((SECONDS + hang_limit))
while ((SECONDS < deadline)); do
  dialog=$(dialog_window)
  [[ -n $dialog ]] && break
  sleep 0.1
done
if [[ -z $dialog ]]; then
  fail "no progress dialog appeared"
else
  # Painted: the dialog's own face (not black), and more than one colour on it.
  colours=0
  deadline=$((SECONDS + hang_limit))
  while ((SECONDS < deadline)); do
    import -window "$dialog" "$outdir/dialog_first.png"
    colours=$(convert "$outdir/dialog_first.png" -format '%k' info:)
    ((colours > 8)) && break
    sleep 0.1
  done
  ((colours > 8)) && echo "ok   the dialog is painted ($colours colours)" ||
    fail "the dialog looks unpainted ($colours colours)"
  first=$(convert "$outdir/dialog_first.png" -format '%#' info:)
  moved=
  deadline=$((SECONDS + hang_limit))
  while ((SECONDS < deadline)); do
    sleep 0.2
    import -window "$dialog" "$outdir/dialog_later.png"
    [[ $(convert "$outdir/dialog_later.png" -format '%#' info:) != "$first" ]] && { moved=1; break; }
  done
  import -window root "$outdir/screen_during_run.png"
  [[ -n $moved ]] && echo "ok   the dialog's progress moves on" ||
    fail "the dialog did not change in $hang_limit s"
  caption=$(xdotool getwindowname "$window")
  [[ $caption == "$window_caption" ]] && echo "ok   the window's caption is unchanged" ||
    fail "the window's caption is now '$caption'"

  xdotool windowfocus --sync "$dialog"
  xdotool key Escape
  gone=
  deadline=$((SECONDS + hang_limit))
  while ((SECONDS < deadline)); do
    [[ -z $(dialog_window) ]] && { gone=1; break; }
    sleep 0.1
  done
  [[ -n $gone ]] && echo "ok   Escape closed the dialog" || fail "the dialog stayed after Escape"
fi

xdotool windowfocus --sync "$window"
shoot after_cancel
if [[ $(fields_of after_cancel) == "$(fields_of start)" ]]; then
  echo "ok   after_cancel: the result fields kept their text"
else
  fail "after_cancel: the result fields changed"
fi

type_into "${iterations_point[@]}" 10000
type_into "${upper_bound_point[@]}" 3
type_into "${temperature_point[@]}" 500
click "${hesapla_point[@]}"
changed=0
deadline=$((SECONDS + hang_limit))
while ((SECONDS < deadline)); do
  shoot after_default_run
  mapfile -t before < <(fields_of start)
  mapfile -t after < <(fields_of after_default_run)
  changed=0
  for i in 0 1 2; do [[ ${after[i]} != "${before[i]}" ]] && changed=$((changed + 1)); done
  ((changed == 3)) && break
  sleep 0.1
done
((changed == 3)) && echo "ok   after_default_run: the window works, the result fields changed" ||
  fail "after_default_run: only $changed result fields changed"

stop_program
echo "screenshots: $outdir"
exit $((failures > 0))
