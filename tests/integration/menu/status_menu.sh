#!/usr/bin/env bash
# The "Settings" key pops the status menu up over the active window: Orca learns of it from
# the focus of its first item and finds every item with its check mark; the keyboard toggles
# "Positional Audio" into the preferences file; Escape leaves the focus where it was; "Quit"
# ends Orlo. The test session has no tray, so Orlo also says how to reach the menu.
# Usage: status_menu.sh ORLO TEST_WINDOW FOCUSED_MENU_PY
set -euo pipefail
orlo=$1 test_window=$2 focused_menu=$3
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "no pyatspi"; exit 77; }
. "$(dirname "$0")/../support.sh" menu

# Presses the keys and leaves in the file what the screen reader is told next: the report
# of the next focus in one of Orlo's menus.
menu_after() {
  local file=$1 before
  shift
  before=$(reports)
  press "$@"
  for _ in $(seq 200); do [ "$(reports)" -gt "$before" ] && break; sleep 0.05; done
  [ "$(reports)" -gt "$before" ] || fail "no menu focus after $*"
  awk -v n="$((before + 1))" '/^----$/ { block++; next } block == n - 1 && !/^listening$/' \
    "$work/focus.log" >"$work/$file"
}
stored() {
  /usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1])).get(sys.argv[2]))' \
    "$preferences" "$1" 2>/dev/null || echo missing
}

start_test_window

"$orlo" >"$work/orlo.log" 2>&1 &
orlo_pid=$!
pids+=("$orlo_pid")
wait_for "$work/orlo.log" "Orlo Ready!"
wait_for "$work/orlo.log" \
  "No tray icon on this desktop. Press Control Alt Shift S for the Orlo menu."

# One listener for the whole test: the accessibility bridge learns of a new listener only
# after a while, and events before that reach nobody.
/usr/bin/python3 "$focused_menu" Orlo 100 >"$work/focus.log" 2>&1 &
pids+=($!)
wait_for "$work/focus.log" listening
sleep 1

menu_after opened.txt ctrl+alt+shift+s
diff -u - "$work/opened.txt" <<'TREE' || fail "the menu Orca is told of"
focused: menu item | Settings
popup menu | Orlo
  menu item | Settings
    popup menu | Settings
      menu item | Target Window
      menu item | Auto Scan
      menu item | Detect Objects
      menu item | Use Last Prompt
      menu item | Reset Position on Scan
      menu item | Positional Audio
      menu item | Move Mouse | checked
      menu item | Launch on Login | checked
      menu item | Log
      menu item | Speak While Answering
      menu item | Engine
        popup menu | Engine
          menu item | GPT | checked
          menu item | Ollama
          menu item | LlamaCpp
          menu item | OpenAI API Key...
          menu item | Set System Prompt...
          menu item | OpenAI Endpoint...
          menu item | OpenAI Model...
          menu item | Ollama Address...
          menu item | LlamaCpp Address...
      menu item | Sound Output...
      menu item | Choose Camera...
      menu item | Shortcuts...
  menu item | Updates
    popup menu | Updates
      menu item | About...
      menu item | Check for Updates
      menu item | Automatically Chek for Updates
      menu item | Automatically Install  Updates
      menu item | Download  Pre-release
  menu item | Quit
TREE

menu_after submenu.txt Right
grep -qxF "focused: menu item | Target Window" "$work/submenu.txt" || fail "Right enters Settings"
[ "$(stored positionalAudio)" != True ] || fail "positionalAudio on before the toggle"
xdotool key Down Down Down Down Down Return
for _ in $(seq 100); do [ "$(stored positionalAudio)" = True ] && break; sleep 0.05; done
[ "$(stored positionalAudio)" = True ] || fail "Return on Positional Audio stored $(stored positionalAudio)"
[ "$(xdotool getactivewindow)" = "$window" ] || fail "the window is not active after the toggle"

menu_after reopened.txt ctrl+alt+shift+s
grep -qxF "      menu item | Positional Audio | checked" "$work/reopened.txt" ||
  fail "the menu built again does not show Positional Audio checked"
xdotool key Escape
for _ in $(seq 100); do [ "$(xdotool getactivewindow)" = "$window" ] && break; sleep 0.05; done
[ "$(xdotool getactivewindow)" = "$window" ] || fail "the focus did not return after Escape"
# A key after Escape is Orlo's again: the menu let go of the keyboard and the command gate.
# Up from the first item reaches the last, "Quit".
menu_after again.txt ctrl+alt+shift+s
menu_after quit.txt Up
grep -qxF "focused: menu item | Quit" "$work/quit.txt" || fail "Up does not reach Quit"
xdotool key Return
for _ in $(seq 100); do kill -0 "$orlo_pid" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$orlo_pid" 2>/dev/null; then fail "Orlo still runs after Quit"; fi
echo "status menu: read over AT-SPI, toggled from the keyboard, focus returned, quit"
