# Shared by the scripts and tests that drive the real SETUP on a virtual
# display (start it with xvfb.sh first). Source it, then
#   wait_for_window <title>        prints the id of the visible window of
#                                  exactly that title once it shows (10 s
#                                  at most);
#   update_and_confirm <main> <pid>
#                                  presses "アップデート開始" in the main
#                                  window, answers the completion message
#                                  "情報" and waits for SETUP (a child of this
#                                  shell) to end; fails when a step does not
#                                  happen or SETUP ends with a failure.

wait_for_window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) && [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "no window titled $1 appeared" >&2
  return 1
}

update_and_confirm() {
  local main=$1 setup=$2 status=0 box
  xdotool mousemove --window "$main" $((8 + 113 / 2)) $((200 + 33 / 2)) click 1  # アップデート開始
  box=$(wait_for_window "情報") || status=1
  if [ -n "$box" ]; then
    eval "$(xdotool getwindowgeometry --shell "$box")"
    xdotool mousemove --window "$box" $((WIDTH - 50)) $((HEIGHT - 24)) click 1  # its only button
  fi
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
