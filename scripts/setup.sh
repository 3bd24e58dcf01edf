#!/usr/bin/env bash
# Shared set-up for run.sh and test.sh: install missing Debian packages,
# then configure and build into build/ (or $BUILD_DIR).
#
#   setup.sh                    the program only: no test libraries, no tests or benchmarks
#   setup.sh --tests            also the test and benchmark libraries; tests and benchmarks built
#   setup.sh --with-test-tools  --tests, plus tmux and the peer tools the tests compare against
set -euo pipefail
cd "$(dirname "$0")/.."

# Packages needed to build and run.
BUILD_PKGS=(g++ cmake ninja-build pkg-config libncurses-dev libzip-dev libfmt-dev libpng-dev)
# Libraries needed to build the tests and benchmarks.
TEST_LIB_PKGS=(libgtest-dev libgmock-dev libbenchmark-dev)
# Extra packages used only by the tests (tmux for end-to-end runs, peer tools as oracles,
# python3-fusepy for a FUSE folder that ignores case).
TEST_PKGS=(tmux zip unzip pasmo fuse-emulator-utils libdsk-utils cpmtools python3-fusepy)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

case "${1:-}" in
  --with-test-tools)
    install_missing "${BUILD_PKGS[@]}" "${TEST_LIB_PKGS[@]}" "${TEST_PKGS[@]}"
    TEST_ARGS="-DTOLVANE_TESTS=ON -DTOLVANE_BENCH=ON" ;;
  --tests)
    install_missing "${BUILD_PKGS[@]}" "${TEST_LIB_PKGS[@]}"
    TEST_ARGS="-DTOLVANE_TESTS=ON -DTOLVANE_BENCH=ON" ;;
  *)
    install_missing "${BUILD_PKGS[@]}"
    TEST_ARGS="-DTOLVANE_TESTS=OFF -DTOLVANE_BENCH=OFF" ;;
esac

BUILD_DIR=${BUILD_DIR:-build}
# CMAKE_ARGS come last, so that they win over the defaults above.
cmake -S . -B "$BUILD_DIR" -G Ninja $TEST_ARGS ${CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR" ${BUILD_TARGET:+--target $BUILD_TARGET}
