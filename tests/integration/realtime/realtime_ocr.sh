#!/usr/bin/env bash
# Real-time OCR in the real Orlo on the session's X server: a window of known text is watched,
# its text is changed through the window's standard input, and the words Orlo speaks are read
# from its log. Switching off stops the speech; a second copy of Orlo makes the first quit
# while it watches, which must end it cleanly.
# Usage: realtime_ocr.sh ORLO TEST_WINDOW
set -euo pipefail
orlo=$1 test_window=$2
. "$(dirname "$0")/../support.sh" realtime

lines() { wc -l <"$1"; }
# Waits until a line of the file after its first SKIP lines is exactly one of the texts.
wait_for_line() {
  local file=$1 text=$2 skip=${3:-0} also=${4:-$2}
  for _ in $(seq 600); do
    tail -n +"$((skip + 1))" "$file" 2>/dev/null | grep -qxF -e "$text" -e "$also" && return 0
    sleep 0.05
  done
  fail "no line '$text' in $(basename "$file")"
}
# Waits until Orlo said the text after line SKIP of its log: through the screen reader, or
# its own voice when none runs.
wait_for_said() { wait_for_line "$work/orlo.log" "Speak: $1" "$2" "Speak with synthesizer: $1"; }
# What Orlo said after line SKIP of its log, one utterance a line.
spoken_since() { tail -n +"$(($1 + 1))" "$work/orlo.log" | grep '^Speak' || true; }
show() { echo "$1" >&3; wait_for_line "$work/window.log" "shown $1"; }
# Enough for three rounds of a half-second pause and a reading.
quiet_rounds() { sleep 3; }

# The window reads its new texts from a pipe held open here.
mkfifo "$work/window.in"
exec 3<>"$work/window.in"
"$test_window" "Harbour Garden" <"$work/window.in" >"$work/window.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do grep -q '^window ' "$work/window.log" && break; sleep 0.05; done
window=$(awk '/^window /{print $2; exit}' "$work/window.log")
activate

"$orlo" >"$work/orlo.log" 2>&1 &
first=$!
pids+=("$first")
wait_for_line "$work/orlo.log" "Speak with synthesizer: Orlo Ready!"

activate
mark=$(lines "$work/orlo.log")
press ctrl+alt+shift+t
wait_for_line "$work/orlo.log" "Speak with synthesizer: RealTime OCR started." "$mark"
wait_for_said "harbour garden" "$mark"

# Only the new word is said.
mark=$(lines "$work/orlo.log")
show "Harbour Garden Forest"
wait_for_said "forest" "$mark"

# Words that vanish say nothing, and coming back against the same base they are not new.
mark=$(lines "$work/orlo.log")
show "Harbour"
quiet_rounds
show "Harbour Garden"
quiet_rounds
[ -z "$(spoken_since "$mark")" ] || fail "spoke for vanished words: $(spoken_since "$mark")"

mark=$(lines "$work/orlo.log")
show "Orchard"
wait_for_said "orchard" "$mark"

# Switched off: the next text is not read.
mark=$(lines "$work/orlo.log")
press ctrl+alt+shift+t
wait_for_line "$work/orlo.log" "Speak with synthesizer: Stopping RealTime OCR." "$mark"
mark=$(lines "$work/orlo.log")
show "Button"
quiet_rounds
[ -z "$(spoken_since "$mark")" ] || fail "spoke after switching off: $(spoken_since "$mark")"

# On again, with an empty base: the text on screen is new.
mark=$(lines "$work/orlo.log")
press ctrl+alt+shift+t
wait_for_said "button" "$mark"

# A second copy makes this one quit while it watches: it must end, and end well.
"$orlo" >"$work/orlo2.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do
  kill -0 "$first" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$first" 2>/dev/null && fail "the first Orlo did not quit while real-time OCR ran"
status=0
wait "$first" || status=$?
[ "$status" -eq 0 ] || fail "the first Orlo ended with status $status"
wait_for_line "$work/orlo2.log" "Speak with synthesizer: Orlo Ready!"
echo "real-time OCR read the changing window and quit cleanly"
