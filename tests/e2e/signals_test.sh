#!/bin/sh
# Signals from another shell end the program with 128 + the signal and leave
# the terminal usable: mouse reporting off, cursor shown, main screen. A crash signal restores the terminal too, then kills.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

pidfile="$E2E_DIR/pid"
for case in TERM:143 HUP:129 INT:130 QUIT:131 SEGV:139; do
  sig=${case%%:*}
  want=${case#*:}
  rm -f "$pidfile"
  e2e_start_cmd "exec sh -c 'echo \$\$ > \"$pidfile\"; TERM=xterm-256color exec \"\$0\"' \"\$E2E_BIN\""
  e2e_wait_text "F10 Quit"
  e2e_poll test -s "$pidfile" || e2e_fail "no pid"
  modes=$(e2e_modes)
  case "$modes" in
    "1 1 0 1") ;;
    *) e2e_fail "$sig: while running, modes are '$modes'" ;;
  esac
  kill "-$sig" "$(cat "$pidfile")"
  e2e_expect_exit "$want"
  modes=$(e2e_modes)
  case "$modes" in
    "0 0 1 0") ;;
    *) e2e_fail "$sig: terminal left in modes '$modes' (mouse, sgr, cursor, alternate)" ;;
  esac
  e2e_stop
done
echo "signals ok"
