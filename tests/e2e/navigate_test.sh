#!/bin/sh
# Start, enter a directory and come back (cursor on it), Tab, quit with F10 (status 0).
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
W=$(e2e_workdir)
mkdir "$W/alpha" "$W/beta"
echo inner > "$W/beta/inside.txt"
echo x > "$W/zeta.txt"

e2e_start
e2e_wait_text "Dirs: 2 | Files: 1"
e2e_wait_text "F10 Quit"
e2e_keys Down Down Enter
e2e_wait_text "inside.txt"
e2e_wait_text "$W/beta"
e2e_keys Enter
e2e_wait_gone "inside.txt"
# Back in the start directory with the cursor on beta: Enter goes in again.
e2e_keys Enter
e2e_wait_text "inside.txt"
e2e_keys Home Enter
e2e_wait_gone "inside.txt"
# Tab to the right panel and enter alpha there; the left one stays.
e2e_keys Tab Down Enter
e2e_wait_text "$W/alpha"
e2e_wait_line "Dirs: 2 | Files: 1" "Dirs: 0 | Files: 0"
e2e_keys F10
e2e_expect_exit 0
