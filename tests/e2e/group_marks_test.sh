#!/bin/sh
# "+" with "*.tap" marks the tape files (any case, no directories); "-" and "*" change the marks.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
W=$(e2e_workdir)
printf '1234567890' > "$W/one.tap"
printf '12345' > "$W/TWO.TAP"
printf 'x' > "$W/disk.trd"
mkdir "$W/more.tap"

e2e_start
e2e_wait_text "Dirs: 1 | Files: 3"
e2e_type "+"
e2e_wait_text "Select"
e2e_keys BSpace
e2e_type "*.tap"
e2e_keys Enter
e2e_wait_text "Selected: 2 (15B)"
e2e_type "-"
e2e_wait_text "Unselect"
e2e_keys BSpace BSpace BSpace BSpace BSpace
e2e_type "T*"
e2e_keys Enter
e2e_wait_text "Selected: 1 (10B)"
e2e_type "*"
e2e_wait_text "Selected: 2 (6B)"
e2e_keys F10
e2e_expect_exit 0
