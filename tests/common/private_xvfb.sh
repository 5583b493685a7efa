# Sourced by the end-to-end scripts: starts a private X server.
#   start_private_xvfb FIRST LAST LOGFILE
# takes the first display number in FIRST..LAST that is free, and keeps it
# only when the lock names our own server and the server answers (another
# run may take the same number at the same moment). Sets `display` and
# `xvfb_pid`; answers false when no server could be started. The server does
# not reset when its last client leaves: a program connecting during such a
# reset would fail.
#
# With TAVLO_E2E_WM=openbox the server gets openbox as its window manager,
# started once the server is up and waited for until it manages windows
# (`wm_pid`). A missing openbox is a failure: the run then tests nothing of
# what it was asked to.
#   stop_private_xvfb
# ends the window manager and the server.
server_up() {
  local n=$1
  for _ in $(seq 100); do
    kill -0 "$xvfb_pid" 2>/dev/null || return 1
    if [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock")" = "$xvfb_pid" ] &&
      DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# True once a window manager has announced itself on the root window with
# the name given (_NET_SUPPORTING_WM_CHECK names a window carrying it).
wm_announced() {
  local check
  check=$(DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null |
    sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p')
  [ -n "$check" ] &&
    DISPLAY=$display xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -qi "\"$1\""
}

start_window_manager() {
  local wm=${TAVLO_E2E_WM:-} log=$1
  wm_pid=
  case "$wm" in
    "" | none) return 0 ;;
    openbox) ;;
    *)
      echo "TAVLO_E2E_WM=$wm: only openbox is known" >&2
      return 1
      ;;
  esac
  if ! command -v openbox >/dev/null || ! command -v xprop >/dev/null; then
    echo "TAVLO_E2E_WM=openbox but openbox or xprop is not installed (scripts/setup.sh)" >&2
    return 1
  fi
  DISPLAY=$display openbox --sm-disable >"$log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    kill -0 "$wm_pid" 2>/dev/null || break
    if wm_announced Openbox; then
      return 0
    fi
    sleep 0.1
  done
  echo "openbox did not start on $display: $(cat "$log")" >&2
  return 1
}

start_private_xvfb() {
  local first=$1 last=$2 log=$3 n
  display=
  xvfb_pid=
  wm_pid=
  for n in $(seq "$first" "$last"); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$log" 2>&1 &
      xvfb_pid=$!
      if server_up "$n"; then
        display=":$n"
        start_window_manager "$log.wm" && return 0
        stop_private_xvfb
        return 1
      fi
      kill "$xvfb_pid" 2>/dev/null
      wait "$xvfb_pid" 2>/dev/null
      xvfb_pid=
    fi
  done
  return 1
}

stop_private_xvfb() {
  if [ -n "${wm_pid:-}" ]; then
    kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    wm_pid=
  fi
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
  fi
}
