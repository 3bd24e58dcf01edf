#!/bin/sh
# F7 creates a directory; both panels list it.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
W=$(e2e_workdir)

e2e_start
e2e_wait_text "Dirs: 0 | Files: 0"
e2e_keys F7
e2e_wait_text "Create Directory"
e2e_type "made by f7"
e2e_keys Tab Enter
e2e_wait_text "Dirs: 1 | Files: 0"
[ -d "$W/made by f7" ] || e2e_fail "directory not created"
e2e_wait_line "made by f7" "made by f7"
e2e_keys F10
e2e_expect_exit 0
