#!/usr/bin/env bash
# setup-smoke.sh <build dir> <wine-run> <prefix> <qzpack> <container> <English prefix>
# Runs the real SETUP.exe under Wine on a virtual display, in a prefix of its
# own whose server starts with that display, as a user would:
# with the install folder recorded, the main window opens with its banner
# painted (kept as SETUP-main-window.png in the build folder) and its caption
# buttons drawn with their glyphs, a second copy ends at once with exit code
# 1, "アップデート開始" writes the decoded payload over the old program, the
# completion message "情報" is answered and the program ends with exit code 0.
# Then, under an English locale in a prefix of its own, the banner is drawn
# pixel for pixel as under the Japanese one (SETUP-main-window-english.png).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/xvfb.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/setup-window.sh"
build=$1 run=$2 prefix=$3 qzpack=$4 container=$5 english=$6
english_run() { UPDATER_WINE_LOCALE=C.UTF-8 "$run" "$english" "$@"; }

work=$(mktemp -d)
game=$prefix.drives/d/ルヴァネラ
setup=
cleanup() {
  [ -n "$setup" ] && kill "$setup" 2>/dev/null || true
  stop_xvfb
  "$run" "$prefix" reg delete 'HKCU\Software\Morvane' /f >/dev/null 2>&1 || true
  # The prefixes' desktops belong to this display: their servers end with it.
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX=$english wineserver -k >/dev/null 2>&1 || true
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

# The number of pixels of a picture (or of its part $3) for which the fx
# expression $2 holds.
count() { convert "$1" ${3:+-crop "$3" +repage} -fx "$2 ? 1 : 0" -format '%[fx:round(mean*w*h)]' info:; }
# The number of pixels in which two pictures of one size differ.
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

title='ルヴァネラ-アップデーター\(to Ver1\.01\)'
# Takes the picture of the main window $1 into $2 once its banner shows;
# prints the banner's box, 512 x 185 pixels from its top row, the only one of
# pure blue.
banner_shot() {
  local top=
  # The banner is painted before the window shows; give the display a moment.
  for _ in $(seq 20); do
    sleep 0.5
    import -window "$1" "$2"
    top=$(convert "$2" -fx 'r==0 && g==0 && b==1 ? 1 : 0' -format '%@' info:)
    [ "${top%%+*}" = 512x1 ] && break
  done
  echo "512x185+${top#*+}"
}

main=$(wait_for_window "$title" 60 "$setup") || fail "the main window did not appear"
shot=$build/SETUP-main-window.png
box=$(banner_shot "$main" "$shot")
blue=$(count "$shot" 'r==0 && g==0 && b>0' "$box")
# 512 x 185 pixels of gradient, less the white text drawn on it.
[ "$blue" -gt 60000 ] || fail "the banner is not painted ($blue blue pixels in $box)"
white=$(count "$shot" 'r==1 && g==1 && b==1')
[ "$white" -gt 500 ] || fail "no banner text ($white white pixels)"
echo "main window: $(identify -format '%wx%h' "$shot"), $blue gradient pixels, $white white pixels: $shot"

# The close button, the rightmost of the caption: its glyph is Marlett's
# cross, black pixels that are their own mirror image left to right and top
# to bottom (the letter "r" that stands for it without the font is not).
convert "$shot" -gravity northeast -crop 36x28+0+0 +repage -fx 'intensity < 0.2 ? 1 : 0' -trim +repage \
  "$work/close.png"
close_black=$(count "$work/close.png" 'r==1')
convert "$work/close.png" -flop "$work/close-flop.png"
convert "$work/close.png" -flip "$work/close-flip.png"
close_flop=$(differing "$work/close.png" "$work/close-flop.png")
close_flip=$(differing "$work/close.png" "$work/close-flip.png")
echo "close button: $(identify -format '%wx%h' "$work/close.png") glyph, $close_black black pixels," \
  "$close_flop and $close_flip differ from its mirror images"
[ "$close_black" -ge 8 ] && [ "$close_flop" = 0 ] && [ "$close_flip" = 0 ] ||
  fail "the close button does not show the cross of its glyph"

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
info=$(wait_for_window '情報' 60 "$setup") || fail "no completion message"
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

# Under an English locale the banner's text keeps its Japanese face: the
# banner matches the Japanese run's pixel for pixel.
english_run reg add 'HKCU\Software\Morvane\LVNRA' /v GameDir /t REG_SZ /d 'D:\ルヴァネラ\' /f >/dev/null
# The user locale Wine took from the locale it runs under: not Japanese (0411).
locale=$(english_run reg query 'HKCU\Control Panel\International' /v Locale | tr -d '\r' | awk '$1 == "Locale" { print $3 }')
[ -n "$locale" ] && [ "$locale" != 00000411 ] || fail "the English prefix runs under the user locale '$locale'"
english_run "$build/SETUP.exe" >"$work/setup.log" 2>&1 &
setup=$!
main=$(wait_for_window "$title" 60 "$setup") || fail "the main window did not appear under the English locale"
english_shot=$build/SETUP-main-window-english.png
english_box=$(banner_shot "$main" "$english_shot")
convert "$shot" -crop "$box" +repage "$work/banner.png"
convert "$english_shot" -crop "$english_box" +repage "$work/banner-english.png"
english_differing=$(differing "$work/banner.png" "$work/banner-english.png")
echo "English locale ($locale): $english_differing of the banner's 94720 pixels differ from the Japanese run's: $english_shot"
[ "$english_differing" = 0 ] || fail "the banner under the English locale differs in $english_differing pixels"
kill "$setup"
setup=
echo "SETUP.exe ran as a user would run it"
