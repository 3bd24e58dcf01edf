#!/bin/sh
# tolvane LEFT RIGHT: a disk image on the left, a folder on the right; bad arguments end at once with status 2.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
W=$(e2e_workdir)
mkdir "$W/tapes"
echo "x" > "$W/tapes/one.tap"
echo "y" > "$W/tapes/two.tap"
"$TOLVANE_MKIMAGE" trd3 "$W/game.trd" || e2e_fail "cannot make the image"

# Nothing reaches the screen for a bad path or option: the message goes to stderr.
out=$("$E2E_BIN" "$W/missing.trd" 2>&1 >/dev/null </dev/null); status=$?
[ "$status" = 2 ] || e2e_fail "missing path: status $status"
case "$out" in *"missing.trd: No such file or directory"*) ;; *) e2e_fail "missing path: $out" ;; esac
out=$("$E2E_BIN" --frobnicate 2>&1 </dev/null); status=$?
[ "$status" = 2 ] || e2e_fail "bad option: status $status"
case "$out" in "tolvane: unknown option: --frobnicate"*) ;; *) e2e_fail "bad option: $out" ;; esac
"$E2E_BIN" --version </dev/null | grep -q "^tolvane " || e2e_fail "--version"
"$E2E_BIN" --help </dev/null | grep -q "^Usage: tolvane" || e2e_fail "--help"

e2e_start_cmd 'TERM=tmux-256color "$E2E_BIN" game.trd tapes'
e2e_wait_line "Title: E2EDISK" "Files: 3"
e2e_wait_text "LOADER"
e2e_wait_text "one.tap"
e2e_wait_text "two.tap"
e2e_wait_text "tapes"
# ".." from the image leads to the folder holding it.
e2e_keys Home Enter
e2e_wait_text "game.trd"
e2e_keys F10
e2e_expect_exit 0
