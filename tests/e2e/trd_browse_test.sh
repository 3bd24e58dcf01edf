#!/bin/sh
# Open a TRD image, read its catalogue and status line, delete a file, leave and re-enter.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
W=$(e2e_workdir)
"$TOLVANE_MKIMAGE" trd3 "$W/game.trd" || e2e_fail "cannot make the image"

e2e_start
e2e_wait_text "Dirs: 0 | Files: 1"
# Rows: .., game.trd
e2e_keys Down Enter
e2e_wait_text "Title: E2EDISK"
e2e_wait_line "Title: E2EDISK" "Files: 3"
e2e_wait_text "LOADER"
e2e_wait_text "GAMECODE"
# Rows: .., LOADER, SCREEN, GAMECODE
e2e_keys Down F8
e2e_wait_text "Delete LOADER"
e2e_keys Enter
e2e_wait_line "Title: E2EDISK" "Files: 2"
e2e_wait_gone "LOADER"
# Back to the directory: the cursor lands on the image, so Enter opens it again.
e2e_keys Home Enter
e2e_wait_text "Dirs: 0 | Files: 1"
e2e_keys Enter
e2e_wait_line "Title: E2EDISK" "Files: 2"
e2e_wait_text "SCREEN"
e2e_poll sh -c "! tmux -L '$E2E_SOCK' capture-pane -p -t 0 | grep -q LOADER" || e2e_fail "deleted file is back"
e2e_keys F10
e2e_expect_exit 0
