#!/usr/bin/env bash
# Runs test functions of a Qt Test program on a virtual X display (xcb) under a window manager
# (openbox), for what the offscreen platform lacks: the X11 clipboard and primary selection,
# another program pasting, the platform's key bindings.
#   test_under_xvfb.sh PROGRAM [FUNCTION ...]     (every function unless some are named)
# Exit 77 (skipped) when xvfb-run or openbox is not installed.
set -euo pipefail

program=$1

source "$(dirname "$0")/virtual_display.sh"
command -v openbox >/dev/null || { echo "SKIP: openbox is not installed"; exit 77; }
enter_virtual_display "$@"

export XDG_RUNTIME_DIR=$(mktemp -d)
start_window_manager /dev/null || exit 1
trap 'kill "$window_manager" 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"' EXIT

"$@"
