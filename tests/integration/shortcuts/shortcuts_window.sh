#!/usr/bin/env bash
# The shortcuts window in the real Orlo, with the keyboard alone: "Shortcuts..." opens it over
# the active window; Orca finds its title, the table's rows, headers and named buttons; a key
# recorded for "OCR Window" scans at once while the old one reaches the window again; Escape
# cancels a recording; a taken combination is refused; Delete deletes; closing returns the
# focus; after a restart the changes hold (a deleted default comes back at the end).
# Usage: shortcuts_window.sh ORLO TEST_WINDOW FOCUSED_MENU_PY ACCESSIBLE_TABLE_PY DEFAULTS_JSON
set -euo pipefail
orlo=$1 test_window=$2 focused_menu=$3 accessible_table=$4 defaults=$5
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "no pyatspi"; exit 77; }
. "$(dirname "$0")/../support.sh" shortcuts
mkdir -p "$XDG_CONFIG_HOME/orlo"

# The stored entry of the command as "key modifiers keyName", or "missing".
stored_entry() {
  /usr/bin/python3 - "$preferences" "$1" <<'PY'
import base64, json, sys
stored = json.loads(base64.b64decode(json.load(open(sys.argv[1]))["userShortcuts"]["base64"]))
found = [e for e in stored if e["name"] == sys.argv[2]]
print(f'{found[0]["key"]} {found[0]["modifiers"]} {found[0]["keyName"]}' if found else "missing")
PY
}
stored_names() {
  /usr/bin/python3 - "$preferences" <<'PY'
import base64, json, sys
stored = json.loads(base64.b64decode(json.load(open(sys.argv[1]))["userShortcuts"]["base64"]))
print(",".join(e["name"] for e in stored))
PY
}
open_shortcuts() {
  focus_after Settings ctrl+alt+shift+s
  focus_after "Target Window" Right
  focus_after "Shortcuts..." Up
  xdotool key Return
  wait_active "Customize Shortcuts"
}
scans() { grep -c "Finished scanning" "$1" || true; }

# The user's list: the defaults, and a command an older Orlo had.
/usr/bin/python3 - "$defaults" "$preferences" <<'PY'
import base64, json, sys
entries = json.load(open(sys.argv[1]))
entries.append({"name": "Old Command", "key": 15, "modifiers": 6144, "keyName": "⌃⌥R"})
data = base64.b64encode(json.dumps(entries).encode()).decode()
json.dump({"userShortcuts": {"base64": data}}, open(sys.argv[2], "w"))
PY

start_test_window

"$orlo" >"$work/orlo1.log" 2>&1 &
orlo_pid=$!
pids+=("$orlo_pid")
wait_for "$work/orlo1.log" "Orlo Ready!"
/usr/bin/python3 "$focused_menu" Orlo 170 >"$work/focus.log" 2>&1 &
pids+=($!)
wait_for "$work/focus.log" listening
sleep 1

# ---- Read as Orca reads it.
open_shortcuts
/usr/bin/python3 "$accessible_table" Orlo >"$work/table.txt" 2>&1 || fail "no accessible table"
for line in "window | Customize Shortcuts" "rows 21" "columns 2" "header | Name" "header | Hotkey" \
  "table cell: Settings | push button: Settings: ⌃⌥⇧S" \
  "table cell: OCR Window | push button: OCR Window: ⌃⌥⇧W" \
  "table cell: Old Command | push button: Old Command: ⌃⌥R"; do
  grep -qxF -- "$line" "$work/table.txt" || fail "the table read lacks '$line'"
done

# ---- Record Control Alt Shift Q for "OCR Window" (the second row; the first has the focus).
xdotool key Down Return
wait_for "$work/orlo1.log" "Press the new shortcut for OCR Window, or Escape to cancel"
xdotool key ctrl+alt+shift+q
wait_for "$work/orlo1.log" "OCR Window is now ⌃⌥⇧Q"
[ "$(stored_entry "OCR Window")" = "12 6656 ⌃⌥⇧Q" ] || fail "stored: $(stored_entry "OCR Window")"
/usr/bin/python3 "$accessible_table" Orlo >"$work/table2.txt" 2>&1 || fail "no accessible table"
grep -qxF "table cell: OCR Window | push button: OCR Window: ⌃⌥⇧Q" "$work/table2.txt" ||
  fail "the button was not renamed"

# ---- Escape cancels a recording; a combination of another command is refused.
xdotool key Return
wait_for "$work/orlo1.log" "Press the new shortcut for OCR Window" 2
xdotool key Escape
wait_for "$work/orlo1.log" "OCR Window stays ⌃⌥⇧Q"
[ "$(active_name)" = "Customize Shortcuts" ] || fail "Escape while recording left the window"
xdotool key Return
wait_for "$work/orlo1.log" "Press the new shortcut for OCR Window" 3
xdotool key ctrl+alt+shift+e
wait_for "$work/orlo1.log" "⌃⌥⇧E is already used by Explore"
[ "$(stored_entry "OCR Window")" = "12 6656 ⌃⌥⇧Q" ] || fail "changed: $(stored_entry "OCR Window")"

# ---- Delete the old command (the last row) and "Ask" (the sixth).
xdotool key ctrl+End Delete
wait_for "$work/orlo1.log" "Deleted Old Command"
xdotool key ctrl+Home Down Down Down Down Down Delete
wait_for "$work/orlo1.log" "Deleted Ask"
[ "$(stored_entry "Old Command")" = missing ] || fail "Old Command is still stored"
[ "$(stored_entry "Ask")" = missing ] || fail "Ask is still stored"

# ---- Closing returns the focus; the new key scans, the old one reaches the window.
xdotool key Escape
for _ in $(seq 100); do [ "$(xdotool getactivewindow)" = "$window" ] && break; sleep 0.05; done
[ "$(xdotool getactivewindow)" = "$window" ] || fail "the focus did not return to the window"
xdotool key --clearmodifiers ctrl+alt+shift+q
wait_for "$work/orlo1.log" "Finished scanning"
xdotool key --clearmodifiers ctrl+alt+shift+w
wait_for "$work/window.log" "key 25 modifiers 234881024"  # W with Qt's Shift, Control, Alt
sleep 0.5
[ "$(scans "$work/orlo1.log")" = 1 ] || fail "the old combination still scans"

# ---- The window is kept: it opens again on the row it was left at.
open_shortcuts
xdotool key Return
wait_for "$work/orlo1.log" "Press the new shortcut for Explore"
xdotool key Escape
wait_for "$work/orlo1.log" "Explore stays ⌃⌥⇧E"

# ---- Quit and start again: the choices hold, "Ask" is back at the end with its default.
focus_after Settings ctrl+alt+shift+s
focus_after Quit Up
xdotool key Return
for _ in $(seq 100); do kill -0 "$orlo_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$orlo_pid" 2>/dev/null && fail "Orlo still runs after Quit"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
"$orlo" >"$work/orlo2.log" 2>&1 &
pids+=($!)
wait_for "$work/orlo2.log" "Orlo Ready!"
[ "$(stored_entry "OCR Window")" = "12 6656 ⌃⌥⇧Q" ] || fail "after the restart: $(stored_entry "OCR Window")"
[ "$(stored_entry "Old Command")" = missing ] || fail "Old Command came back"
case "$(stored_names)" in
  *,Ask) ;;
  *) fail "Ask is not back at the end: $(stored_names)" ;;
esac
[ "$(stored_entry "Ask")" = "0 6656 ⌃⌥⇧A" ] || fail "Ask came back as $(stored_entry "Ask")"
xdotool key --clearmodifiers ctrl+alt+shift+q
wait_for "$work/orlo2.log" "Finished scanning"
echo "shortcuts window: read over AT-SPI, recorded, cancelled, refused, deleted, kept after a restart"
