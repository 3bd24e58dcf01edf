#!/bin/sh
# 4 MiB items in the viewer: code in Disassembly (the end, a search that finds
# nothing) and CP866 text decoded as it is shown.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
W=$(e2e_workdir)
# ld hl,#4001 / call #8001 / ld a,(bc) over and over; 2 bytes are left at the end.
yes "$(printf '\041\001\100\315\001\200')" | head -c 4194304 >"$W/code.bin"
# "привет" in CP866, a line at a time.
yes "$(printf '\257\340\250\242\245\342')" | head -c 4194304 >"$W/text.txt"
e2e_start
e2e_wait_text "text.txt"
e2e_keys Down F3
e2e_wait_text " Viewer: code.bin "
e2e_keys F2
e2e_wait_text " View Mode "
e2e_keys Down Down Enter
e2e_wait_text "Format: Disassembly"
e2e_wait_text "ld hl,#4001"
e2e_keys G
e2e_wait_text "defb #21,#01"
e2e_keys F7
e2e_wait_text "Search for:"
e2e_type "nosuchtext"
e2e_keys Enter
e2e_wait_text "Search string not found: nosuchtext"
e2e_keys Enter
e2e_wait_gone "Search string not found"
e2e_keys Escape
e2e_wait_gone " Viewer: code.bin "
e2e_keys Down F3
e2e_wait_text " Viewer: text.txt "
e2e_wait_text "Encoding: CP866 (DOS) | Size: 4194304 bytes"
e2e_wait_text "привет"
e2e_keys Escape
e2e_wait_gone " Viewer: text.txt "
e2e_keys F10
e2e_expect_exit 0
