#!/usr/bin/env bash
# The error box on the screen where a user saw the last letter of every line of a long text cut
# at the box's right edge: 1600 x 1000 under a window manager (openbox) on Xvfb. Runs the command
# tests of the error box there (a long field text laid out within the box, and a field's text
# drawn isolated from the box's own words), on the X display instead of the offscreen platform.
#   error_box_under_xvfb.sh UI_COMMAND_TEST [OUTDIR]
# Exit 77 (skipped) when xvfb-run or openbox is not installed.
set -euo pipefail

program=$1

source "$(dirname "$0")/virtual_display.sh"
command -v openbox >/dev/null || { echo "SKIP: openbox is not installed"; exit 77; }
virtual_screen=1600x1000x24
enter_virtual_display "$@"

outdir=${2:-error_box_under_xvfb}
mkdir -p "$outdir"
export XDG_RUNTIME_DIR=$(mktemp -d)
start_window_manager "$outdir/openbox.log" || exit 1
trap 'kill "$window_manager" 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"' EXIT
screen=$(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[[ $screen == 1600x1000 ]] || { echo "FAIL: the screen is $screen, not 1600x1000"; exit 1; }

"$program" errorBoxReadsLeftToRight errorBoxIsolatesTheFieldsText
