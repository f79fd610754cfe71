#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   ./test.sh        the normal build, in build/
#   ./test.sh asan   the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer,
#                    in build-asan/
#   ./test.sh portable   the whole suite with extended arithmetic in software instead of the
#                    x87 unit (ISILISLEM_PORTABLE_EXTENDED), in build-portable/
#   ./test.sh tsan   the window's tests under ThreadSanitizer (runs go on a worker thread), in
#                    build-tsan/
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps

mode=${1:-normal}
case "$mode" in
  normal)
    build=${BUILD_DIR:-build}
    cmake -S . -B "$build" -G Ninja
    ;;
  asan)
    build=${BUILD_DIR:-build-asan}
    cmake -S . -B "$build" -G Ninja -DSANITIZE=address,undefined -DISILISLEM_BUILD_BENCH=OFF
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    ;;
  portable)
    build=${BUILD_DIR:-build-portable}
    cmake -S . -B "$build" -G Ninja -DISILISLEM_PORTABLE_EXTENDED=ON -DISILISLEM_BUILD_BENCH=OFF
    ;;
  tsan)
    build=${BUILD_DIR:-build-tsan}
    cmake -S . -B "$build" -G Ninja -DSANITIZE=thread -DISILISLEM_BUILD_BENCH=OFF
    export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp}
    tests='^ui\.'
    # The real program on Xvfb runs in the other modes; here it only times out. The
    # out-of-memory test replaces operator new and delete, so the allocations Qt's own threads
    # make go through the test's code, where the suppressions of Qt's libraries no longer reach
    # them; it runs under AddressSanitizer instead.
    skip='_under_xvfb|^ui\.out_of_memory\.'
    ;;
  *)
    echo "usage: $0 [asan|portable|tsan]" >&2
    exit 2
    ;;
esac
cmake --build "$build"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" ${tests:+-R "$tests"} ${skip:+-E "$skip"}
