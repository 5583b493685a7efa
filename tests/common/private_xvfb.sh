# Sourced by the end-to-end scripts: starts a private X server.
#   start_private_xvfb FIRST LAST LOGFILE
# takes the first display number in FIRST..LAST that is free, and keeps it
# only when the lock names our own server and the server answers (another
# run may take the same number at the same moment). Sets `display` and
# `xvfb_pid`; answers false when no server could be started. The server does
# not reset when its last client leaves: a program connecting during such a
# reset would fail.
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

start_private_xvfb() {
  local first=$1 last=$2 log=$3 n
  display=
  xvfb_pid=
  for n in $(seq "$first" "$last"); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$log" 2>&1 &
      xvfb_pid=$!
      if server_up "$n"; then
        display=":$n"
        return 0
      fi
      kill "$xvfb_pid" 2>/dev/null
      wait "$xvfb_pid" 2>/dev/null
      xvfb_pid=
    fi
  done
  return 1
}
