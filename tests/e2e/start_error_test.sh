#!/bin/sh
# With a terminal type nobody knows, the program reports it and exits with 1.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

out=$(cd "$(e2e_workdir)" && TERM=nonexistent-term TERMINFO=/nonexistent TERMINFO_DIRS=/nonexistent \
  "$E2E_BIN" </dev/null 2>&1)
status=$?
[ "$status" = 1 ] || e2e_fail "exit status $status, expected 1 (output: $out)"
case "$out" in
  "Error starting app: "*) ;;
  *) e2e_fail "unexpected output: $out" ;;
esac
