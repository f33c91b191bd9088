#!/usr/bin/env bash
# Makes the small Windows screen-saver files that the title tests read, and damaged copies of
# them. Needs Debian's mingw-w64 cross compilers; the outputs are committed, so the build and
# the tests do not need the compilers. Run from anywhere: ./make-fixtures.sh
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A do-nothing program without the C run-time: a few kilobytes of PE file.
cat >"$work/main.c" <<'C'
int entry(void) { return 0; }
C

# make <cross prefix> <output> [resource script]
make() {
  local cc=$1-gcc out=$2 rc=${3:-}
  local objs=("$work/main.c")
  if [ -n "$rc" ]; then
    printf '%s\n' "$rc" >"$work/$out.rc"
    "$1-windres" -c 65001 "$work/$out.rc" -O coff -o "$work/$out.res"
    objs+=("$work/$out.res")
  fi
  local entry=entry
  [ "$1" = i686-w64-mingw32 ] && entry=_entry   # 32-bit symbols carry a leading underscore
  "$cc" -Os -s -nostdlib -Wl,--entry=$entry -Wl,--subsystem,windows -Wl,--no-insert-timestamp \
    -o "$out" "${objs[@]}"
}

# 32-bit, string 1 present (and a few others around it).
make i686-w64-mingw32 stars.scr '#pragma code_page(65001)
STRINGTABLE
BEGIN
  1 "Starry Night"
  2 "Second string"
  17 "In the next block"
END'

# 64-bit (PE32+), string 1 outside ASCII; a German table as well, the neutral one wins.
make x86_64-w64-mingw32 etoiles64.scr '#pragma code_page(65001)
LANGUAGE 0, 0
STRINGTABLE
BEGIN
  1 "Étoiles — nuit ✶"
END
LANGUAGE 7, 1
STRINGTABLE
BEGIN
  1 "Sterne"
END'

# Only a German table: it is taken when no neutral or English one exists.
make i686-w64-mingw32 german.scr '#pragma code_page(65001)
LANGUAGE 7, 1
STRINGTABLE
BEGIN
  1 "Sternenhimmel"
END'

# A string table without string 1 (string 2 in the same block, 1 has length 0).
make i686-w64-mingw32 nostring1.scr 'STRINGTABLE
BEGIN
  2 "Only the second"
END'

# No resources at all.
make i686-w64-mingw32 noresources.scr

# Damaged copies of stars.scr.
size=$(stat -c %s stars.scr)
head -c 64 stars.scr >truncated-dos.scr                   # DOS header only
head -c $((size / 2)) stars.scr >truncated-half.scr       # sections cut off
# Cut in the middle of the text of string 1.
text=$(grep -obUaP 'S\x00t\x00a\x00r\x00r\x00y' stars.scr | head -1 | cut -d: -f1)
head -c $((text + 5)) stars.scr >truncated-tail.scr
# PE header offset pointing far beyond the end of the file.
cp stars.scr corrupt-lfanew.scr
printf '\xff\xff\xff\x7f' | dd of=corrupt-lfanew.scr bs=1 seek=60 conv=notrunc status=none
# damage <how> <output>: a copy of stars.scr with its resource section damaged. "fill" turns
# every byte of it to 0xff (huge entry counts and offsets); "loop" points the first type
# entry's subdirectory back at the root directory itself.
damage() {
  cp stars.scr "$2"
  python3 - "$1" "$2" <<'PY'
import struct, sys
how, path = sys.argv[1:3]
data = bytearray(open(path, 'rb').read())
pe = struct.unpack_from('<I', data, 0x3c)[0]
nsec = struct.unpack_from('<H', data, pe + 6)[0]
optsize = struct.unpack_from('<H', data, pe + 20)[0]
sec = pe + 24 + optsize
for i in range(nsec):
    if bytes(data[sec + 40 * i: sec + 40 * i + 8]).rstrip(b'\0') == b'.rsrc':
        rawsize, rawptr = struct.unpack_from('<II', data, sec + 40 * i + 16)
        break
else:
    sys.exit('no .rsrc section')
if how == 'fill':
    data[rawptr:rawptr + rawsize] = b'\xff' * rawsize
elif how == 'loop':
    # first type entry: offset to subdirectory 0 (the root itself), high bit set
    struct.pack_into('<I', data, rawptr + 16 + 4, 0x80000000)
else:
    sys.exit('unknown damage: ' + how)
open(path, 'wb').write(data)
PY
}
damage fill corrupt-resources.scr
damage loop corrupt-loop.scr
# Not a PE file at all.
printf 'MZ but nothing else follows here' >notpe.scr
chmod 644 ./*.scr
