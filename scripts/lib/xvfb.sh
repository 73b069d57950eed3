# Shared by the scripts and the desktop tests: a virtual X display of its own
# for the caller. Source it, then
#   start_xvfb <folder> [WxH]   starts Xvfb on a free display (it writes the
#                               number it took into <folder>/display), exports
#                               DISPLAY and sets xvfb_pid;
#   stop_xvfb                   ends that server (safe to call twice).
xvfb_pid=

start_xvfb() {
  local folder=$1 size=${2:-1024x768}
  rm -f "$folder/display"
  # Only the abstract socket: the socket file would make /tmp/.X11-unix,
  # which outlives the server. Every client here connects through the
  # abstract one.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -nolisten unix 3>"$folder/display" >"$folder/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$folder/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$folder/display" ]; then
    echo "no virtual display" >&2
    return 1
  fi
  export DISPLAY=:$(head -n1 "$folder/display")
}

stop_xvfb() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
  return 0
}
