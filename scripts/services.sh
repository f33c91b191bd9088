# Sourced by the scripts that start services of their own (an X display, a sound server).
#
# end_on_exit DIR: when the script exits, the processes whose ids are in the array PIDS are ended
# and the folder DIR (the script's own temporary one) is removed.
end_on_exit() {
  KV_END_DIR=$1
  PIDS=()
  trap kv_end_services EXIT
}
kv_end_services() {
  # Some may have ended already (an X client with its server): that is no failure.
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null
  rm -rf "$KV_END_DIR"
}


# start_xvfb DIR SCREEN [COMMAND...]: starts Xvfb with a screen of SCREEN (e.g. 1920x1080x24) on a
# display number the server picks itself (no race with other servers starting at the same time),
# run through COMMAND when one is given (e.g. chrt -f 50). Its log goes to DIR/xvfb.log. Sets
# XVFB_PID, exports DISPLAY and waits until the server answers; returns 1 when it does not.
start_xvfb() {
  local dir=$1 screen=$2
  shift 2
  "$@" Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "$screen" 3>"$dir/xvfb.display" >"$dir/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 100); do [ -s "$dir/xvfb.display" ] && break; sleep 0.1; done
  [ -s "$dir/xvfb.display" ] || return 1
  export DISPLAY=":$(head -n 1 "$dir/xvfb.display")"
  for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# start_openbox DIR: starts openbox on $DISPLAY (log in DIR/openbox.log), adds it to PIDS and waits
# until it handles requests: requests that reach it while it is still starting can wait in its queue
# until a later event wakes it, so it is moved to another desktop and back, asking until it answers.
# Returns 1 when it does not.
start_openbox() {
  openbox --sm-disable >"$1/openbox.log" 2>&1 &
  PIDS+=($!)
  local n
  for n in 1 0; do
    local i
    for i in $(seq 1 100); do
      xdotool set_desktop "$n" 2>/dev/null
      xprop -root _NET_CURRENT_DESKTOP 2>/dev/null | grep -q "= $n\$" && break
      [ "$i" = 100 ] && return 1
      sleep 0.1
    done
  done
  return 0
}
