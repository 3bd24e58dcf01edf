#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest; then
# runs the unit tests once more in an AddressSanitizer + UBSan build.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

./scripts/setup.sh --with-test-tools
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

if [ "${TOLVANE_SKIP_SANITIZE:-0}" != "1" ]; then
  BUILD_DIR=build-asan CMAKE_ARGS="-DTOLVANE_SANITIZE=ON -DTOLVANE_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug" \
    ./scripts/setup.sh --tests
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit --timeout 600
fi
