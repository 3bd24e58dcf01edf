#!/bin/sh
# A FIFO and a symbolic link to /dev/zero: F3, F4, Enter and F5 on them refuse with
# "not a regular file" at once (the dialogs wrap it, so only "regular" is looked for); the program never freezes and copies nothing.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
W=$(e2e_workdir)
mkdir "$W/dst"
mkfifo "$W/a.fifo"
ln -s /dev/zero "$W/zero.tap"
echo hello >"$W/ok.txt"

e2e_start
e2e_wait_text "Dirs: 1 | Files: 3"
# Right panel into dst, so that F5 has somewhere else to copy to.
e2e_keys Tab Down Enter
e2e_wait_text "Dirs: 0 | Files: 0"
# Left panel: "..", dst, a.fifo, ok.txt, zero.tap.
e2e_keys Tab Down Down
for key in F3 F4; do
  e2e_keys "$key"
  e2e_wait_text "regular"
  e2e_keys Enter
  e2e_wait_gone "regular"
done
e2e_keys F5
e2e_wait_text "Copy a.fifo to $W/dst?"
e2e_keys Enter
e2e_wait_text "regular"
e2e_keys Enter
e2e_wait_gone "regular"

e2e_keys Down Down
for key in Enter F3 F5; do
  e2e_keys "$key"
  if [ "$key" = F5 ]; then
    e2e_wait_text "Copy zero.tap to $W/dst?"
    e2e_keys Enter
  fi
  e2e_wait_text "regular"
  e2e_keys Enter
  e2e_wait_gone "regular"
done

# Still answering keys, nothing was copied and no temporary file was left behind.
[ -z "$(ls -A "$W/dst")" ] || e2e_fail "dst is not empty: $(ls -A "$W/dst")"
e2e_keys F10
e2e_expect_exit 0
