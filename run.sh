#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
#
# Without a display (neither DISPLAY nor WAYLAND_DISPLAY set, and no QT_QPA_PLATFORM chosen)
# the window is shown on a virtual X display served over VNC that only this machine can reach
# (127.0.0.1, port VNC_PORT, default 5900), and the script prints how to connect. Qt's own VNC
# platform is not used for this: the Qt 6.4 of Debian 12 always listens on every network
# interface, without a password.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target isilislem
program="$build/bin/isilislem"

if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} || -n ${QT_QPA_PLATFORM:-} ]]; then
  exec "$program"
fi

scripts/install-deps tigervnc-standalone-server
port=${VNC_PORT:-5900}
number=10
while [[ -e /tmp/.X11-unix/X$number || -e /tmp/.X$number-lock ]]; do number=$((number + 1)); done
log=$(mktemp --tmpdir isilislem-vnc.XXXXXX.log)
Xvnc ":$number" -localhost -rfbport "$port" -SecurityTypes None -geometry 1024x768 -depth 24 \
  -nolisten tcp >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [[ -S /tmp/.X11-unix/X$number ]] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "run.sh: the VNC display did not start (is port $port taken? try VNC_PORT=5901 ./run.sh)." >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done

cat <<EOF
No display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window is served over VNC.
  On this machine:   vncviewer 127.0.0.1::$port   (any VNC viewer, address 127.0.0.1, port $port,
                     no password; Debian's tigervnc-viewer package has vncviewer)
  From another one:  ssh -L $port:127.0.0.1:$port <this machine>, then the same viewer there
Only this machine can connect. Closing the window (or Ctrl+C here) ends the program.
EOF
DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$program"
