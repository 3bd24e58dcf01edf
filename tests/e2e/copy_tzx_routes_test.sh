#!/bin/sh
# A TZX with a Program, a text block, a CODE file and a turbo block, marked whole and
# copied with F5 into a ZIP, a TAP and a TRD in the other panel. Each result is read back
# with the peer tools: every file arrives once with its own bytes, the Program keeps
# LINE 10, the turbo block's data arrives, and the text block makes no file anywhere.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
W=$(e2e_workdir)
E2E_WIDTH=80
E2E_HEIGHT=24
for tool in tzxlist unzip; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done

"$TOLVANE_MKIMAGE" tzxturbo "$W/game.tzx" || e2e_fail "cannot make the tape"
"$TOLVANE_MKIMAGE" trd0 "$W/out.trd" || e2e_fail "cannot make the disk"
: >"$W/out.tap"
printf 'kept' >"$W/readme.txt"
(cd "$W" && zip -q out.zip readme.txt) || e2e_fail "cannot make the archive"
rm "$W/readme.txt"

e2e_start_cmd 'TERM=xterm-256color "$E2E_BIN" game.tzx .'
e2e_wait_text "TZX v1.20 | Blocks: 6"
# Mark every block; a header and its data block travel as one file.
e2e_keys '*'
# Right panel rows: "..", game.tzx, out.tap, out.trd, out.zip.
e2e_keys Tab Home Down Down Down Down Enter
e2e_wait_text "readme.txt"
e2e_keys Tab F5
e2e_wait_text " items to"
e2e_keys Enter
e2e_wait_text "1 block that holds no data was left out"
e2e_keys Enter
e2e_wait_text "demo.Program"
e2e_wait_text "code.Bytes"
# Back to the folder (the cursor comes back on the archive), then into the tape; a
# finished copy clears the marks, so they are made again.
e2e_keys Tab Home Enter
e2e_wait_text "Dirs: 0 | Files: 4"
e2e_keys Home Down Down Enter
e2e_wait_text "Files: 0"
e2e_keys Tab '*' F5
e2e_wait_text " items to"
e2e_keys Enter
e2e_wait_text "1 block that holds no data was left out"
e2e_keys Enter
e2e_wait_line "code" "32768"
e2e_keys Tab Home Enter
e2e_wait_text "Dirs: 0 | Files: 4"
e2e_keys Home Down Down Down Enter
e2e_wait_text "Title: EMPTY"
e2e_keys Tab '*' F5
e2e_wait_text " items to"
e2e_keys Enter
e2e_wait_text "1 block that holds no data was left out"
e2e_keys Enter
e2e_wait_line "code" "32768"
e2e_keys F10
e2e_expect_exit 0

# The archive: sound, and each file holds the data block's bytes.
unzip -tq "$W/out.zip" >/dev/null || e2e_fail "unzip -t fails on out.zip"
unzip -Z1 "$W/out.zip" | sort >"$W/names"
printf 'code.Bytes\ndemo.Program\n' >"$W/want"
grep -vxF -e readme.txt "$W/names" | grep -v '^Block\|^block' >"$W/got" || true
cmp -s "$W/got" "$W/want" || e2e_fail "archive holds: $(tr '\n' ' ' <"$W/names")"
[ "$(unzip -p "$W/out.zip" code.Bytes | wc -c)" -eq 300 ] || e2e_fail "code.Bytes is not 300 bytes"
[ "$(unzip -p "$W/out.zip" demo.Program | wc -c)" -eq 10 ] || e2e_fail "demo.Program is not 10 bytes"
[ "$(unzip -Z1 "$W/out.zip" | wc -l)" -eq 4 ] || e2e_fail "archive holds: $(tr '\n' ' ' <"$W/names")"

# The tape: tzxlist reads the Program with its LINE, the CODE file and the turbo block's
# data as a headerless block, every checksum passing, and nothing else.
tzxlist "$W/out.tap" >"$W/list" 2>&1 || e2e_fail "tzxlist fails on out.tap"
grep -q 'Program: "demo      " LINE 10' "$W/list" || e2e_fail "no Program with LINE 10: $(cat "$W/list")"
grep -q 'Bytes: "code      " CODE  32768, 300' "$W/list" || e2e_fail "no CODE file: $(cat "$W/list")"
grep -q 'Datablock length: 500' "$W/list" || e2e_fail "the turbo data is missing: $(cat "$W/list")"
[ "$(grep -c 'Block type' "$W/list")" -eq 5 ] || e2e_fail "not 5 blocks: $(cat "$W/list")"
grep -q 'FAIL' "$W/list" && e2e_fail "a checksum fails: $(cat "$W/list")"

# The disk: the first three catalogue entries name the files, nothing after them.
[ "$(head -c 9 "$W/out.trd")" = "demo    B" ] || e2e_fail "first entry is not demo B"
[ "$(dd if="$W/out.trd" bs=1 skip=16 count=9 2>/dev/null)" = "code    C" ] || e2e_fail "second entry is not code C"
[ "$(dd if="$W/out.trd" bs=1 skip=48 count=1 2>/dev/null | od -An -tu1 | tr -d ' ')" = "0" ] ||
  e2e_fail "more than three files on the disk"
exit 0
