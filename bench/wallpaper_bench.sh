#!/usr/bin/env bash
# Whole wallpaper change as a process: kvsetwallpaper (AutoResize on) against
# `xwallpaper --maximize` on the same 6000x4000 JPEG and the same 1920x1080 Xvfb screen.
# Reports the median wall time and peak memory (/usr/bin/time -v) of each and their ratios.
#   bench/wallpaper_bench.sh path/to/kvsetwallpaper [runs]
# The picture is made once with ImageMagick and kept beside the tool (KV_BENCH_JPEG overrides).
# On a busy machine, KV_BENCH_REALTIME=1 runs Xvfb and both programs under the real-time
# scheduler (chrt -f 50, needs root), alike for both.
set -euo pipefail
TOOL=$(realpath "$1")
RUNS=${2:-15}
for cmd in Xvfb xwallpaper xdpyinfo xprop /usr/bin/time; do
  command -v "$cmd" >/dev/null || { echo "missing: $cmd (scripts/install-deps.sh installs it)" >&2; exit 2; }
done

PICTURE=${KV_BENCH_JPEG:-$(dirname "$TOOL")/bench-6000x4000.jpg}
if [ ! -f "$PICTURE" ]; then
  echo "making $PICTURE ..."
  # A plasma with grain: about 6 MB, like a photograph of that size.
  /usr/bin/convert -seed 7 -size 6000x4000 plasma:fractal -attenuate 0.3 +noise Gaussian \
    -quality 90 -sampling-factor 2x2 "$PICTURE.tmp.jpg"
  mv "$PICTURE.tmp.jpg" "$PICTURE"
fi

WORK=$(mktemp -d /tmp/kvwpbench.XXXXXX)
XPID=""
cleanup() {
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null
  wait 2>/dev/null
  [ -n "${KEEP:-}" ] && echo "kept $WORK" || rm -rf "$WORK"
}
trap cleanup EXIT

for n in $(seq 140 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { DISPLAY_NUM=$n; break; }
done
RT=()
[ -n "${KV_BENCH_REALTIME:-}" ] && RT=(chrt -f 50)
"${RT[@]}" Xvfb ":$DISPLAY_NUM" -noreset -screen 0 1920x1080x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XPID=$!
export DISPLAY=":$DISPLAY_NUM"
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
export XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config"
unset XDG_CURRENT_DESKTOP
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"

# One timed run: prints "wall_microseconds peak_kib cpu_microseconds".
measure() {
  local start end
  start=$(date +%s%N)
  "${RT[@]}" /usr/bin/time -v -o "$WORK/time.txt" "$@" >/dev/null
  end=$(date +%s%N)
  awk -F': ' -v wall=$(( (end - start) / 1000 )) '
    /Maximum resident set size/ {kib = $2}
    /User time \(seconds\)/ {cpu += $2}
    /System time \(seconds\)/ {cpu += $2}
    END {printf "%d %d %d\n", wall, kib, cpu * 1000000}' "$WORK/time.txt"
}

ours=(--autoresize "$PICTURE")
# Warm the file cache and check that both set the root background.
"$TOOL" "${ours[@]}"
xprop -root _XROOTPMAP_ID | grep -q "pixmap id" || { echo "kvsetwallpaper set no root pixmap" >&2; exit 1; }
xwallpaper --maximize "$PICTURE"

: >"$WORK/ours" && : >"$WORK/theirs"
for _ in $(seq 1 "$RUNS"); do
  measure "$TOOL" "${ours[@]}" >>"$WORK/ours"
  measure xwallpaper --maximize "$PICTURE" >>"$WORK/theirs"
done

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ow=$(cut -d' ' -f1 "$WORK/ours" | median)
om=$(cut -d' ' -f2 "$WORK/ours" | median)
oc=$(cut -d' ' -f3 "$WORK/ours" | median)
tw=$(cut -d' ' -f1 "$WORK/theirs" | median)
tm=$(cut -d' ' -f2 "$WORK/theirs" | median)
tc=$(cut -d' ' -f3 "$WORK/theirs" | median)
awk -v ow="$ow" -v om="$om" -v oc="$oc" -v tw="$tw" -v tm="$tm" -v tc="$tc" -v runs="$RUNS" -v pic="$PICTURE" -v rt="${RT:+, real-time scheduling}" 'BEGIN {
  printf "picture: %s (6000x4000), screen 1920x1080, %d runs each, medians%s\n", pic, runs, rt
  printf "%-28s %10s %10s %10s\n", "", "wall ms", "peak MiB", "CPU ms"
  printf "%-28s %10.1f %10.1f %10.0f\n", "kvsetwallpaper --autoresize", ow / 1000, om / 1024, oc / 1000
  printf "%-28s %10.1f %10.1f %10.0f\n", "xwallpaper --maximize", tw / 1000, tm / 1024, tc / 1000
  printf "wall time ratio   %.2f (target <= 0.5)\n", ow / tw
  printf "peak memory ratio %.2f (target <= 0.5)\n", om / tm
}'
