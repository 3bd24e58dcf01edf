#!/bin/sh
# A mount that stops answering (a FUSE passthrough whose process is stopped): Ctrl+R
# waits off the UI thread and Escape gives the panels back; F10, and SIGTERM while
# the viewer's first read waits, end the program at once with the terminal restored.
# Skipped where FUSE cannot mount.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

HERE=$(cd "$(dirname "$0")" && pwd)
SRC="$E2E_DIR/src"
MNT="$E2E_DIR/mnt"
mkdir "$SRC" "$MNT"
printf 'hello from the share\n' >"$SRC/notes.txt"

FS_PID=
fs_cleanup() {
  if [ -n "$FS_PID" ]; then
    kill -CONT "$FS_PID" 2>/dev/null
    kill "$FS_PID" 2>/dev/null
  fi
  # Never leave the folder mounted: removing the working folder would walk into it.
  fusermount -u -z "$MNT" 2>/dev/null || umount -l "$MNT" 2>/dev/null
  e2e_cleanup
}
trap fs_cleanup EXIT

PY=
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c 'import fusepy' 2>/dev/null || "$candidate" -c 'from fuse import FUSE' 2>/dev/null; then
    PY=$candidate
    break
  fi
done
if [ -z "$PY" ] || [ ! -c /dev/fuse ]; then
  echo "stalled mount SKIPPED: no FUSE here (needs python3-fusepy and /dev/fuse)"
  exit 0
fi
"$PY" "$HERE/stallfs.py" "$SRC" "$MNT" 2>"$E2E_DIR/fs.log" &
FS_PID=$!
mounted() { mountpoint -q "$MNT" || ! kill -0 "$FS_PID" 2>/dev/null; }
e2e_poll mounted
if ! mountpoint -q "$MNT"; then
  echo "stalled mount SKIPPED: FUSE does not mount here: $(cat "$E2E_DIR/fs.log")"
  exit 0
fi
stall() { kill -STOP "$FS_PID"; }
resume() { kill -CONT "$FS_PID"; }
expect_restored() {
  modes=$(e2e_modes)
  [ "$modes" = "0 0 1 0" ] || e2e_fail "$1: terminal left in modes '$modes' (mouse, sgr, cursor, alternate)"
}

# Ctrl+R on the stalled share, Escape, the help still opens, F10 ends the program.
e2e_start_cmd "TERM=tmux-256color \"\$E2E_BIN\" '$MNT'"
e2e_wait_text "notes.txt"
stall
e2e_keys C-r
e2e_wait_text "Esc to stop"
e2e_keys Escape
e2e_wait_gone "Esc to stop"
e2e_keys F1
e2e_wait_text "Formats Supported"
e2e_keys F10
e2e_wait_gone "Formats Supported"
e2e_keys F10
E2E_TIMEOUT=8
e2e_expect_exit 0
E2E_TIMEOUT=20
expect_restored "F10"
resume
e2e_stop

# F3 on a file of the share: its first read waits; SIGTERM ends the program.
pidfile="$E2E_DIR/pid"
e2e_start_cmd "exec sh -c 'echo \$\$ > \"$pidfile\"; TERM=tmux-256color exec \"\$0\" \"\$1\"' \"\$E2E_BIN\" '$MNT'"
e2e_wait_text "notes.txt"
e2e_poll test -s "$pidfile" || e2e_fail "no pid"
e2e_keys Down  # rows: .., notes.txt
stall
e2e_keys F3
e2e_wait_text "Esc to stop"
kill -TERM "$(cat "$pidfile")"
E2E_TIMEOUT=8
e2e_expect_exit 143
E2E_TIMEOUT=20
expect_restored "SIGTERM"
resume
e2e_stop
echo "stalled mount ok"
