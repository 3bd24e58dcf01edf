#!/bin/sh
# At 80x24: 130 host files copied into an empty TRD are told "only 128 of 130 files
# fit" before anything is written; the first 128 go in. A second copy asks about the
# files already there, one by one; "Skip all" leaves the image as it was.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
W=$(e2e_workdir)
E2E_WIDTH=80
E2E_HEIGHT=24

# An empty 80-track double-sided TR-DOS disk (information sector as in copy_into_trd).
poke() { printf "$2" | dd of="$W/game.trd" bs=1 seek="$1" conv=notrunc 2>/dev/null; }
head -c 655360 /dev/zero >"$W/game.trd"
poke 2273 '\000\001\026\000\360\011\020'
poke 2293 'E2EDISK '
mkdir "$W/src"
i=1
while [ $i -le 130 ]; do
  printf 'data %d' $i >"$W/src/$(printf 'f%03d.c' $i)"
  i=$((i + 1))
done

e2e_start
e2e_wait_text "Dirs: 1 | Files: 1"
# Right panel: "..", src, game.trd; open the image. Left panel: into src, mark all.
e2e_keys Tab Down Down Enter
e2e_wait_text "Title: E2EDISK  | Files: 0"
e2e_keys Tab Down Enter
e2e_wait_text "Files: 130"
e2e_keys '*' F5
e2e_wait_text "Copy 130 items to"
e2e_keys Enter
e2e_wait_text "only 128 of 130 files fit on game.trd"
[ "$(head -c 8 "$W/game.trd" | tr -d '\000')" = "" ] || e2e_fail "the image was written before the answer"
e2e_keys Enter
e2e_wait_text "Files: 128"
e2e_wait_gone " Progress "
[ "$(head -c 8 "$W/game.trd")" = "f001    " ] || e2e_fail "first entry is not f001"
[ "$(dd if="$W/game.trd" bs=1 skip=2032 count=8 2>/dev/null)" = "f128    " ] || e2e_fail "last entry is not f128"

# Again: all 128 clash; "Skip" decides the first, "Skip all" the rest, so only the two
# that never fitted remain, and there is no room for them.
cp "$W/game.trd" "$W/before.trd"
e2e_keys '*' F5
e2e_wait_text "Copy 130 items to"
e2e_keys Enter
e2e_wait_text "The following 128 files already exist in destination:"
e2e_wait_text "... and 123 more"
e2e_wait_text "Overwrite f001.C?"
e2e_keys Right Enter
e2e_wait_text "Overwrite f002.C?"
e2e_keys Right Right Right Enter
e2e_wait_text "only 0 of 2 files fit on game.trd"
e2e_keys Enter
cmp -s "$W/game.trd" "$W/before.trd" || e2e_fail "the image changed"
e2e_keys F10
e2e_expect_exit 0
