#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tolvane in the current terminal.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
BUILD_TARGET=tolvane "$here/scripts/setup.sh"
exec "$here/build/tolvane"
