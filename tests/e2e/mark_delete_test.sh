#!/bin/sh
# Mark two files with Insert and delete them with F8 after the confirmation.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
W=$(e2e_workdir)
for n in one two three; do echo "$n" > "$W/$n.txt"; done

e2e_start
e2e_wait_text "Dirs: 0 | Files: 3"
# Rows: .., one.txt, three.txt, two.txt
e2e_keys Down IC IC
e2e_wait_text "Selected: 2"
e2e_keys F8
e2e_wait_text "Delete 2 items?"
e2e_wait_text "Warning: This is an irreversible operation!"
e2e_keys Enter
e2e_wait_text "Dirs: 0 | Files: 1"
e2e_wait_gone "Delete 2 items?"
[ ! -e "$W/one.txt" ] || e2e_fail "one.txt still there"
[ ! -e "$W/three.txt" ] || e2e_fail "three.txt still there"
[ -e "$W/two.txt" ] || e2e_fail "two.txt was deleted"
e2e_keys F10
e2e_expect_exit 0
