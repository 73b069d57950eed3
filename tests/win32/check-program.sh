#!/usr/bin/env bash
# check-program.sh <objdump> <windres> <program.exe>
# The program is one static executable that imports only DLLs every Windows
# installation has, and carries its resources: the payload "EXE", the icon,
# the version information and the manifest that runs it as the invoking user
# (which also turns off file virtualisation) and opts in to paths past 260
# characters where the system allows them.
set -euo pipefail
objdump=$1 windres=$2 program=$3
fail() { echo "FAIL: $program: $*" >&2; exit 1; }

system='^(kernel32|user32|gdi32|advapi32|comctl32|comdlg32|shell32|ole32|oleaut32|msvcrt|ws2_32)\.dll$'
imports=$("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p')
[ -n "$imports" ] || fail "no imports read"
foreign=$(echo "$imports" | tr 'A-Z' 'a-z' | grep -Ev "$system" || true)
[ -z "$foreign" ] || fail "needs DLLs that are not the system's: $foreign"

resources=$("$windres" -i "$program" -O rc 2>/dev/null)
for entry in '"EXE" RCDATA' '"MAINICON" 14' '1 VERSIONINFO' '"OriginalFilename", "SETUP.exe"' '1 24'; do
  grep -aqF "$entry" <<<"$resources" || fail "no resource $entry"
done
for setting in 'level="asInvoker"' 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
  '>true</longPathAware>'; do
  grep -aqF "$setting" "$program" || fail "the manifest lacks $setting"
done
echo "$(basename "$program"): $(stat -c %s "$program") bytes, imports" $imports
