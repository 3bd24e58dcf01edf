# Shared helpers for end-to-end tests: run the real binary in a private tmux
# server and talk to it as a user would. Source it from a *_test.sh script:
#
#   . "$(dirname "$0")/lib.sh"
#   e2e_init "$1"            # path of the built binary; makes $E2E_DIR, the working folder
#   e2e_start                # starts the binary in $E2E_DIR (or: e2e_start_cmd 'CMD')
#   e2e_wait_text "Dirs:"    # polls the screen until the text shows (or fails)
#   e2e_keys Down Enter      # tmux send-keys names
#   e2e_wait_exit            # waits for the program to end; prints its exit status
#
# Everything is torn down by an EXIT trap: the tmux server and the folder.

set -u

E2E_TIMEOUT=${E2E_TIMEOUT:-20}   # seconds any single wait may take
E2E_WIDTH=${E2E_WIDTH:-120}      # pane size for the next e2e_start_cmd
E2E_HEIGHT=${E2E_HEIGHT:-40}
E2E_BIN=
E2E_DIR=
E2E_SOCK=
E2E_STATUS=

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ -n "$E2E_SOCK" ]; then
    echo "---- screen ----" >&2
    e2e_screen >&2 || true
    echo "----------------" >&2
  fi
  exit 1
}

e2e_cleanup() {
  if [ -n "$E2E_SOCK" ]; then tmux -L "$E2E_SOCK" kill-server >/dev/null 2>&1 || true; fi
  if [ -n "$E2E_DIR" ] && [ -d "$E2E_DIR" ]; then rm -rf "$E2E_DIR"; fi
}

# e2e_init BINARY: checks the tools, makes the working folder and a unique server name.
e2e_init() {
  E2E_BIN=$(readlink -f "$1")
  [ -x "$E2E_BIN" ] || e2e_fail "binary not found: $1"
  command -v tmux >/dev/null || e2e_fail "tmux is not installed"
  E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-e2e.XXXXXX")
  mkdir "$E2E_DIR/work"
  E2E_STATUS="$E2E_DIR/exit_status"
  E2E_SOCK="tolvane-e2e-$$-$(basename "$E2E_DIR")"
  trap e2e_cleanup EXIT
}

# e2e_workdir: the folder the program starts in (empty at first).
e2e_workdir() { echo "$E2E_DIR/work"; }

# e2e_start_cmd 'SHELL COMMAND': runs the command in a pane (120x40 unless
# E2E_WIDTH/E2E_HEIGHT say otherwise) inside the work
# folder and records its exit status in $E2E_STATUS. The command may use $E2E_BIN.
e2e_start_cmd() {
  rm -f "$E2E_STATUS"
  # The command goes through a script file so that it may hold any quoting; the
  # pane stays open after the program ends so that its last screen can be read.
  {
    echo "E2E_BIN='$E2E_BIN'"
    printf '(\n%s\n)\n' "$1"
    echo "echo \$? > '$E2E_STATUS'"
    echo "exec sleep 600"
  } >"$E2E_DIR/run.sh"
  # Options first, in the same invocation, so the program never sees them change.
  tmux -L "$E2E_SOCK" -f /dev/null start-server \; set -g escape-time 10 \; set -g status off \; \
    new-session -d -x "$E2E_WIDTH" -y "$E2E_HEIGHT" -c "$E2E_DIR/work" "sh '$E2E_DIR/run.sh'" ||
    e2e_fail "cannot start tmux"
}

# e2e_start: starts the binary with TERM=tmux-256color.
e2e_start() { e2e_start_cmd 'TERM=tmux-256color "$E2E_BIN"'; }

# e2e_stop: ends the tmux server; the next e2e_start_cmd starts a new one
# under a new name (a dying server may still hold the old one).
E2E_RUNS=0
e2e_stop() {
  tmux -L "$E2E_SOCK" kill-server >/dev/null 2>&1 || true
  E2E_RUNS=$((E2E_RUNS + 1))
  E2E_SOCK="tolvane-e2e-$$-$(basename "$E2E_DIR")-$E2E_RUNS"
}

# e2e_modes: the pane's terminal modes as tmux sees them:
# "mouse_any mouse_sgr cursor_visible alternate_screen", each 0 or 1.
e2e_modes() {
  tmux -L "$E2E_SOCK" display -p -t 0 '#{mouse_any_flag} #{mouse_sgr_flag} #{cursor_flag} #{alternate_on}'
}

# e2e_screen: prints the visible pane.
e2e_screen() { tmux -L "$E2E_SOCK" capture-pane -p -t 0 2>/dev/null; }

# e2e_keys KEY...: tmux send-keys names such as Down, Enter, F10, C-c, Tab, IC, Space.
e2e_keys() { tmux -L "$E2E_SOCK" send-keys -t 0 "$@" || e2e_fail "send-keys $*"; }

# e2e_type TEXT: types literal text.
e2e_type() { tmux -L "$E2E_SOCK" send-keys -t 0 -l "$1" || e2e_fail "send-keys -l $1"; }

# e2e_poll CMD...: repeats the command every 50 ms until it succeeds or the timeout ends.
e2e_poll() {
  local deadline=$(($(date +%s) + E2E_TIMEOUT))
  while ! "$@"; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

_e2e_has_text() { e2e_screen | grep -qF -- "$1"; }
_e2e_lacks_text() { ! e2e_screen | grep -qF -- "$1"; }
_e2e_line_has() { e2e_screen | grep -F -- "$1" | grep -qF -- "$2"; }

# e2e_wait_text TEXT: waits until TEXT is on the screen.
e2e_wait_text() { e2e_poll _e2e_has_text "$1" || e2e_fail "text never showed: $1"; }

# e2e_wait_gone TEXT: waits until TEXT has left the screen.
e2e_wait_gone() { e2e_poll _e2e_lacks_text "$1" || e2e_fail "text never went away: $1"; }

# e2e_wait_line A B: waits until one screen line holds both A and B.
e2e_wait_line() { e2e_poll _e2e_line_has "$1" "$2" || e2e_fail "no line with both '$1' and '$2'"; }

# e2e_wait_exit: waits for the program to end and prints its exit status.
e2e_wait_exit() {
  e2e_poll test -s "$E2E_STATUS" || e2e_fail "program did not exit"
  cat "$E2E_STATUS"
}

# e2e_expect_exit CODE: waits for the end and checks the exit status.
e2e_expect_exit() {
  local got
  got=$(e2e_wait_exit)
  [ "$got" = "$1" ] || e2e_fail "exit status $got, expected $1"
}

# e2e_running: true while the program has not ended.
e2e_running() { [ ! -s "$E2E_STATUS" ]; }
