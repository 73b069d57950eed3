#!/usr/bin/env bash
# update-in-prefix.sh <SETUP> <qzpack> <container> <work folder> made|wine [<wine-run>]
# The real SETUP on a virtual display of its own, with no Morvane.ini, finds
# a game installed in a Wine prefix from the prefix's record alone: its main
# window opens without the install-folder dialog, "アップデート開始" writes the
# program into the game's folder inside the prefix, and the prefix's
# user.reg is left as it was.
#   made: the prefix is made here as Wine lays one out, at ~/.wine, and its
#         record names the folder in other letter case;
#   wine: Wine makes a fresh prefix, `wine reg add` writes the record, and
#         SETUP finds the prefix through $WINEPREFIX. Wine runs with a
#         TMPDIR of its own (its server's socket and its temporary files go
#         there), which goes once its server has ended. Not a private /tmp:
#         the checkout itself may lie under /tmp.
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/../../scripts/lib/xvfb.sh"
source "$here/../../scripts/lib/setup-window.sh"
program=$1 qzpack=$2 container=$3 work=$4 mode=$5 winerun=${6:-}

home=$work/home
title='ルヴァネラ-アップデーター\(to Ver1\.01\)'  # a pattern: the parentheses escaped
setup= winetmp=
cleanup() {
  [ -n "$setup" ] && kill "$setup" 2>/dev/null && wait "$setup" 2>/dev/null
  stop_xvfb
  rm -rf "$work" ${winetmp:+"$winetmp"}
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/setup.log" ] && sed 's/^/SETUP: /' "$work/setup.log" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$home" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
"$qzpack" unpack "$container" "$work/expected" >/dev/null

if [ "$mode" = made ]; then
  prefix=$home/.wine
  game=$prefix/drive_c/Games/Luvanela
  mkdir -p "$prefix/dosdevices" "$game"
  ln -s ../drive_c "$prefix/dosdevices/c:"
  printf 'WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n[Software\\\\Morvane\\\\LVNRA] 1797648885\n#time=1dd8f644ddf744a\n"GameDir"="C:\\\\GAMES\\\\luvanela\\\\"\n' \
    >"$prefix/user.reg"
  unset WINEPREFIX
else
  prefix=$work/wineprefix
  game=$prefix/drive_c/Games/ルヴァネラ
  winetmp=$(mktemp -d)
  # shellcheck disable=SC2016
  TMPDIR=$winetmp bash -c '
    set -euo pipefail
    trap "WINEPREFIX=\"$2\" wineserver -k >/dev/null 2>&1; WINEPREFIX=\"$2\" wineserver -w >/dev/null 2>&1" EXIT
    "$1" "$2" reg add "HKCU\\Software\\Morvane\\LVNRA" /v GameDir /t REG_SZ /d "C:\\GAMES\\ルヴァネラ\\" /f
  ' - "$winerun" "$prefix" >"$work/wine.log" 2>&1 || { cat "$work/wine.log" >&2; fail "wine reg add"; }
  echo "the record as Wine wrote it in $prefix/user.reg:"
  grep -A3 -F '[Software\\Morvane\\LVNRA]' "$prefix/user.reg" || fail "Wine wrote no record"
  mkdir -p "$game"
  export WINEPREFIX=$prefix
fi
: >"$game/QX_DATA.QXA"
printf 'the old program\n' >"$game/luvanela2.exe"
registry=$(sha256sum <"$prefix/user.reg")

start_xvfb "$work" || fail "no virtual display"
HOME=$home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb \
  "$program" >"$work/setup.log" 2>&1 &
setup=$!
main=$(wait_for_window "$title") || fail "the main window did not appear"
[ -z "$(xdotool search --onlyvisible --name '^インストール先不明$' 2>/dev/null)" ] || fail "the install-folder dialog came up"
status=0
update_and_confirm "$main" "$setup" || status=$?
setup=
[ "$status" = 0 ] || fail "the update did not complete"
cmp "$game/luvanela2.exe" "$work/expected" || fail "SETUP did not write the program into $game"
[ "$(sha256sum <"$prefix/user.reg")" = "$registry" ] || fail "user.reg changed"
! grep -q GameDir "$work/config/Morvane.ini" 2>/dev/null || fail "the read wrote a record into Morvane.ini"
echo "SETUP mapped the record to $game/ and wrote luvanela2.exe there ($(stat -c %s "$game/luvanela2.exe") bytes)"
