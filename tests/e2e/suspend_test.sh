#!/bin/sh
# Ctrl+Z gives the terminal back and stops the program; continued, it takes
# the terminal again and draws the whole screen.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
echo hello >"$(e2e_workdir)/a.txt"

pidfile="$E2E_DIR/pid"
e2e_start_cmd "exec sh -c 'echo \$\$ > \"$pidfile\"; TERM=xterm-256color exec \"\$0\"' \"\$E2E_BIN\""
e2e_wait_text "a.txt"
e2e_poll test -s "$pidfile" || e2e_fail "no pid"
pid=$(cat "$pidfile")

_stopped() { [ "$(ps -o stat= -p "$pid" | cut -c1)" = T ]; }
e2e_keys C-z
e2e_poll _stopped || e2e_fail "Ctrl+Z did not stop the program"
modes=$(e2e_modes)
case "$modes" in
  "0 0 1 0 "*) ;;
  *) e2e_fail "while stopped, modes are '$modes' (mouse, sgr, cursor, alternate, paste)" ;;
esac
# The main screen is back (the program's screen was the alternate one).
e2e_wait_gone "a.txt"
# As a shell's fg does: continue the whole job (the wrapper shell stopped with it).
kill -CONT -- "-$(ps -o pgid= -p "$pid" | tr -d ' ')"
e2e_wait_text "a.txt"
e2e_wait_text "F10 Quit"
modes=$(e2e_modes)
case "$modes" in
  "1 1 0 1 "*) ;;
  *) e2e_fail "after fg, modes are '$modes'" ;;
esac
e2e_keys C-c
e2e_expect_exit 0
echo "suspend ok"
