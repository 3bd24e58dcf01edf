#!/bin/sh
# F5 copies a host file into a TRD image open in the other panel; the image lists it,
# and the bytes a tool keeps in sector 9 and a loader in an uncatalogued sector stay.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
W=$(e2e_workdir)

# An empty 80-track double-sided TR-DOS disk: zeros, with the information sector
# (track 0, sector 8) saying: first free sector 0 on track 1, type 0x16, no files,
# 2544 free sectors, the TR-DOS ID and a title.
poke() { printf "$2" | dd of="$W/game.trd" bs=1 seek="$1" conv=notrunc 2>/dev/null; }
head -c 655360 /dev/zero >"$W/game.trd"
poke 2273 '\000\001\026\000\360\011\020'
poke 2293 'E2EDISK '
poke 2304 'SIGNATURE9'
poke 102400 'HIDDEN400'
head -c 1000 /dev/zero | tr '\000' 'x' >"$W/loader.bin"

e2e_start
e2e_wait_text "Dirs: 0 | Files: 2"
# Right panel: "..", game.trd, loader.bin; open the image.
e2e_keys Tab Down Enter
e2e_wait_text "Title: E2EDISK  | Files: 0 | Free: 2544"
# Left panel: the host file, copied with F5 and "Yes".
e2e_keys Tab Down Down F5
e2e_wait_text "$W/game.trd?"
e2e_keys Enter
e2e_wait_text "Title: E2EDISK  | Files: 1 | Free: 2540"
e2e_wait_gone " Progress "
# The image lists loader as a CODE file of its own 1000 bytes in 4 sectors.
e2e_wait_line "loader " "1000"
e2e_screen | grep -F "loader " | grep -qE "C +4 +0 +1000" || e2e_fail "catalogue row not as expected"
# And it is really in the image file: the first catalogue entry.
[ "$(head -c 8 "$W/game.trd")" = "loader  " ] || e2e_fail "image file does not hold the new entry"
[ "$(dd if="$W/game.trd" bs=1 skip=2304 count=10 2>/dev/null)" = "SIGNATURE9" ] || e2e_fail "sector 9 changed"
[ "$(dd if="$W/game.trd" bs=1 skip=102400 count=9 2>/dev/null)" = "HIDDEN400" ] || e2e_fail "sector 400 changed"
e2e_keys F10
e2e_expect_exit 0
