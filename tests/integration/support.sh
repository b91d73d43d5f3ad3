# shellcheck shell=bash
# Shared by the scripts that drive the real Orlo in a desktop session. Sourced with the test's
# name, it makes the work folder, with a private HOME and XDG_CONFIG_HOME inside it, and the
# helpers below; at exit it ends every process whose pid the script put in `pids` (and only
# those) and removes the folder.
#   . "$(dirname "$0")/../support.sh" NAME
if [ -z "${DISPLAY:-}" ]; then echo "no X display"; exit 77; fi
work=$(mktemp -d "/tmp/orlo-$1.XXXXXX")
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$XDG_CONFIG_HOME" "$HOME"
preferences="$XDG_CONFIG_HOME/orlo/preferences.json"
# Where the focused-menu watcher writes its reports, one block after each "----".
focus_log="$work/focus.log"
pids=()
cleanup() {
  # A script's own last steps, if it has any.
  if declare -F on_exit >/dev/null; then on_exit; fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# What a failure shows; a script whose logs hold something to hide defines its own.
if ! declare -F show_logs >/dev/null; then
  show_logs() {
    for log in "$work"/*.log "$work"/*.txt; do [ -e "$log" ] && { echo "---- $log"; cat "$log"; }; done
  }
fi
fail() {
  echo "FAILED: $*"
  show_logs
  exit 1
}

count_of() {  # FILE TEXT: lines holding the text, 0 while the file is missing
  local n
  n=$(grep -cF -- "$2" "$1" 2>/dev/null) || true
  echo "${n:-0}"
}
# Waits until the file holds the text COUNT times (default once), for up to SECONDS (default
# 30: a start on a busy machine takes long).
wait_for() {
  local file=$1 text=$2 count=${3:-1} deadline=$((SECONDS + ${4:-30}))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ "$(count_of "$file" "$text")" -ge "$count" ] && return 0
    sleep 0.05
  done
  fail "no '$text' (x$count) in $(basename "$file")"
}

press() { xdotool key --clearmodifiers "$@"; }
activate() { xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true; }
active_name() { xdotool getactivewindow getwindowname 2>/dev/null || true; }
wait_active() {
  for _ in $(seq 200); do [ "$(active_name)" = "$1" ] && return 0; sleep 0.05; done
  fail "the active window is '$(active_name)', not '$1'" \
    "(windows of that name: $(xdotool search --name "^$1\$" 2>/dev/null | tr '\n' ' '))"
}
# Starts the window of known text (its program in `test_window`) and makes it active; its
# id is in `window`, what it reports in window.log.
start_test_window() {
  "$test_window" "$@" >"$work/window.log" 2>&1 &
  pids+=($!)
  wait_for "$work/window.log" "window "
  window=$(awk '/^window /{print $2; exit}' "$work/window.log")
  activate
}

reports() {
  local n
  n=$(grep -cx -- '----' "$focus_log" 2>/dev/null) || true
  echo "${n:-0}"
}
# Presses the keys and waits until a menu of Orlo reports the focus on the item named
# (checked, unchecked or neither).
focus_after() {
  local item=$1 before
  shift
  before=$(reports)
  press "$@"
  for _ in $(seq 200); do
    [ "$(reports)" -gt "$before" ] &&
      awk -v n="$before" '/^----$/ { block++; next } block >= n' "$focus_log" |
      grep -qxF -e "focused: menu item | $item" -e "focused: menu item | $item | checked" \
        -e "focused: menu item | $item | unchecked" && return 0
    sleep 0.05
  done
  fail "no focus on '$item' after $*"
}
