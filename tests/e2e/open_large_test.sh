#!/bin/sh
# Enter on a 60 MiB tape keeps the program answering: the open shows a box that
# Escape abandons, leaving the folder as it was, and the next Enter lists the tape.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
W=$(e2e_workdir)
"$TOLVANE_MKIMAGE" bigtap "$W/big.tap" || e2e_fail "cannot make the tape"
before=$(cksum <"$W/big.tap")

_opening_or_listed() { e2e_screen | grep -qE " Opening |Files: 15000"; }

e2e_start
e2e_wait_text "big.tap"
e2e_keys Down Enter
e2e_poll _opening_or_listed || e2e_fail "Enter showed neither the box nor the listing"
shot=$(e2e_screen)
if printf '%s\n' "$shot" | grep -qF " Opening "; then
  # The box is drawn by a loop that is still running: Escape is answered at once.
  # The open may still win the race with the key; then the tape is simply listed.
  printf '%s\n' "$shot" | grep -qF "Esc to stop" || e2e_fail "the box does not say how to stop"
  e2e_keys Escape
  e2e_wait_gone " Opening "
  if ! e2e_screen | grep -qF "Files: 15000"; then
    e2e_wait_text "Dirs: 0 | Files: 1"
    e2e_keys Enter
  fi
fi
e2e_wait_text "Files: 15000"
e2e_keys End
e2e_wait_text "f14999"
e2e_keys Home Enter
e2e_wait_text "Dirs: 0 | Files: 1"
[ "$(cksum <"$W/big.tap")" = "$before" ] || e2e_fail "the tape changed on disk"
e2e_keys F10
e2e_expect_exit 0
