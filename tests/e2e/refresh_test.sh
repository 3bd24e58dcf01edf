#!/bin/sh
# Outside changes: a host folder follows by itself; Ctrl+R reads an image again from its file.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
W=$(e2e_workdir)
"$TOLVANE_MKIMAGE" trd3 "$W/game.trd" || e2e_fail "cannot make the image"

e2e_start
e2e_wait_text "Dirs: 0 | Files: 1"
echo "new" > "$W/made-outside.txt"
e2e_wait_text "made-outside.txt"
e2e_wait_text "Dirs: 0 | Files: 2"
rm "$W/made-outside.txt"
e2e_wait_gone "made-outside.txt"

# Rows: .., game.trd
e2e_keys Down Enter
e2e_wait_line "Title: E2EDISK" "Files: 3"
"$TOLVANE_MKIMAGE" trd0 "$W/game.trd" || e2e_fail "cannot rewrite the image"
e2e_keys C-r
e2e_wait_line "Title: EMPTY" "Files: 0"
e2e_wait_gone "GAMECODE"
e2e_keys F10
e2e_expect_exit 0
