#!/usr/bin/env bash
# Whole wallpaper change as a process: kvsetwallpaper against the wallpaper setters a Linux user
# would use instead (xwallpaper, hsetroot, feh), alternated run by run on the same pictures and
# the same 1920x1080 Xvfb screen, for each class of picture:
#   small  1280x720 baseline JPEG, centred, unscaled
#   mid    2000x1500 baseline JPEG, shrunk to the screen
#   large  6000x4000 baseline JPEG (a photograph), shrunk to the screen
#   prog   4000x3000 progressive JPEG, shrunk to the screen
# For each program: the median wall time, process CPU time (user + system) and peak resident
# memory of the process over the runs; ours is compared with the fastest of the others in wall
# time. The agent changes the wallpaper again and again in one running process: the cost of each
# change after the first (ours with --repeat, less a single change, over the further changes) and
# that process's peak memory are shown beside, for information; the targets are those of the
# whole process. Every program's root picture is then checked against ImageMagick's rendering of
# the same placement (PSNR over the picture's area); a picture under 30 dB fails the run.
#   bench/wallpaper_bench.sh path/to/kvsetwallpaper [runs] [classes...]
# The pictures are made once with ImageMagick and kept beside the tool. On a busy machine,
# KV_BENCH_REALTIME=1 runs Xvfb and every program under the real-time scheduler (chrt -f 50,
# needs root), alike for all.
set -euo pipefail
TOOL=$(realpath "$1")
RUNS=${2:-11}
shift $(($# >= 2 ? 2 : $#))
CLASSES=("$@")
[ ${#CLASSES[@]} -gt 0 ] || CLASSES=(small mid large prog)
for cmd in Xvfb xwallpaper hsetroot feh xdpyinfo xprop import compare convert python3; do
  command -v "$cmd" >/dev/null || { echo "missing: $cmd (scripts/install-deps.sh installs it)" >&2; exit 2; }
done
SCREEN_W=1920 SCREEN_H=1080
REPEAT=10  # further changes in one process
PICS=$(dirname "$TOOL")

# make NAME WxH [extra convert options]: a plasma with grain, like a photograph.
make_picture() {
  local file="$PICS/bench-$1.jpg"
  if [ ! -f "$file" ]; then
    echo "making $file ..." >&2
    /usr/bin/convert -seed 7 -size "$2" plasma:fractal -attenuate 0.3 +noise Gaussian -quality 90 \
      -sampling-factor 2x2 "${@:3}" "$file.tmp.jpg"
    mv "$file.tmp.jpg" "$file"
  fi
  echo "$file"
}
# The large picture keeps the name the JPEG benchmark looks for.
picture_of() {
  case $1 in
    small) make_picture 1280x720 1280x720 ;;
    mid) make_picture 2000x1500 2000x1500 ;;
    large) make_picture 6000x4000 6000x4000 ;;
    prog) make_picture 4000x3000-progressive 4000x3000 -interlace JPEG ;;
  esac
}
target_of() { [ "$1" = large ] && echo 0.5 || echo 0.7; }

WORK=$(mktemp -d /tmp/kvwpbench.XXXXXX)
XPID=""
cleanup() {
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
  wait 2>/dev/null
  [ -n "${KEEP:-}" ] && echo "kept $WORK" || rm -rf "$WORK"
}
trap cleanup EXIT

RT=()
[ -n "${KV_BENCH_REALTIME:-}" ] && RT=(chrt -f 50)
. "$(dirname "$0")/../scripts/services.sh"
xvfb_up=1
start_xvfb "$WORK" "${SCREEN_W}x${SCREEN_H}x24" "${RT[@]}" || xvfb_up=0
XPID=$XVFB_PID
[ "$xvfb_up" = 1 ] || { cat "$WORK/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config"
unset XDG_CURRENT_DESKTOP
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"

# One timed run: prints "wall_microseconds peak_kib cpu_microseconds" (the child's own resource
# use, to the microsecond).
measure() {
  "${RT[@]}" python3 -c '
import os, sys, time
t0 = time.monotonic()
pid = os.fork()
if pid == 0:
    fd = os.open("/dev/null", os.O_WRONLY)
    os.dup2(fd, 1)
    os.execvp(sys.argv[1], sys.argv[1:])
_, status, ru = os.wait4(pid, 0)
wall = time.monotonic() - t0
if os.waitstatus_to_exitcode(status) != 0:
    sys.exit("failed: " + " ".join(sys.argv[1:]))
print("%d %d %d" % (wall * 1e6, ru.ru_maxrss, (ru.ru_utime + ru.ru_stime) * 1e6))
' "$@" 2>"$WORK/stderr.txt" || { cat "$WORK/stderr.txt" >&2; exit 1; }
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# The command line of each program for a class: centred unscaled, or shrunk to the screen.
commands_for() {
  local pic=$1 centred=$2
  if [ "$centred" = 1 ]; then
    echo "ours|$TOOL --placement 0 $pic"
    echo "xwallpaper|xwallpaper --center $pic"
    echo "hsetroot|hsetroot -center $pic"
    echo "feh|feh --no-fehbg --bg-center $pic"
  else
    echo "ours|$TOOL --autoresize $pic"
    echo "xwallpaper|xwallpaper --maximize $pic"
    echo "hsetroot|hsetroot -full $pic"
    echo "feh|feh --no-fehbg --bg-max $pic"
  fi
}

# PSNR (dB) of the root picture's picture area against ImageMagick's rendering.
check_output() {
  local pic=$1 centred=$2 ref="$WORK/ref.png" shot="$WORK/shot.png" w h
  if [ "$centred" = 1 ]; then
    convert "$pic" "$ref"
  else
    convert "$pic" -colorspace sRGB -filter Triangle -resize ${SCREEN_W}x${SCREEN_H} "$ref"
  fi
  read -r w h < <(identify -format '%w %h\n' "$ref")
  import -silent -window root -crop "${w}x${h}+$(((SCREEN_W - w) / 2))+$(((SCREEN_H - h) / 2))" +repage "$shot"
  { compare -metric PSNR "$shot" "$ref" null: 2>&1 || true; } | awk '{print ($1 == "inf") ? 99 : $1}'
}

uptime
printf "screen %dx%d, %d runs per program, medians%s\n" $SCREEN_W $SCREEN_H "$RUNS" "${RT:+, real-time scheduling}"
status=0
for class in "${CLASSES[@]}"; do
  pic=$(picture_of "$class")
  centred=0
  [ "$class" = small ] && centred=1
  mapfile -t cmds < <(commands_for "$pic" "$centred")
  psnr=()
  for i in "${!cmds[@]}"; do
    name=${cmds[$i]%%|*}
    read -r -a argv <<<"${cmds[$i]#*|}"
    "${argv[@]}" >/dev/null 2>&1  # warms the file cache
    xprop -root _XROOTPMAP_ID | grep -q "pixmap id" || { echo "$name set no root pixmap" >&2; exit 1; }
    psnr[$i]=$(check_output "$pic" "$centred")
    : >"$WORK/$name"
  done
  : >"$WORK/repeated"
  for _ in $(seq 1 "$RUNS"); do
    for c in "${cmds[@]}"; do
      read -r -a argv <<<"${c#*|}"
      measure "${argv[@]}" >>"$WORK/${c%%|*}"
    done
    read -r -a argv <<<"${cmds[0]#*|}"
    measure "${argv[0]}" --repeat $((REPEAT + 1)) "${argv[@]:1}" >>"$WORK/repeated"
  done
  echo
  printf "%s: %s\n" "$class" "$(identify -format '%wx%h %[interlace]' "$pic" 2>/dev/null)"
  printf "  %-12s %9s %9s %9s %9s\n" "" "wall ms" "CPU ms" "peak MiB" "PSNR dB"
  best="" bw=0
  for i in "${!cmds[@]}"; do
    name=${cmds[$i]%%|*}
    w=$(cut -d' ' -f1 "$WORK/$name" | median)
    m=$(cut -d' ' -f2 "$WORK/$name" | median)
    c=$(cut -d' ' -f3 "$WORK/$name" | median)
    awk -v n="$name" -v w="$w" -v c="$c" -v m="$m" -v p="${psnr[$i]}" \
      'BEGIN {printf "  %-12s %9.1f %9.1f %9.1f %9.1f\n", n, w / 1000, c / 1000, m / 1024, p}'
    if [ "$name" = ours ]; then
      ow=$w om=$m oc=$c
    elif [ -z "$best" ] || [ "$w" -lt "$bw" ]; then
      best=$name bw=$w bm=$m bc=$c
    fi
    if awk -v p="${psnr[$i]}" 'BEGIN {exit !(p < 30)}'; then
      echo "  $name: the root picture does not match the picture" >&2
      status=1
    fi
  done
  rw=$(cut -d' ' -f1 "$WORK/repeated" | median)
  rpeak=$(cut -d' ' -f2 "$WORK/repeated" | median)
  rc=$(cut -d' ' -f3 "$WORK/repeated" | median)
  awk -v rw="$rw" -v rc="$rc" -v rpeak="$rpeak" -v ow="$ow" -v oc="$oc" -v n="$REPEAT" 'BEGIN {
    printf "  ours, each further change in one process: wall %.1f ms, CPU %.1f ms (%d changes; peak %.1f MiB)\n",
      (rw - ow) / n / 1000, (rc - oc) / n / 1000, n, rpeak / 1024
  }'
  awk -v ow="$ow" -v om="$om" -v oc="$oc" -v bw="$bw" -v bm="$bm" -v bc="$bc" -v best="$best" \
    -v target="$(target_of "$class")" 'BEGIN {
    printf "  against the fastest other (%s): wall %.2f (target <= %.1f), CPU %.2f (target <= 1.2), peak memory %.2f (target <= 0.5)\n",
      best, ow / bw, target, oc / bc, om / bm
  }'
done
exit $status
