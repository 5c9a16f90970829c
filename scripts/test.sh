#!/usr/bin/env bash
# Sets everything up and runs every test: the full build, then the engine and
# store tests under AddressSanitizer+UBSan, then the threaded engine tests under
# ThreadSanitizer, then each fuzz target for a few seconds. Network tests make
# their own namespaces and need root (they skip with a message otherwise).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

jobs=$(nproc)

echo "== build and test (all)"
bash scripts/setup.sh build
ctest --test-dir build --output-on-failure -j "$jobs" -LE netns
ctest --test-dir build --output-on-failure -L netns

echo "== AddressSanitizer + UBSan (engine, store)"
bash scripts/setup.sh build-asan -DVELLMARK_GUI=OFF -DVELLMARK_BENCH=OFF \
  -DVELLMARK_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -L 'engine|store'

echo "== ThreadSanitizer (threaded engine code)"
bash scripts/setup.sh build-tsan -DVELLMARK_GUI=OFF -DVELLMARK_BENCH=OFF \
  -DVELLMARK_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo
# gcc 12's TSan cannot map its shadow with the high ASLR entropy of newer
# kernels; running without address randomisation avoids that.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  setarch "$(uname -m)" -R ctest --test-dir build-tsan --output-on-failure -L threaded

echo "== Fuzz targets, a few seconds each from their seeds (clang, libFuzzer, ASan+UBSan)"
# Any crash, leak, UB report or broken property fails the run.
bash bench/fuzz/run.sh 5 build-fuzz
