#!/usr/bin/env bash
# The status menu's commands in the real Orlo, from the keyboard: the first start puts a valid
# autostart entry in place; "Auto Scan" turned on makes a click on the scanned window scan it
# again while the click still reaches the window; "Save OCR Result..." and "Save Latest
# Image" write through the file dialog; "About..." and "Sound Output..." show dialogs whose
# title Orca reads first; "Launch on Login" turned off removes the entry, and the choices
# hold after a restart.
# Usage: menu_commands.sh ORLO TEST_WINDOW FOCUSED_MENU_PY ACCESSIBLE_TREE_PY
set -euo pipefail
orlo=$1 test_window=$2 focused_menu=$3 accessible_tree=$4
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "no pyatspi"; exit 77; }
command -v desktop-file-validate >/dev/null || { echo "FAILED: no desktop-file-validate"; exit 1; }
. "$(dirname "$0")/../support.sh" menu-commands
entry="$XDG_CONFIG_HOME/autostart/orlo.desktop"

stored() {
  /usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1])).get(sys.argv[2]))' \
    "$preferences" "$1" 2>/dev/null || echo missing
}
wait_stored() {
  for _ in $(seq 100); do [ "$(stored "$1")" = "$2" ] && return 0; sleep 0.05; done
  fail "$1 is $(stored "$1"), not $2"
}
back_in_window() {
  for _ in $(seq 100); do [ "$(xdotool getactivewindow)" = "$window" ] && return 0; sleep 0.05; done
  fail "the focus did not return to the window ($1)"
}

start_test_window

# ---- First start: the autostart entry, valid, starting this orlo, and the setting on.
"$orlo" >"$work/orlo1.log" 2>&1 &
orlo_pid=$!
pids+=("$orlo_pid")
wait_for "$work/orlo1.log" "Orlo Ready!" 1 60
[ -f "$entry" ] || fail "no autostart entry after the first start"
desktop-file-validate "$entry" >"$work/validate.log" 2>&1 || fail "desktop-file-validate"
grep -qxF "Exec=\"$orlo\"" "$entry" || fail "the entry does not start $orlo: $(grep Exec "$entry")"
[ "$(stored launchOnBoot)" = True ] || fail "launchOnBoot is $(stored launchOnBoot) after the first start"

/usr/bin/python3 "$focused_menu" Orlo 200 >"$work/focus.log" 2>&1 &
pids+=($!)
wait_for "$work/focus.log" listening
sleep 1

# ---- Auto Scan on, from the keyboard.
focus_after Settings ctrl+alt+shift+s
focus_after "Target Window" Right
focus_after "Auto Scan" Down
xdotool key Return
wait_stored autoScan True
back_in_window "Auto Scan"

# A scan, then a click on the window: scanned again, and the window got the click.
xdotool key --clearmodifiers ctrl+alt+shift+w
wait_for "$work/orlo1.log" "Finished scanning"
xdotool mousemove --window "$window" 20 20 click 1
wait_for "$work/orlo1.log" "Left mouse click detected."
wait_for "$work/orlo1.log" "Finished scanning" 2
wait_for "$work/window.log" "click 1"

# ---- Save OCR Result...: the two lines of the window, typed into the file dialog.
focus_after Settings ctrl+alt+shift+s
focus_after "Save Latest Image" Down
focus_after "Save OCR Result..." Down
xdotool key Return
wait_active "Save As"
xdotool key ctrl+a BackSpace
xdotool type --delay 10 "$work/result.txt"
xdotool key Return
for _ in $(seq 100); do [ -s "$work/result.txt" ] && break; sleep 0.05; done
[ "$(cat "$work/result.txt")" = "$(printf 'Harbour\nGarden')" ] || fail "result.txt holds: $(cat "$work/result.txt")"
back_in_window "Save OCR Result..."

# ---- Save Latest Image: the default name offered, a PNG written.
focus_after Settings ctrl+alt+shift+s
focus_after "Save Latest Image" Down
xdotool key Return
wait_active "Save Your File"
xdotool key ctrl+a BackSpace
xdotool type --delay 10 "$work/shot"
xdotool key Return
for _ in $(seq 100); do [ -s "$work/shot.png" ] && break; sleep 0.05; done
/usr/bin/python3 - "$work/shot.png" <<'PY' || fail "shot.png is no picture of the window"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", data[:8]
width, height = struct.unpack(">II", data[16:24])
assert width >= 600 and height >= 300, (width, height)
PY
ls "$work" | grep -v '^shot.png$' | grep -q '^shot' && fail "a partial file was left beside shot.png"
back_in_window "Save Latest Image"

# ---- About...: the title first, then the version and its button.
focus_after Settings ctrl+alt+shift+s
focus_after Quit Up
focus_after "Dismiss Menu" Up
focus_after Updates Up
focus_after "About..." Right
xdotool key Return
wait_active "About Orlo"
/usr/bin/python3 "$accessible_tree" Orlo >"$work/about.txt" 2>&1 || fail "no accessible tree"
grep -qxF "dialog | About Orlo" "$work/about.txt" || fail "no About dialog"
grep -qE "^label \| v[0-9]+\.[0-9]+\.[0-9]+$" "$work/about.txt" || fail "no version"
grep -qxF "push button | OK" "$work/about.txt" || fail "no OK button"
xdotool key Escape
back_in_window "About..."

# ---- Sound Output...: one button per device of the tone player.
focus_after Settings ctrl+alt+shift+s
focus_after "Target Window" Right
for item in "Auto Scan" "Detect Objects" "Use Last Prompt" "Reset Position on Scan" \
  "Positional Audio" "Move Mouse" "Launch on Login" Log "Speak While Answering" Engine \
  "Sound Output..."; do
  focus_after "$item" Down
done
xdotool key Return
wait_active "Sound Output"
/usr/bin/python3 "$accessible_tree" Orlo >"$work/sound.txt" 2>&1 || fail "no accessible tree"
grep -qxF "label | Choose an Output for positional audio feedback." "$work/sound.txt" ||
  fail "no sound output text"
grep -q "^push button | " "$work/sound.txt" || fail "no device to choose"
xdotool key Return
back_in_window "Sound Output..."

# ---- Launch on Login off: the entry goes.
focus_after Settings ctrl+alt+shift+s
focus_after "Target Window" Right
for item in "Auto Scan" "Detect Objects" "Use Last Prompt" "Reset Position on Scan" \
  "Positional Audio" "Move Mouse" "Launch on Login"; do
  focus_after "$item" Down
done
xdotool key Return
wait_stored launchOnBoot False
[ ! -e "$entry" ] || fail "the autostart entry is still there"

# ---- Quit, start again: Auto Scan still works, Launch on Login stays off.
focus_after Settings ctrl+alt+shift+s
focus_after Quit Up
xdotool key Return
for _ in $(seq 100); do kill -0 "$orlo_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$orlo_pid" 2>/dev/null && fail "Orlo still runs after Quit"
activate
"$orlo" >"$work/orlo2.log" 2>&1 &
pids+=($!)
wait_for "$work/orlo2.log" "Orlo Ready!" 1 60
[ ! -e "$entry" ] || fail "the autostart entry came back at the next start"
activate
xdotool key --clearmodifiers ctrl+alt+shift+w
wait_for "$work/orlo2.log" "Finished scanning"
clicks=$(grep -c '^click 1' "$work/window.log")
xdotool mousemove --window "$window" 20 20 click 1
wait_for "$work/orlo2.log" "Finished scanning" 2
wait_for "$work/window.log" "click 1" "$((clicks + 1))"
echo "menu commands: autostart, Auto Scan, saving, About, Sound Output and Launch on Login work"
