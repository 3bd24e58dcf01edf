#!/bin/sh
# F3 on a TZX Program header lists the program as BASIC.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
W=$(e2e_workdir)
"$TOLVANE_MKIMAGE" tzx "$W/demo.tzx" || e2e_fail "cannot make the tape"
e2e_start
e2e_wait_text "demo.tzx"
e2e_keys Down Enter
e2e_wait_text "TZX v1.20 | Blocks: 2"
e2e_keys Down F3
e2e_wait_text " Viewer: demo.Program "
e2e_wait_text '10 PRINT "hi"'
e2e_wait_text "Format: ZX Basic"
e2e_keys Escape
e2e_wait_gone " Viewer: demo.Program "
e2e_keys F10
e2e_expect_exit 0
