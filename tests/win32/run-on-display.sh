#!/usr/bin/env bash
# run-on-display.sh <wine-run> <prefix> <program.exe> [args...]
# Runs a Windows program under Wine on a virtual display of its own, in a
# prefix whose server starts with that display and ends with it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/xvfb.sh"
run=$1 prefix=$2
shift 2
work=$(mktemp -d)
cleanup() {
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work"
"$run" "$prefix" "$@"
