# Checks the .deb packages that the README's build made: lintian finds no
# error, and once installed with dpkg the installed SETUP updates a demo
# install on a virtual display to its completion message, with the desktop
# entry's class and icon on its window; the packages are removed again.
# Sourced by scripts/test after setup.sh and readme-builds.sh.

package_names=(luvanela-updater qzpack)

source "$root/scripts/lib/xvfb.sh"
source "$root/scripts/lib/setup-window.sh"

lint_packages() {
  local deb
  for deb in "$@"; do
    echo "$(basename "$deb"): $(stat -c %s "$deb") bytes; Depends: $(dpkg-deb -f "$deb" Depends)"
  done
  lintian --fail-on error "$@"
}

remove_packages() {
  dpkg --purge "${package_names[@]}" >/dev/null 2>&1 || true
}

# The desktop entry's value for that key.
desktop_value() {
  sed -n "s/^$2=//p" "$1" | head -n1
}

# Runs the installed SETUP on a demo install and checks its window's class
# and icon against the installed desktop entry.
run_installed_setup() {
  local work=$1
  local game=$work/game entry=/usr/share/applications/luvanela-updater.desktop
  rm -rf "$work"
  mkdir -p "$game" "$work/config" "$work/runtime"
  chmod 700 "$work/runtime"
  printf 'demo marker\n' >"$game/QX_DATA.QXA"
  printf 'the old program of the demo install\n' >"$game/luvanela2.exe"
  printf '[LVNRA]\nGameDir=%s/\n' "$game" >"$work/config/Morvane.ini"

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
    icons=$(xprop -id "$main" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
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
  # The installed entry by the Desktop Entry Specification: no error, no hint.
  local entry=/usr/share/applications/luvanela-updater.desktop report
  report=$(desktop-file-validate "$entry" 2>&1) && [ -z "$report" ] ||
    { echo "desktop-file-validate $entry: ${report:-failed}" >&2; status=1; }
  run_installed_setup "$readme_work/installed" || status=1
  remove_packages
  return "$status"
}
