#!/bin/sh
# Quick search: Ctrl+S, type the start of a name, Ctrl+S for the next match, Escape; the mark shows where the cursor is.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
W=$(e2e_workdir)
printf 'a' > "$W/alpha.txt"
printf 'gg' > "$W/Gamma.tap"
printf 'ggg' > "$W/gammb.tap"
printf 'zzzz' > "$W/zeta.txt"

e2e_start
e2e_wait_text "Dirs: 0 | Files: 4"
e2e_keys C-s
e2e_wait_text "Search: "
e2e_type "gam"
e2e_wait_text "Search: gam"
e2e_keys C-s
e2e_keys Escape
e2e_wait_gone "Search: "
e2e_keys Space
e2e_wait_text "Selected: 1 (3B)"
# A second search moves on from where the cursor is.
e2e_keys C-s
e2e_type "z"
e2e_wait_text "Search: z"
e2e_keys Enter
e2e_wait_gone "Search: "
e2e_keys Space
e2e_wait_text "Selected: 2 (7B)"
e2e_keys F10
e2e_expect_exit 0
