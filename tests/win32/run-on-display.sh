#!/usr/bin/env bash
# run-on-display.sh <wine-run> <prefix> <program.exe> [args...]
# Runs a Windows program under Wine on a virtual display of its own, in a
# prefix whose server starts with that display and ends with it.
set -euo pipefail
run=$1 prefix=$2
shift 2
work=$(mktemp -d)
xvfb=
cleanup() {
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "no virtual display" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display")
"$run" "$prefix" "$@"
