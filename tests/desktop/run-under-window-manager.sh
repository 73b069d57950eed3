#!/usr/bin/env bash
# run-under-window-manager.sh <program> [args...]
# Runs a test program on a virtual display of its own (1024 x 768, or
# SCREEN_SIZE), with Debian's openbox managing the windows, as on a user's
# desktop.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/xvfb.sh"
work=$(mktemp -d)
manager=
cleanup() {
  [ -n "$manager" ] && kill "$manager" 2>/dev/null && wait "$manager" 2>/dev/null
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work" "${SCREEN_SIZE:-1024x768}"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
manager=$!
# The manager is up once it has named itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "openbox did not start" >&2; exit 1; }
QT_QPA_PLATFORM=xcb "$@"
