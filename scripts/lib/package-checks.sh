# Checks the .deb packages that the README's build made: lintian finds no
# error, and once installed with dpkg the installed SETUP updates a demo
# install on a virtual display to its completion message, with the desktop
# entry's class and icon on its window; the packages are removed again.
# Sourced by scripts/test after setup.sh and readme-builds.sh.

package_names=(luvanela-updater qzpack)
installed_demo=$readme_work/installed
lintian_tmp=$readme_work/lintian-tmp

source "$root/scripts/lib/xvfb.sh"

# Waits for a window of that title and prints its id.
wait_for_window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) && [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "no window titled $1 appeared" >&2
  return 1
}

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
  XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb "$program" >"$work/setup.log" 2>&1 &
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
    xdotool mousemove --window "$main" $((8 + 113 / 2)) $((200 + 33 / 2)) click 1  # アップデート開始
    local box
    box=$(wait_for_window "情報") || status=1
    if [ -n "$box" ]; then
      eval "$(xdotool getwindowgeometry --shell "$box")"
      xdotool mousemove --window "$box" $((WIDTH - 50)) $((HEIGHT - 24)) click 1  # its only button
    fi
  fi
  for _ in $(seq 100); do kill -0 "$setup" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$setup" 2>/dev/null; then
    echo "SETUP did not end after the completion message" >&2
    kill "$setup"
    status=1
  elif ! wait "$setup"; then
    echo "SETUP ended with a failure" >&2
    status=1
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
  run_installed_setup "$installed_demo" || status=1
  remove_packages
  return "$status"
}

# What the package checks leave when they are cut short: the demo install
# with its marker file and lintian's scratch folder. For scripts/test's exit.
remove_package_leftovers() {
  rm -rf "$installed_demo" "$lintian_tmp"
}
