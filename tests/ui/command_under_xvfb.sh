#!/usr/bin/env bash
# Runs the calculate command of the real program the way a person does, with real key presses
# and mouse clicks on a virtual X display, and checks on screenshots that the result fields
# change:
#   1. Enter right after start (the hidden Hesapla button has the focus): Edit1..Edit3 change;
#   2. a mouse click on the visible Hesapla button: they change again (the sequence goes on);
#   3. Space on that button, which now has the focus: they change again;
#   4. Enter in a parameter field, then a click on Hesapla: Enter runs nothing, so the click
#      makes the fourth run since the start;
#   5. a fresh start and Space right away: the same result fields as Enter gave in step 1;
#      three clicks on Hesapla then give what step 4 gave, and the log on the last tab.
# Each check waits for its change up to hang_limit (30 s), however busy the machine.
# Screenshots of the window after each step are left in OUTDIR for people to look at.
#   command_under_xvfb.sh PROGRAM [OUTDIR]
# Exit 77 (skipped) when xvfb-run is not installed.
set -euo pipefail

program=$1

source "$(dirname "$0")/virtual_display.sh"
enter_virtual_display "$@"
begin_screenshot_checks "${2:-command_under_xvfb}"

# start: runs the program and waits until its window is on screen and painted, photographs it
# as "start", then gives it the keyboard focus. There is no window manager here to do that.
start() {
  "$program" &
  pid=$!
  wait_for_window "$pid" || exit 1
  shoot start
  xdotool windowfocus --sync "$window"
}

# expect_change STEP BEFORE: waits up to hang_limit until each result field differs from
# screenshot BEFORE, then keeps the screenshot as STEP.
expect_change() {
  local before after i deadline=$((SECONDS + hang_limit))
  mapfile -t before < <(fields_of "$2")
  while ((SECONDS < deadline)); do
    shoot "$1"
    mapfile -t after < <(fields_of "$1")
    local changed=0
    for i in 0 1 2; do [[ ${after[i]} != "${before[i]}" ]] && changed=$((changed + 1)); done
    if ((changed == 3)); then
      echo "ok   $1: Edit1, Edit2 and Edit3 changed"
      return
    fi
    sleep 0.1
  done
  fail "$1: only $changed of Edit1, Edit2, Edit3 changed since $2"
}

# expect_same STEP OTHER: the result fields of screenshot STEP equal those of screenshot OTHER.
expect_same() {
  if [[ $(fields_of "$1") == "$(fields_of "$2")" ]]; then
    echo "ok   $1: Edit1, Edit2 and Edit3 as in $2"
  else
    fail "$1: Edit1, Edit2, Edit3 differ from $2"
  fi
}

start
shoot before
xdotool key Return
expect_change after_enter before

click "${hesapla_point[@]}"
expect_change after_click after_enter

xdotool key space
expect_change after_space after_click

# The window takes input in order (what comes during a run waits for its end), so the click
# after Enter runs once Enter has been handled: a run started by Enter would make the click's
# the fifth, not the fourth.
click "${iterations_point[@]}"
xdotool key Return
click "${hesapla_point[@]}"
expect_change enter_in_field_then_click after_space
stop_program

start
xdotool key space
expect_change space_after_restart start
expect_same space_after_restart after_enter
click "${hesapla_point[@]}"
expect_change second_after_restart space_after_restart
click "${hesapla_point[@]}"
expect_change third_after_restart second_after_restart
click "${hesapla_point[@]}"
expect_change fourth_after_restart third_after_restart
expect_same fourth_after_restart enter_in_field_then_click

# The last tab, "Tümü", holds the log of the last run: dark text on the white field of Memo1. Its
# first lines and, after Ctrl+End in it, its last lines are photographed.
click "${log_tab_point[@]}"
deadline=$((SECONDS + hang_limit))
while ((SECONDS < deadline)); do
  shoot log_first_lines
  darkest=$(convert "$outdir/log_first_lines.png" -crop "$log_area" +repage -colorspace Gray \
    -format '%[fx:minima]' info:)
  awk -v d="$darkest" 'BEGIN { exit !(d < 0.3) }' && break
  sleep 0.1
done
awk -v d="$darkest" 'BEGIN { exit !(d < 0.3) }' && echo "ok   log_first_lines: Memo1 shows text" ||
  fail "log_first_lines: Memo1 looks empty (darkest grey $darkest)"
click "${log_point[@]}"
xdotool key ctrl+End
sleep 0.5
shoot log_last_lines
stop_program

echo "screenshots: $outdir"
exit $((failures > 0))
