#!/bin/sh
# Ctrl+Z in an interactive shell gives the terminal back and stops the
# program; fg takes the terminal again and draws the whole screen.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
echo hello >"$(e2e_workdir)/a.txt"
command -v bash >/dev/null || e2e_fail "bash is not installed"

# Job control needs an interactive shell: the program runs as its job.
e2e_start_cmd 'PS1="shell> " exec bash --norc --noprofile -i'
e2e_wait_text 'shell>'
e2e_type "TERM=xterm-256color '$E2E_BIN'"
e2e_keys Enter
e2e_wait_text "a.txt"
e2e_keys C-z
e2e_wait_text "Stopped"
e2e_wait_gone "a.txt"
modes=$(e2e_modes)
[ "$modes" = "0 0 1 0" ] || e2e_fail "while stopped, modes are '$modes' (mouse, sgr, cursor, alternate)"
e2e_type "fg"
e2e_keys Enter
e2e_wait_text "a.txt"
e2e_wait_text "F10 Quit"
modes=$(e2e_modes)
[ "$modes" = "1 1 0 1" ] || e2e_fail "after fg, modes are '$modes'"
e2e_keys C-c
e2e_wait_gone "a.txt"
e2e_type 'echo "status=$?"'
e2e_keys Enter
e2e_wait_text "status=0"
echo "suspend ok"
