#!/bin/sh
# Batches under the progress box at 80x24: 200 host files into an SCL image (read
# back with the image parser), a host copy of large files stopped with Escape
# between chunks (the files counted are whole, no partial file is left), and the
# same copy ended by SIGTERM.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
W=$(e2e_workdir)
MKIMAGE=${TOLVANE_MKIMAGE:-$(dirname "$E2E_BIN")/tests/tolvane_mkimage}
[ -x "$MKIMAGE" ] || e2e_fail "tolvane_mkimage not found: $MKIMAGE"
E2E_WIDTH=80
E2E_HEIGHT=24

mkdir "$W/many" "$W/big" "$W/dst" "$W/dst2"
i=1
while [ $i -le 200 ]; do
  n=$(printf '%03d' $i)
  head -c $((100 + i)) /dev/zero | tr '\000' 'x' >"$W/many/f$n.C"
  i=$((i + 1))
done
# Sparse sources read fast; their copies are written for real.
i=1
while [ $i -le 20 ]; do
  truncate -s 16M "$W/big/b$(printf '%02d' $i).bin"
  i=$((i + 1))
done
"$MKIMAGE" scl0 "$W/out.scl" || e2e_fail "cannot make the image"

# --- 200 files into the image ---
e2e_start_cmd 'TERM=xterm-256color "$E2E_BIN" many out.scl'
e2e_wait_text "Files: 200"
e2e_type "*"
e2e_keys F5
e2e_wait_text "Copy 200 items to"
e2e_keys Enter
# The image is written once, whole: it lists all 200 files or none.
e2e_poll sh -c "[ \"\$('$MKIMAGE' list '$W/out.scl' | wc -l)\" -eq 200 ]" || e2e_fail "the image never held 200 files"
e2e_wait_gone " Progress "
# Both panels' status lines: the image panel has been refreshed.
e2e_poll sh -c "tmux -L '$E2E_SOCK' capture-pane -p -t 0 | grep -qE 'Files: 200.*││.*Files: 200'" ||
  e2e_fail "the image panel does not list 200 files"
"$MKIMAGE" list "$W/out.scl" >"$E2E_DIR/list" || e2e_fail "the image does not parse after the copy"
[ "$(wc -l <"$E2E_DIR/list")" -eq 200 ] || e2e_fail "the image holds $(wc -l <"$E2E_DIR/list") files, not 200"
i=1
cut -d' ' -f1 "$E2E_DIR/list" | while read -r name; do
  [ "$name" = "f$(printf '%03d' $i).C" ] || e2e_fail "file $i of the image is $name"
  i=$((i + 1))
done || exit 1
e2e_keys F10
e2e_expect_exit 0
e2e_stop

# --- large host files, stopped with Escape once the first has arrived ---
e2e_start_cmd 'TERM=xterm-256color "$E2E_BIN" big dst'
e2e_wait_text "Files: 20"
e2e_type "*"
e2e_keys F5
e2e_wait_text "Copy 20 items to"
e2e_keys Enter
e2e_wait_text "of 20 files"
e2e_wait_text "Elapsed"
e2e_poll sh -c "tmux -L '$E2E_SOCK' capture-pane -p -t 0 | grep -qE '(^|[^0-9])[1-9][0-9]* of 20 files'" ||
  e2e_fail "no file finished"
e2e_keys Escape
e2e_wait_text "Stopped after "
done=$(e2e_screen | sed -n 's/.*Stopped after \([0-9]*\) of 20.*/\1/p')
[ -n "$done" ] && [ "$done" -ge 1 ] && [ "$done" -lt 20 ] || e2e_fail "summary count '$done'"
[ "$(ls -A "$W/dst" | wc -l)" -eq "$done" ] || e2e_fail "dst holds $(ls -A "$W/dst") after $done files"
for f in "$W"/dst/*; do
  [ "$(stat -c %s "$f")" -eq 16777216 ] || e2e_fail "$f is not whole"
done
e2e_keys Enter
e2e_wait_gone "Stopped after"
e2e_keys F10
e2e_expect_exit 0
e2e_stop

# --- the same copy ended by SIGTERM: the terminal is given back, no partial file ---
pidfile="$E2E_DIR/pid"
e2e_start_cmd "exec sh -c 'echo \$\$ > \"$pidfile\"; TERM=xterm-256color exec \"\$0\" big dst2' \"\$E2E_BIN\""
e2e_wait_text "Files: 20"
e2e_poll test -s "$pidfile" || e2e_fail "no pid"
e2e_type "*"
e2e_keys F5
e2e_wait_text "Copy 20 items to"
e2e_keys Enter
e2e_wait_text "of 20 files"
kill -TERM "$(cat "$pidfile")"
e2e_expect_exit 143
[ "$(e2e_modes)" = "0 0 1 0" ] || e2e_fail "terminal left in modes '$(e2e_modes)'"
[ "$(ls -A "$W/dst2" | wc -l)" -lt 20 ] || e2e_fail "the copy ran to its end after SIGTERM"
for f in $(ls -A "$W/dst2"); do
  [ "$(stat -c %s "$W/dst2/$f")" -eq 16777216 ] || e2e_fail "$f is left partial"
done
echo "copy progress ok"
