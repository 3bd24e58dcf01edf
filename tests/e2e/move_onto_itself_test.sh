#!/bin/sh
# F6 never deletes what it would move onto itself: a folder shown through a symbolic
# link is the same folder, and an archive is never moved into its own inside.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
W=$(e2e_workdir)

mkdir -p "$W/real/inner"
echo "keep me" >"$W/real/data.txt"
echo "keep me too" >"$W/real/inner/deep.txt"
ln -s real "$W/alias"
mkdir -p "$E2E_DIR/zipsrc/sub"
echo "x" >"$E2E_DIR/zipsrc/sub/x.txt"
(cd "$E2E_DIR/zipsrc" && zip -qr "$W/arc.zip" sub) || e2e_fail "zip failed"

e2e_start
e2e_wait_text "Dirs: 2 | Files: 1"
# Left panel into real/, right panel into alias/ (rows: "..", alias, real, arc.zip).
e2e_keys Down Down Enter
e2e_wait_text "$W/real"
e2e_keys Tab Down Enter
e2e_wait_text "$W/alias"
e2e_keys Tab
# F6 on data.txt (rows: "..", inner, data.txt) and on the folder: both refused at once.
e2e_keys Down Down F6
e2e_wait_text "Cannot move items to the same directory"
e2e_keys Enter
e2e_wait_gone "Cannot move items"
e2e_keys Up F6
e2e_wait_text "Cannot move items to the same directory"
e2e_keys Enter
e2e_wait_gone "Cannot move items"
[ "$(cat "$W/real/data.txt")" = "keep me" ] || e2e_fail "data.txt lost"
[ "$(cat "$W/real/inner/deep.txt")" = "keep me too" ] || e2e_fail "inner/deep.txt lost"

# Right panel: back up and into arc.zip, then its sub folder.
e2e_keys Tab Up Enter
e2e_wait_text "Dirs: 2 | Files: 1"
e2e_keys Down Down Down Enter
e2e_wait_line "sub" "DIR"
e2e_keys Down Enter
e2e_wait_line "x.txt" "2"
# Left panel: back up to the work folder, cursor on arc.zip, F6 and "Yes".
e2e_keys Tab Up Up Enter
e2e_wait_text "Dirs: 2 | Files: 1"
e2e_keys Down Down Down F6
e2e_wait_text "Move arc.zip to"
e2e_keys Enter
e2e_wait_text "arc.zip: cannot move an image into itself"
e2e_keys Enter
e2e_wait_gone "cannot move an image"
[ -f "$W/arc.zip" ] || e2e_fail "arc.zip was deleted"
unzip -tq "$W/arc.zip" >/dev/null || e2e_fail "arc.zip damaged"
e2e_keys F10
e2e_expect_exit 0
