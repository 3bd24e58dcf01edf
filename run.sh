#!/usr/bin/env bash
# Installs what is missing to build the program (no test libraries), builds it
# without tests or benchmarks, and starts Tolvane in the current terminal;
# arguments go to Tolvane (tolvane [LEFT [RIGHT]]).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
BUILD_TARGET=tolvane "$here/scripts/setup.sh"
exec "$here/build/tolvane" "$@"
