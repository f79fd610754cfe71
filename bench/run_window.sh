#!/usr/bin/env bash
# The real program under a window manager on a virtual X display (tests/ui/close_under_xvfb.sh),
# started REPEAT times: the medians of the time from a press of Hesapla (a run that accepts
# every move) to the progress dialog on the display, and of the time to the process's end from
# a close request a second into a run of 2,147,483,647 such moves, during the log's fill after
# a key typed into it (20,000,000 moves), and after a copy of that whole log. The test itself
# sets no limit on these times.
#   bench/run_window.sh PROGRAM [REPEAT]       (REPEAT 5 unless given)
set -euo pipefail
program=$1
repeat=${2:-5}
here=$(dirname "$0")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for ((i = 0; i < repeat; i++)); do
  "$here/../tests/ui/close_under_xvfb.sh" "$program" "$out/shots" >"$out/run" 2>&1 || true
  grep -m1 press_to_dialog_ms "$out/run" | cut -d' ' -f2 >>"$out/dialog"
  grep close_to_end_ms "$out/run" | sed -n 1p | cut -d' ' -f2 >>"$out/close_run"
  grep close_to_end_ms "$out/run" | sed -n 2p | cut -d' ' -f2 >>"$out/close_fill"
  grep close_to_end_ms "$out/run" | sed -n 3p | cut -d' ' -f2 >>"$out/close_copy"
done
median() { sort -n "$1" | awk '{v[NR] = $1} END {print NR ? v[int((NR + 1) / 2)] : "-"}'; }
echo "press to dialog (ms):            $(median "$out/dialog")   [$(tr '\n' ' ' <"$out/dialog")]"
echo "close during the run to end (ms): $(median "$out/close_run")   [$(tr '\n' ' ' <"$out/close_run")]"
echo "close during the fill to end (ms): $(median "$out/close_fill")   [$(tr '\n' ' ' <"$out/close_fill")]"
echo "close after the copy to end (ms): $(median "$out/close_copy")   [$(tr '\n' ' ' <"$out/close_copy")]"
