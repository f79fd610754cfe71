#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, makes a Release build of the program in
# build-package/ (no tests, no benchmarks), runs CPack and prints the path of the .deb.
# JOBS=N limits the parallel build jobs.
set -euo pipefail
cd "$(dirname "$0")"
# dpkg-shlibdeps (dpkg-dev) and file find the package's library dependencies.
scripts/install-deps dpkg-dev file
build=${PACKAGE_BUILD_DIR:-build-package}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DISILISLEM_BUILD_TESTS=OFF -DISILISLEM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" ${JOBS:+-j"$JOBS"}
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/*.deb)
echo "package.sh: $(realpath "$deb")"
