# Sourced by the tests that run the real program on a virtual X display.
#
# enter_virtual_display "$@": re-runs the calling script inside xvfb-run and exits with its
# status; inside the virtual display it returns and the script goes on with its checks.
# Exits 77 (skipped) when xvfb-run is not installed.
#
# xvfb-run -a can pick a display number that another run grabs at the same moment, or one whose
# previous server is still going away; then the server does not start or cannot be reached. The
# checks leave no mark in that case, and the run is tried again (three times). -noreset keeps
# the server when the first program on it ends, for scripts that start the program twice.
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
    xvfb-run -a -s "-screen 0 1024x600x24 -noreset" "$0" "$@" || status=$?
    if [[ -e $ISILISLEM_IN_XVFB ]]; then
      rm -f "$ISILISLEM_IN_XVFB"
      exit "$status"
    fi
    echo "the virtual display did not work (attempt $attempt)"
    sleep 1
  done
  exit 1
}
