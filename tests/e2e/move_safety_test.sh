#!/bin/sh
# F6 loses nothing: onto a folder that ignores case (a FUSE mount acting out a FAT stick)
# "A.txt" and "a.txt" meet and the second is asked about; a folder's symbolic links move as
# links, a dangling one too; a TZX header leaves the tape with its data block.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
W=$(e2e_workdir)

MOUNTED=
FUSE_PID=
cleanup() {
  if [ -n "$MOUNTED" ]; then umount "$MOUNTED" 2>/dev/null || umount -l "$MOUNTED" 2>/dev/null; fi
  if [ -n "$FUSE_PID" ]; then kill "$FUSE_PID" 2>/dev/null; fi
  e2e_cleanup
}
trap cleanup EXIT

mounted() { grep -q " $1 fuse" /proc/mounts; }

# --- Case-insensitive destination -------------------------------------------------
if [ -c /dev/fuse ] && /usr/bin/python3 -c 'import fusepy' 2>/dev/null; then
  mkdir -p "$W/src" "$E2E_DIR/back" "$W/stick"
  echo "upper" >"$W/src/A.txt"
  echo "lower" >"$W/src/a.txt"
  /usr/bin/python3 "$(dirname "$0")/casefold_fs.py" "$E2E_DIR/back" "$W/stick" >"$E2E_DIR/fuse.log" 2>&1 &
  FUSE_PID=$!
  e2e_poll mounted "$W/stick" || e2e_fail "the case-folding mount did not come up: $(cat "$E2E_DIR/fuse.log")"
  MOUNTED="$W/stick"
  [ "$(cat "$W/stick/A.TXT" 2>/dev/null)" = "" ] || e2e_fail "the mount is not empty"

  e2e_start_cmd 'TERM=tmux-256color "$E2E_BIN" src stick'
  e2e_wait_text "Files: 2"
  # Mark both files (rows: "..", then the two) and move them.
  e2e_keys Down IC IC F6
  e2e_wait_text "Move 2 items to"
  e2e_keys Enter
  # The first takes the name; the second finds it taken and gets the overwrite question.
  e2e_wait_text "already exists in destination. Overwrite?"
  e2e_keys Right Enter
  e2e_wait_text "skipped:"
  e2e_keys Enter
  e2e_wait_gone "skipped:"
  e2e_keys F10
  e2e_expect_exit 0
  e2e_stop

  # One file on the stick, the other still in the source: each with its own text.
  [ "$(ls "$E2E_DIR/back" | wc -l)" = 1 ] || e2e_fail "stick holds: $(ls "$E2E_DIR/back")"
  [ "$(ls "$W/src" | wc -l)" = 1 ] || e2e_fail "source holds: $(ls "$W/src")"
  on_stick=$(ls "$E2E_DIR/back")
  kept=$(ls "$W/src")
  [ "$on_stick" != "$kept" ] || e2e_fail "the same name on both sides: $kept"
  case "$on_stick:$(cat "$E2E_DIR/back/$on_stick"):$kept:$(cat "$W/src/$kept")" in
    "A.txt:upper:a.txt:lower" | "a.txt:lower:A.txt:upper") ;;
    *) e2e_fail "wrong files: $on_stick=$(cat "$E2E_DIR/back/$on_stick") $kept=$(cat "$W/src/$kept")" ;;
  esac
  umount "$W/stick" || e2e_fail "cannot unmount"
  MOUNTED=
  wait "$FUSE_PID" 2>/dev/null
  FUSE_PID=
else
  echo "note: no FUSE here (/dev/fuse or python3-fusepy missing); the case-insensitive part is left out" >&2
fi

# --- Symbolic links in a moved folder ---------------------------------------------
mkdir -p "$W/from/tree/sub" "$W/to" "$E2E_DIR/outside"
echo "file" >"$W/from/tree/file.txt"
echo "inner" >"$W/from/tree/sub/inner.txt"
echo "secret" >"$E2E_DIR/outside/secret.txt"
ln -s sub "$W/from/tree/to_sub"
ln -s file.txt "$W/from/tree/to_file"
ln -s nowhere "$W/from/tree/dangling"
ln -s "$E2E_DIR/outside" "$W/from/tree/sub/out"

e2e_start_cmd 'TERM=tmux-256color "$E2E_BIN" from to'
e2e_wait_line "tree" "DIR"
e2e_keys Down F6
e2e_wait_text "Move tree to"
e2e_keys Enter
e2e_wait_line "tree" "DIR"
e2e_poll test ! -e "$W/from/tree" || e2e_fail "the source folder stayed"
e2e_keys F10
e2e_expect_exit 0
e2e_stop
for pair in "to_sub:sub" "to_file:file.txt" "dangling:nowhere" "sub/out:$E2E_DIR/outside"; do
  name=${pair%%:*}
  want=${pair#*:}
  [ -L "$W/to/tree/$name" ] || e2e_fail "$name did not arrive as a link"
  [ "$(readlink "$W/to/tree/$name")" = "$want" ] || e2e_fail "$name points at $(readlink "$W/to/tree/$name")"
done
[ "$(cat "$W/to/tree/file.txt")" = "file" ] || e2e_fail "file.txt"
[ "$(cat "$W/to/tree/sub/inner.txt")" = "inner" ] || e2e_fail "sub/inner.txt"
[ "$(cat "$E2E_DIR/outside/secret.txt")" = "secret" ] || e2e_fail "the link out of the tree was followed"

# --- A TZX header moves with its data block ---------------------------------------
# Two files (ONE: 3 bytes, TWO: 2 bytes) as header and data blocks, each a Standard Data block.
one_header='\020\350\003\023\000\000\003ONE       \003\000\000\200\000\200\144'
one_data='\020\350\003\005\000\377\001\001\001\376'
two='\020\350\003\023\000\000\003TWO       \002\000\000\200\000\200\155\020\350\003\004\000\377\002\002\377'
mkdir "$W/tapes" "$W/out"
printf "ZXTape!\032\001\024$one_header$one_data$two" >"$W/tapes/pair.tzx"
printf "ZXTape!\032\001\024$two" >"$E2E_DIR/expected.tzx"

e2e_start_cmd 'TERM=tmux-256color "$E2E_BIN" tapes/pair.tzx out'
e2e_wait_text "Blocks: 4"
e2e_keys Down F6
e2e_wait_text "Move ONE."
e2e_keys Enter
e2e_wait_text "Blocks: 2"
e2e_keys F10
e2e_expect_exit 0
cmp -s "$W/tapes/pair.tzx" "$E2E_DIR/expected.tzx" || e2e_fail "the tape still holds part of ONE: $(od -An -c "$W/tapes/pair.tzx")"
[ "$(ls "$W/out" | wc -l)" = 1 ] || e2e_fail "out holds: $(ls "$W/out")"
