#!/usr/bin/env bash
# Start-up time of the program, from process start to the window painted, on a virtual X
# display: builds the program and bench_startup if needed, then runs bench_startup under
# xvfb-run. Arguments go to bench_startup (e.g. --runs 20).
#   bench/startup.sh [--runs N]       build folder BUILD_DIR or build
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/ui/virtual_display.sh
scripts/install-deps
build=${BUILD_DIR:-build}
[[ -f $build/build.ninja ]] || cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target bench_startup
export XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
xvfb-run -a -s "-screen 0 $virtual_screen -noreset" "$build/bin/bench_startup" "$@"
