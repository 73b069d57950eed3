#!/usr/bin/env bash
# check-imports.sh <objdump> <program.exe>
# The program is one static executable: it may import only DLLs that every
# Windows installation has.
set -euo pipefail
objdump=$1 program=$2
system='^(kernel32|user32|gdi32|advapi32|comctl32|comdlg32|shell32|ole32|oleaut32|msvcrt|ws2_32)\.dll$'
imports=$("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p')
[ -n "$imports" ] || { echo "FAIL: no imports read from $program" >&2; exit 1; }
foreign=$(echo "$imports" | tr 'A-Z' 'a-z' | grep -Ev "$system" || true)
[ -z "$foreign" ] || { echo "FAIL: $program needs DLLs that are not the system's: $foreign" >&2; exit 1; }
echo "$(basename "$program"): $(stat -c %s "$program") bytes, imports" $imports
