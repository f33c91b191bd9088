#!/usr/bin/env bash
# Memory of the running agent: resident set after start (idle), its peak, and the resident set
# after a number of wallpaper changes, made by the agent's own timer every few seconds. Idle
# figures are read shortly before the next change is due.
#   bench/agent_memory.sh INSTALL_DIR DB_PASSWORD [changes] [seconds between changes]
# INSTALL_DIR is an installation laid out as dist/ (cmake --install); it is copied, not changed.
set -euo pipefail
INSTALL=$(realpath "$1")
PASSWORD=$2
CHANGES=${3:-200}
INTERVAL=${4:-7}
# When idle figures are read after a change: 0.8 s before the next one.
QUIET=$(awk -v i="$INTERVAL" 'BEGIN {print (i > 1.5) ? i - 0.8 : 0.5}')
for cmd in Xvfb sqlcipher xprop xdpyinfo convert; do
  command -v "$cmd" >/dev/null || { echo "missing: $cmd (scripts/install-deps.sh installs it)" >&2; exit 2; }
done

WORK=$(mktemp -d /tmp/kvagentmem.XXXXXX)
XPID="" APID=""
cleanup() {
  [ -n "$APID" ] && kill "$APID" 2>/dev/null || true
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

cp -a "$INSTALL" "$WORK/install"
mkdir -p "$WORK/pics" "$WORK/home" "$WORK/data" "$WORK/config"
for i in 1 2 3 4 5 6; do
  convert -seed "$i" -size 2560x1600 plasma:fractal -quality 90 "$WORK/pics/p$i.jpg"
done
sqlcipher "$WORK/install/Data/configuration.dat" >/dev/null <<SQL
PRAGMA key='$PASSWORD';
INSERT INTO rlsRecord (rlsId, Name, Description, FormType) VALUES (1, 'Pics', '', 3);
INSERT INTO WallpaperRL (rlsid, orderid) VALUES (1, 0);
INSERT INTO RandomList (ItemName, ItemType, rlsId, orderId) VALUES ('$WORK/pics', 5, 1, 0);
UPDATE Wallpaper SET Activate=-1, IntervalType=0, IntervalHour=0, IntervalMinute=0, IntervalSecond=$INTERVAL,
  RandomType=0, Placement=0, AutoResize=-1, AutoColor=0, Border=0;
SQL

. "$(dirname "$0")/../scripts/services.sh"
xvfb_up=1
start_xvfb "$WORK" 1920x1080x24 || xvfb_up=0
XPID=$XVFB_PID
[ "$xvfb_up" = 1 ] || { cat "$WORK/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config"
export QT_QPA_PLATFORM=xcb
unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION

kib() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/status"; }
root_pixmap() { xprop -root _XROOTPMAP_ID 2>/dev/null | awk '{print $NF}'; }
# Waits up to $2 seconds for the root picture to differ from $1; prints the new one.
wait_change() {
  local deadline=$((SECONDS + $2)) now
  while [ $SECONDS -lt $deadline ]; do
    now=$(root_pixmap)
    [ -n "$now" ] && [ "$now" != "$1" ] && { echo "$now"; return 0; }
    sleep 0.02
  done
  return 1
}

"$WORK/install/Tovra4" >"$WORK/agent.log" 2>&1 &
APID=$!
# Started: the first change has set the root picture.
current=$(wait_change "" 60) || { echo "the agent set no wallpaper" >&2; cat "$WORK/agent.log" >&2; exit 1; }
sleep "$QUIET"
idle=$(kib "$APID" VmRSS)
start_peak=$(kib "$APID" VmHWM)
parts() {
  echo "anonymous $(($(kib "$APID" RssAnon) / 1024)), files $(($(kib "$APID" RssFile) / 1024)), shared $(($(kib "$APID" RssShmem) / 1024))"
}
idle_parts=$(parts)

done_changes=0 settled=0
for _ in $(seq 1 "$CHANGES"); do
  current=$(wait_change "$current" $((INTERVAL + 20))) || { echo "no change after $done_changes changes" >&2; exit 1; }
  done_changes=$((done_changes + 1))
  if [ $done_changes -eq 10 ]; then
    sleep "$QUIET"
    settled=$(kib "$APID" VmRSS)
  fi
done
sleep "$QUIET"
after=$(kib "$APID" VmRSS)
peak=$(kib "$APID" VmHWM)
after_parts=$(parts)
kill "$APID"; wait "$APID" 2>/dev/null || true; APID=""
echo "resident MiB by kind: idle $idle_parts; after the changes $after_parts"

awk -v idle="$idle" -v sp="$start_peak" -v after="$after" -v peak="$peak" -v n="$done_changes" -v settled="$settled" 'BEGIN {
  printf "agent resident memory (MiB): idle after start (and the first change) %.1f (peak so far %.1f); after %d changes %.1f (peak %.1f)\n",
    idle / 1024, sp / 1024, n, after / 1024, peak / 1024
  printf "idle target <= 60 MiB: %s; growth over all the changes %.1f MiB", idle <= 60 * 1024 ? "met" : "NOT met",
    (after - idle) / 1024
  if (settled > 0) printf ", from the 10th change on %.1f MiB", (after - settled) / 1024
  printf "\n"
}'
