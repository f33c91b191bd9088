#!/usr/bin/env bash
# Times the expansion of a picture folder tree (build/bench/kvexpand) against find with the same
# four patterns, side by side on a warm cache, and reports the ratio (ours / find; 1 or less is
# the target).
#
#   bench/expand_vs_find.sh [TREE_DIR [RUNS]]
#
# Without TREE_DIR a tree of 100,000 files in 1,000 folders (half of them pictures with mixed-case
# extensions) is made in a temporary folder and removed afterwards; an existing TREE_DIR is used
# as it stands. BUILD_DIR selects the build (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
EXE=${BUILD_DIR:-build}/bench/kvexpand
RUNS=${2:-21}
[ -x "$EXE" ] || { echo "missing $EXE: build first (scripts/build.sh)" >&2; exit 1; }

make_tree() {
  local root=$1 pics=(jpg JPG Jpeg jpeg bmp BMP gif GIF Gif jPg) others=(txt png jpg.txt doc jpgx tif mp3 html gifs jpe)
  local t s i names
  for t in $(seq 0 9); do
    for s in $(seq 0 99); do
      # 10 top folders, each holding 99 sub-folders: 1,000 folders of 100 files.
      local dir=$root/top$t
      [ "$s" -gt 0 ] && dir=$root/top$t/sub$s
      mkdir -p "$dir"
      names=()
      for i in $(seq 0 99); do
        if [ $((i % 2)) -eq 0 ]; then
          names+=("$dir/Picture $i.${pics[$(((i / 2 + s) % 10))]}")
        else
          names+=("$dir/file$i.${others[$(((i / 2 + t) % 10))]}")
        fi
      done
      touch "${names[@]}"
    done
  done
}

run_find() { find "$1" \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.bmp' -o -iname '*.gif' \); }

CLEAN=""
if [ $# -ge 1 ]; then
  TREE=$1
  [ -d "$TREE" ] || { mkdir -p "$TREE"; make_tree "$TREE"; }
else
  TREE=$(mktemp -d /tmp/kvexpand.XXXXXX)
  CLEAN=$TREE
  trap 'rm -rf "$CLEAN"' EXIT
  echo "making the tree in $TREE ..."
  make_tree "$TREE"
fi
echo "tree: $(find "$TREE" -type d | wc -l) folders, $(find "$TREE" -type f | wc -l) files"

# Warm the cache, and check that both find the same files.
diff <(run_find "$TREE" | sort) <("$EXE" "$TREE" | sort) >/dev/null ||
  { echo "kvexpand and find disagree on $TREE" >&2; exit 1; }
echo "pictures: $(run_find "$TREE" | wc -l) (same set from both)"

now() { date +%s%N; }
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
FIND_T=() OURS_T=()
for _ in $(seq 1 "$RUNS"); do
  t0=$(now); run_find "$TREE" >/dev/null; t1=$(now)
  "$EXE" "$TREE" >/dev/null; t2=$(now)
  FIND_T+=($((t1 - t0))) OURS_T+=($((t2 - t1)))
done
F=$(printf '%s\n' "${FIND_T[@]}" | median)
O=$(printf '%s\n' "${OURS_T[@]}" | median)
FB=$(printf '%s\n' "${FIND_T[@]}" | sort -n | head -1)
OB=$(printf '%s\n' "${OURS_T[@]}" | sort -n | head -1)
awk -v f="$F" -v o="$O" -v fb="$FB" -v ob="$OB" -v runs="$RUNS" 'BEGIN {
  printf "runs: %d (alternating, process start included)\n", runs
  printf "find     median %8.2f ms   best %8.2f ms\n", f / 1e6, fb / 1e6
  printf "kvexpand median %8.2f ms   best %8.2f ms\n", o / 1e6, ob / 1e6
  printf "ratio kvexpand/find: median %.2f   best %.2f\n", o / f, ob / fb
}'
