#!/bin/sh
# Ctrl+C quits at once with no dialog open, but not while one is open; exit status 0.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

e2e_start
e2e_wait_text "F10 Quit"
e2e_keys F1
e2e_wait_text "Formats Supported"
e2e_keys C-c
e2e_keys F10
e2e_wait_gone "Formats Supported"
e2e_running || e2e_fail "Ctrl+C ended the program with the help open"
e2e_keys C-c
e2e_expect_exit 0
