#!/usr/bin/env bash
# Shared set-up for run.sh and test.sh: install missing Debian packages,
# then configure and build into build/ (or $BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."

# Packages needed to build and run.
BUILD_PKGS=(g++ cmake ninja-build pkg-config libncurses-dev libzip-dev libfmt-dev
            libgtest-dev libgmock-dev libbenchmark-dev libpng-dev)
# Extra packages used only by the tests (tmux for end-to-end runs, peer tools as oracles).
TEST_PKGS=(tmux zip unzip pasmo fuse-emulator-utils libdsk-utils cpmtools)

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

if [ "${1:-}" = "--with-test-tools" ]; then
  install_missing "${BUILD_PKGS[@]}" "${TEST_PKGS[@]}"
else
  install_missing "${BUILD_PKGS[@]}"
fi

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja ${CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR" ${BUILD_TARGET:+--target $BUILD_TARGET}
