#!/bin/sh
# F3 shows a file's text in the viewer, Escape closes it, F4 opens the hex editor.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
printf 'Tolvane viewer check\nsecond line\n' >"$(e2e_workdir)/notes.txt"
e2e_start
e2e_wait_text "notes.txt"
e2e_keys Down
e2e_keys F3
e2e_wait_text " Viewer: notes.txt "
e2e_wait_text "Tolvane viewer check"
e2e_wait_text "Encoding: UTF-8 | Size: 33 bytes"
e2e_keys Escape
e2e_wait_gone " Viewer: notes.txt "
e2e_wait_text "Dirs: 0 | Files: 1"
e2e_keys F4
e2e_wait_text "00000000 54 6F 6C 76"
e2e_keys Escape
e2e_wait_gone "00000000 54 6F 6C 76"
e2e_keys F10
e2e_expect_exit 0
