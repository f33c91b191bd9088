#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang: into build-fuzz/ with AddressSanitizer
# and UndefinedBehaviorSanitizer, and the parallel JPEG decoder's harness into build-fuzz-tsan/
# with ThreadSanitizer. Installs clang and its runtime when they are missing.
# Usage: scripts/build-fuzzers.sh [jobs]    (then see tests/fuzz/README.md to run them)
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${1:-$(nproc)}

if ! command -v clang++ >/dev/null 2>&1 || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends clang libclang-rt-dev ||
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends clang libclang-rt-14-dev
fi

configure() {
  local dir=$1 coverage=$2 flags=$3
  CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DKV_FUZZ=ON -DKV_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-g -O1 -fno-omit-frame-pointer $coverage $flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
}

configure build-fuzz -fsanitize=fuzzer-no-link "-fsanitize=address,undefined -fno-sanitize-recover=undefined"
cmake --build build-fuzz -j"$JOBS" --target fuzz_jpeg fuzz_parallel_jpeg fuzz_bmp fuzz_gif fuzz_pe fuzz_swf fuzz_ini fuzz_autostart

# Run it with TSAN_OPTIONS=suppressions=tests/fuzz/tsan.supp: libFuzzer's coverage counters are
# plain bytes that every thread bumps, which ThreadSanitizer would report.
configure build-fuzz-tsan -fsanitize=fuzzer-no-link "-fsanitize=thread"
cmake --build build-fuzz-tsan -j"$JOBS" --target fuzz_parallel_jpeg

echo "Harnesses in build-fuzz/tests/fuzz/ (ASan+UBSan) and build-fuzz-tsan/tests/fuzz/ (TSan)."
