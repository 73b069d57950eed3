# Checks the .deb packages that the README's build made: lintian finds no
# error, and once installed with dpkg the programs are hardened, the icon is
# there in every size, and the installed SETUP updates a demo install on a
# virtual display to its completion message, with the desktop entry's class
# and icon on its window; the packages are removed again. The Windows zip:
# a hardened SETUP.exe, signed when the build signs.
# Sourced by scripts/test after setup.sh and readme-builds.sh.

package_names=(luvanela-updater qzpack)
installed_demo=$readme_work/installed
lintian_tmp=$readme_work/lintian-tmp

source "$root/scripts/lib/xvfb.sh"
source "$root/scripts/lib/setup-window.sh"

# lintian keeps its scratch files (mldbm-*) in $TMPDIR and leaves some of
# them: it gets a folder of its own in the build folders, removed after it.
lint_packages() {
  local deb status=0
  for deb in "$@"; do
    echo "$(basename "$deb"): $(stat -c %s "$deb") bytes; Depends: $(dpkg-deb -f "$deb" Depends)"
  done
  rm -rf "$lintian_tmp"
  mkdir -p "$lintian_tmp"
  TMPDIR=$lintian_tmp lintian --fail-on error "$@" || status=1
  rm -rf "$lintian_tmp"
  return "$status"
}

remove_packages() {
  dpkg --purge "${package_names[@]}" >/dev/null 2>&1 || true
}

# The desktop entry's value for that key.
desktop_value() {
  sed -n "s/^$2=//p" "$1" | head -n1
}

# Runs the installed SETUP on a demo install and checks its window's class
# and icon against the installed desktop entry. The demo install holds the
# game's marker file, which any later search of the disks would find: it is
# removed again, here or by remove_package_leftovers when the run is cut short.
run_installed_setup() {
  local work=$1
  local game=$work/game entry=/usr/share/applications/luvanela-updater.desktop
  make_demo_install "$work"

  local program icon
  program=$(command -v "$(desktop_value "$entry" Exec)")
  icon=$(desktop_value "$entry" Icon)
  ls /usr/share/icons/hicolor/*/apps/"$icon".png >/dev/null || { echo "the entry's icon $icon is not installed" >&2; return 1; }

  start_xvfb "$work" || return 1
  # With a runtime folder of its own, so that its guard is neither left on the
  # machine nor met by another run's.
  XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb \
    "$root/tests/support/own-runtime.sh" "$program" >"$work/setup.log" 2>&1 &
  local setup=$!
  local main status=0
  main=$(wait_for_window "ルヴァネラ-アップデーター\(to Ver1.01\)") || status=1
  if [ "$status" = 0 ]; then
    local class icons
    class=$(xprop -id "$main" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "\(.*\)", "\(.*\)"$/\2/p')
    # Past xprop's default length limit, which the 256 px image reaches, it
    # shows none of the icons.
    icons=$(xprop -len 4000000 -id "$main" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
    echo "$program: WM_CLASS$(xprop -id "$main" WM_CLASS | cut -d= -f2); _NET_WM_ICON: ${icons:-none}"
    [ "$class" = "$(desktop_value "$entry" StartupWMClass)" ] || { echo "the window's class is not the entry's" >&2; status=1; }
    [ -n "$icons" ] || { echo "the window carries no icon" >&2; status=1; }
    update_and_confirm "$main" "$setup" || status=1
  else
    kill "$setup" 2>/dev/null
    wait "$setup" 2>/dev/null
  fi
  stop_xvfb
  if ! cmp -s "$game/luvanela2.exe" "$root/resources/demo/luvanela2.exe"; then
    echo "the installed SETUP did not write the demo program" >&2
    status=1
  fi
  [ "$status" = 0 ] && echo "the installed SETUP wrote the demo program and ended"
  [ "$status" = 0 ] || sed 's/^/SETUP: /' "$work/setup.log" >&2
  rm -rf "$work"
  return "$status"
}

# The packages of the README's build in $readme_work/a.
test_packages() {
  local debs=("$readme_work"/a/build/packages/*.deb)
  lint_packages "${debs[@]}" || return 1
  remove_packages
  dpkg -i "${debs[@]}" >/dev/null || { remove_packages; return 1; }
  local status=0
  local program
  for program in SETUP qzpack; do
    [ -e "/usr/share/man/man1/$program.1.gz" ] || { echo "$program's manual page is not installed" >&2; status=1; }
  done
  # The installed entry as desktop-file-validate reads it: no error, no hint.
  local entry=/usr/share/applications/luvanela-updater.desktop report
  report=$(desktop-file-validate "$entry" 2>&1) && [ -z "$report" ] ||
    { echo "desktop-file-validate $entry: ${report:-failed}" >&2; status=1; }
  check_installed_hardening || status=1
  check_installed_icons "$(desktop_value /usr/share/applications/luvanela-updater.desktop Icon)" || status=1
  run_installed_setup "$installed_demo" || status=1
  remove_packages
  return "$status"
}

# The installed programs carry the hardening of Debian's build flags, as
# hardening-check (devscripts) reads them: PIE, stack protector, fortified
# functions, full RELRO, immediate binding. Its control-flow check wants the
# linked IBT/SHSTK note, which the linker drops because Debian 12's C start
# files carry none; the landing pads -fcf-protection puts in the code are
# counted instead.
check_installed_hardening() {
  local program pads status=0
  for program in /usr/bin/SETUP /usr/bin/qzpack; do
    hardening-check --nocfprotection "$program" || status=1
    pads=$(objdump -d "$program" | grep -c endbr64)
    echo " Control flow landing pads (endbr64): $pads"
    [ "$pads" -gt 100 ] || { echo "$program has no -fcf-protection landing pads" >&2; status=1; }
  done
  return "$status"
}

# check_installed_icons <name>: the theme holds the icon in each size from 16
# to 256 px, each image as large as its folder says.
check_installed_icons() {
  local size file status=0
  for size in 16 32 48 64 128 256; do
    file=/usr/share/icons/hicolor/${size}x$size/apps/$1.png
    file -b "$file" | grep -q "^PNG image data, $size x $size," || { echo "no $size px icon $file" >&2; status=1; }
  done
  return "$status"
}

# zip_program <zip> <folder>: the zip's SETUP.exe, unpacked into the folder.
zip_program() {
  rm -rf "$2"
  mkdir -p "$2"
  (cd "$2" && cmake -E tar xf "$1") || return 1
  [ -f "$2/SETUP.exe" ] || { echo "$1 holds no SETUP.exe" >&2; return 1; }
}

# check_windows_program <SETUP.exe>: the mingw hardening (ASLR with high
# entropy, no-execute data, libssp's stack protector and fortified calls
# linked in) and no link time in the PE header.
check_windows_program() {
  local header flag status=0
  header=$(TZ=UTC0 x86_64-w64-mingw32-objdump -p "$1")
  for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    grep -qw "$flag" <<<"$header" || { echo "$1 lacks $flag" >&2; status=1; }
  done
  grep -Eq '^Time/Date\s+Thu Jan  1 00:00:00 1970$' <<<"$header" ||
    { echo "$1 carries a link time: $(grep '^Time/Date' <<<"$header")" >&2; status=1; }
  for flag in "stack smashing detected" "buffer overflow detected"; do
    grep -aqF "$flag" "$1" || { echo "$1 has no libssp ($flag)" >&2; status=1; }
  done
  [ "$status" = 0 ] && echo "$(basename "$1"): $(grep -E '^(DllCharacteristics|Time/Date|CheckSum)' <<<"$header" | tr -s '\t ' ' ' | paste -sd ';')"
  return "$status"
}

# The Windows build's zip of the README's build in $readme_work/a.
test_windows_package() {
  local zip=("$readme_work"/a/build-windows/packages/*.zip)
  zip_program "${zip[0]}" "$readme_work/a/build-zip" && check_windows_program "$readme_work/a/build-zip/SETUP.exe"
}

# The Windows build of copy a, signed with a certificate the test makes: the
# zip's SETUP.exe verifies against it, and after a change to a source file
# the relinked program is signed again.
test_signed_windows_build() {
  local copy=$readme_work/a keys=$readme_work/a/build-signing round
  rm -rf "$keys"
  mkdir -p "$keys"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Morvane test signing" \
    -keyout "$keys/key.pem" -out "$keys/certificate.pem" 2>"$keys/openssl.log" || { cat "$keys/openssl.log" >&2; return 1; }
  cmake -S "$copy" -B "$copy/build-windows" -DUPDATER_SIGN_CERTIFICATE="$keys/certificate.pem" \
    -DUPDATER_SIGN_KEY="$keys/key.pem" >"$keys/configure.log" 2>&1 || { cat "$keys/configure.log" >&2; return 1; }
  for round in first relinked; do
    [ "$round" = relinked ] && touch "$copy/ui/SETUP.cpp"
    cmake --build "$copy/build-windows" --target package -j "$jobs" >"$keys/build.log" 2>&1 || { cat "$keys/build.log" >&2; return 1; }
    [ "$round" = relinked ] && { grep -q 'Linking.*SETUP\.exe' "$keys/build.log" || { echo "SETUP.exe was not relinked" >&2; return 1; }; }
    zip_program "$(ls "$copy"/build-windows/packages/*.zip)" "$keys/zip" || return 1
    osslsigncode verify -CAfile "$keys/certificate.pem" -in "$keys/zip/SETUP.exe" >"$keys/verify.log" 2>&1 ||
      { cat "$keys/verify.log" >&2; echo "the $round zip's SETUP.exe is not signed" >&2; return 1; }
    echo "the $round zip's SETUP.exe: $(grep -E '^Signature verification' "$keys/verify.log")"
  done
}

# What the package checks leave when they are cut short: the demo install
# with its marker file and lintian's scratch folder. For scripts/test's exit.
remove_package_leftovers() {
  rm -rf "$installed_demo" "$lintian_tmp"
}
