#!/bin/sh
# Monochrome, 8-colour, console and 256-colour terminals at 80x24: the program
# starts, the cursor bar stands out from the other rows, and quitting leaves
# the terminal as it was (mouse reporting off, cursor shown, main screen).
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
mkdir "$(e2e_workdir)/adir"
echo hello >"$(e2e_workdir)/a.txt"

E2E_WIDTH=80
E2E_HEIGHT=24
for term in vt100 xterm linux xterm-256color; do
  case $term in
    vt100) cursor='\[([0-9;]*;)?7m' ;;                       # reverse video
    xterm | linux) cursor='\[([0-9;]*;)?46m' ;;              # cyan bar
    xterm-256color) cursor='\[([0-9;]*;)?48;5;231m' ;;       # white bar
  esac
  e2e_start_cmd "TERM=$term \"\$E2E_BIN\""
  e2e_wait_text "Dirs:"
  # The cursor starts on ".." in the left panel: its row carries the cursor bar's look.
  e2e_poll sh -c "tmux -L '$E2E_SOCK' capture-pane -e -p -t 0 | grep ' \.\.' | grep -qE '$cursor'" ||
    e2e_fail "$term: no cursor bar in: $(tmux -L "$E2E_SOCK" capture-pane -e -p -t 0 | grep ' \.\.' | od -c | head -20)"
  # ...and an ordinary row does not.
  if tmux -L "$E2E_SOCK" capture-pane -e -p -t 0 | grep ' adir' | grep -qE "$cursor"; then
    e2e_fail "$term: the adir row looks like the cursor bar"
  fi
  e2e_keys C-c
  e2e_expect_exit 0
  modes=$(e2e_modes)
  case "$modes" in
    "0 0 1 0") ;;
    *) e2e_fail "$term: terminal left in modes '$modes' (mouse, sgr, cursor, alternate)" ;;
  esac
  e2e_stop
done
# A terminal that cannot move the cursor is refused with a message, not a crash.
out=$(cd "$(e2e_workdir)" && TERM=dumb "$E2E_BIN" </dev/null 2>&1)
status=$?
[ "$status" = 1 ] || e2e_fail "TERM=dumb: exit status $status, expected 1 (output: $out)"
case "$out" in
  *"Error starting app: "*) ;;
  *) e2e_fail "TERM=dumb: unexpected output: $out" ;;
esac
echo "terminals ok"
