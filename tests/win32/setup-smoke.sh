#!/usr/bin/env bash
# setup-smoke.sh <build dir> <wine-run> <prefix> <qzpack> <container>
# Runs the real SETUP.exe under Wine on a virtual display, in a prefix of its
# own whose server starts with that display, as a user would:
# with the install folder recorded, the main window opens with its banner
# painted (kept as SETUP-main-window.png in the build folder), a second copy
# ends at once with exit code 1, "アップデート開始" writes the decoded payload
# over the old program, the completion message "情報" is answered and the
# program ends with exit code 0.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/xvfb.sh"
build=$1 run=$2 prefix=$3 qzpack=$4 container=$5

work=$(mktemp -d)
game=$prefix.drives/d/ルヴァネラ
setup=
cleanup() {
  [ -n "$setup" ] && kill "$setup" 2>/dev/null || true
  stop_xvfb
  "$run" "$prefix" reg delete 'HKCU\Software\Morvane' /f >/dev/null 2>&1 || true
  # The prefix's desktop belongs to this display: its server ends with it.
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work" "$game"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/setup.log" ] && sed 's/^/SETUP.exe: /' "$work/setup.log" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$build/SETUP-failure.png" 2>/dev/null && echo "screen: $build/SETUP-failure.png" >&2
  exit 1
}

# The installed game on the fixture drive, recorded for the user.
rm -rf "$game"
mkdir -p "$game"
: >"$game/QX_DATA.QXA"
printf 'old program' >"$game/luvanela2.exe"

start_xvfb "$work" || fail "no virtual display"

"$run" "$prefix" reg add 'HKCU\Software\Morvane\LVNRA' /v GameDir /t REG_SZ /d 'D:\ルヴァネラ\' /f >/dev/null

"$run" "$prefix" "$build/SETUP.exe" >"$work/setup.log" 2>&1 &
setup=$!

# Waits up to 60 s for a top-level window named exactly $1; prints its id.
window() {
  for _ in $(seq 300); do
    local id
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$setup" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
# The number of pixels of the window's picture for which the fx expression holds.
count() { convert "$1" -fx "$2 ? 1 : 0" -format '%[fx:round(mean*w*h)]' info:; }

main=$(window 'ルヴァネラ-アップデーター\(to Ver1\.01\)') || fail "the main window did not appear"
# The banner is painted before the window shows; give the display a moment.
shot=$build/SETUP-main-window.png
for _ in $(seq 20); do
  sleep 0.5
  import -window "$main" "$shot"
  blue=$(count "$shot" 'r==0 && g==0 && b>0')
  [ "$blue" -gt 60000 ] && break
done
# 512 x 185 pixels of gradient, less the white text drawn on it.
[ "$blue" -gt 60000 ] || fail "the banner is not painted ($blue blue pixels)"
white=$(count "$shot" 'r==1 && g==1 && b==1')
[ "$white" -gt 500 ] || fail "no banner text ($white white pixels)"
echo "main window: $(identify -format '%wx%h' "$shot"), $blue gradient pixels, $white white pixels: $shot"

# A second copy meets the mutex and ends silently.
set +e
timeout 60 "$run" "$prefix" "$build/SETUP.exe" >/dev/null 2>&1
second=$?
set -e
[ "$second" -eq 1 ] || fail "the second copy ended with $second, not 1"
[ "$(xdotool search --onlyvisible --name '^ルヴァネラ' | wc -l)" -eq 1 ] || fail "the second copy showed a window"

# "アップデート開始" has the focus as the first tab stop; Space presses it.
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key --window "$main" space
info=$(window '情報') || fail "no completion message"
sleep 0.5
import -window "$info" "$build/SETUP-completed.png"
xdotool windowfocus --sync "$info" 2>/dev/null || true
xdotool key --window "$info" space

for _ in $(seq 150); do kill -0 "$setup" 2>/dev/null || break; sleep 0.2; done
set +e
wait "$setup"
status=$?
set -e
setup=
[ "$status" -eq 0 ] || fail "SETUP.exe ended with $status"

"$qzpack" unpack "$container" "$work/expected" >/dev/null
cmp -s "$game/luvanela2.exe" "$work/expected" || fail "luvanela2.exe is not the decoded payload"
echo "luvanela2.exe: $(stat -c %s "$game/luvanela2.exe") bytes, the decoded payload"
echo "SETUP.exe ran as a user would run it"
