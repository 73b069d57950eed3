# Shared by the scripts and tests that drive the real SETUP on a virtual
# display (start it with xvfb.sh first). Source it, then
#   make_demo_install <folder>     makes a demo install there: <folder>/game
#                                  holds the marker file and an old program
#                                  file and is recorded in <folder>/config,
#                                  a configuration home of its own, beside an
#                                  empty runtime folder <folder>/runtime;
#   wait_for_window <title> [seconds] [pid]
#                                  prints the id of the visible window of
#                                  exactly that title once it shows (10 s
#                                  at most unless told); fails at once when
#                                  the process pid has ended;
#   press_button <window> <caption>
#                                  clicks the main window's button of that
#                                  caption, at the centre the form's design
#                                  gives it;
#   press_only_button <box>        clicks the only button of a message box,
#                                  at its lower right inside the layout
#                                  margins;
#   update_and_confirm <main> <pid>
#                                  presses "アップデート開始" in the main
#                                  window, answers the completion message
#                                  "情報" and waits for SETUP (a child of this
#                                  shell) to end; fails when a step does not
#                                  happen or SETUP ends with a failure.

setup_window_design=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/resources/Form1Design.h

make_demo_install() {
  local folder=$1
  rm -rf "$folder"
  mkdir -p "$folder/game" "$folder/config" "$folder/runtime"
  chmod 700 "$folder/runtime"
  printf 'demo marker\n' >"$folder/game/QX_DATA.QXA"
  printf 'the old program of the demo install\n' >"$folder/game/luvanela2.exe"
  printf '[LVNRA]\nGameDir=%s/\n' "$folder/game" >"$folder/config/Morvane.ini"
}

wait_for_window() {
  local id seconds=${2:-10} pid=${3:-}
  for _ in $(seq $((seconds * 10))); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) && [ -n "$id" ] && { echo "$id"; return; }
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
      echo "the program ended before a window titled $1 appeared" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "no window titled $1 appeared" >&2
  return 1
}

press_button() {
  local window=$1 caption=$2 left top width height
  read -r left top width height < <(sed -n \
    "s/.*TControlClass::TButton, \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\), \"$caption\".*/\1 \2 \3 \4/p" \
    "$setup_window_design")
  if [ -z "$height" ]; then
    echo "the form's design has no button $caption" >&2
    return 1
  fi
  xdotool mousemove --window "$window" $((left + width / 2)) $((top + height / 2)) click 1
}

press_only_button() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --window "$1" $((WIDTH - 50)) $((HEIGHT - 24)) click 1
}

update_and_confirm() {
  local main=$1 setup=$2 status=0 box
  press_button "$main" "アップデート開始" || status=1
  box=$(wait_for_window "情報") || status=1
  [ -n "$box" ] && press_only_button "$box"
  for _ in $(seq 100); do kill -0 "$setup" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$setup" 2>/dev/null; then
    echo "SETUP did not end after the completion message" >&2
    kill "$setup"
    wait "$setup" 2>/dev/null
    return 1
  fi
  if ! wait "$setup"; then
    echo "SETUP ended with a failure" >&2
    return 1
  fi
  return "$status"
}
