#!/usr/bin/env bash
# run-with-screen-reader.sh x11|wayland|both <setup program> <test script>
# Runs a test script against the real program as a screen reader sees it: on
# a virtual X display (Xvfb), under a real Wayland compositor (weston's
# headless backend), or with both there as on a Wayland desktop with
# Xwayland; with a D-Bus session and its accessibility bus of its own. The
# program chooses its display itself. The script gets the program's path and
# the folder of the run; SCREEN_READER_DISPLAY tells it the mode.
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/../../scripts/lib/xvfb.sh"
display=$1 program=$2 script=$3
work=$(mktemp -d)
compositor=
cleanup() {
  [ -n "$compositor" ] && kill "$compositor" 2>/dev/null && wait "$compositor" 2>/dev/null
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
# The runtime folder of the compositor's socket (the program's single
# instance guard lives elsewhere, in the user's own places).
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE
export SCREEN_READER_DISPLAY=$display
case $display in
  x11 | both) start_xvfb "$work" 1024x768 ;;
  wayland) ;;
  *)
    echo "usage: $0 x11|wayland|both <program> <script>" >&2
    exit 2
    ;;
esac
if [ "$display" != x11 ]; then
  weston --backend=headless-backend.so --use-pixman --socket=wayland-test --idle-time=0 --width=1024 \
    --height=768 >"$work/weston.log" 2>&1 &
  compositor=$!
  for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/wayland-test" ] && break
    sleep 0.1
  done
  [ -S "$XDG_RUNTIME_DIR/wayland-test" ] || { echo "weston did not start" >&2; cat "$work/weston.log" >&2; exit 1; }
  # What a Wayland desktop session tells its programs.
  export WAYLAND_DISPLAY=wayland-test XDG_SESSION_TYPE=wayland
fi
# Qt talks to the accessibility bus only when asked to or when a screen
# reader is on; the bus is started at once, so that the program finds it.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
dbus-run-session -- bash -c '/usr/libexec/at-spi-bus-launcher --launch-immediately & launcher=$!
  /usr/bin/python3 "$0" "$1" "$2" 2>&1; status=$?
  kill $launcher; wait $launcher 2>/dev/null; exit $status' "$script" "$program" "$work" 2>"$work/session.log" ||
  { status=$?; grep -v -e 'fd limit' -e 'Activating service' -e 'Successfully activated' -e 'SpiRegistry' \
      "$work/session.log" >&2 || true; exit $status; }
