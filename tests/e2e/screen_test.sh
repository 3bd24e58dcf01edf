#!/bin/sh
# F3 on a .scr file in a 130x100 window shows the screen with one quadrant block per 2x2 pixels.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
scr="$(e2e_workdir)/pic.scr"
# 6912 bytes: an empty bitmap under white ink on black paper.
head -c 6144 /dev/zero >"$scr"
printf '\007%.0s' $(seq 768) >>"$scr"
# Pixel rows 0-3 of the top left character cell (rows are 256 bytes apart):
#   10010000   block (0,0): top left + bottom right ink -> ▚ ; block (1,0): top right + bottom left -> ▞
#   01100000
#   11000000   block (0,1): three ink pixels on the black background -> ▛
#   10000000
for row in "0 220" "256 140" "512 300" "768 200"; do
  set -- $row
  printf "\\$2" | dd of="$scr" bs=1 seek="$1" conv=notrunc 2>/dev/null
done
[ "$(wc -c <"$scr")" -eq 6912 ] || e2e_fail "fixture is not 6912 bytes"
E2E_WIDTH=130 E2E_HEIGHT=100 e2e_start
e2e_wait_text "pic.scr"
e2e_keys Down F3
e2e_wait_text "Screen: Quadrants, exact"
e2e_wait_text "│▚▞  "
screen=$(e2e_screen)
echo "$screen" | sed -n 2p | grep -q '^│▚▞ *│$' || e2e_fail "first picture row: $(echo "$screen" | sed -n 2p)"
echo "$screen" | sed -n 3p | grep -q '^│▛ *│$' || e2e_fail "second picture row: $(echo "$screen" | sed -n 3p)"
# 96 rows of picture between the top border and the footer.
[ "$(echo "$screen" | sed -n 4,97p | grep -c '^│ *│$')" -eq 94 ] || e2e_fail "rest of the picture is not blank"
e2e_keys Escape
e2e_wait_gone "Screen: Quadrants"
e2e_keys F10
e2e_expect_exit 0
