#!/usr/bin/env bash
# Orlo end to end on the session's X server: start it with fresh preferences over a window of
# known text, press its shortcuts with xdotool, and read what it logged and what reached the
# window; then ask and explore against a loopback chat-completions server with the key in the
# session's keyring. Usage: end_to_end.sh ORLO TEST_WINDOW DEFAULT_SHORTCUTS_JSON
set -euo pipefail
orlo=$1 test_window=$2 defaults=$3
stand_in="$(dirname "$0")/openai_stand_in.py"
local_stand_in="$(dirname "$0")/local_servers_stand_in.py"
. "$(dirname "$0")/../support.sh" e2e

# Waits until the text appears in the file after its first SKIP lines.
wait_after() {
  local file=$1 text=$2 skip=${3:-0}
  for _ in $(seq 400); do
    tail -n +"$((skip + 1))" "$file" 2>/dev/null | grep -qF -- "$text" && return 0
    sleep 0.05
  done
  fail "no '$text' in $(basename "$file")"
}
lines() { wc -l <"$1"; }
gone() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null || echo X)
  [ "$state" = Z ] || [ "$state" = X ]
}

# The window of known text, active.
start_test_window

# First start: ready, and the stored shortcuts are the defaults in order.
"$orlo" >"$work/orlo1.log" 2>&1 &
first=$!
pids+=("$first")
wait_after "$work/orlo1.log" "Orlo Ready!"
python3 - "$XDG_CONFIG_HOME/orlo/preferences.json" "$defaults" <<'PY' || fail "userShortcuts is not the defaults"
import base64, json, sys
stored = json.load(open(sys.argv[1]))["userShortcuts"]
stored = json.loads(base64.b64decode(stored["base64"]))
defaults = json.load(open(sys.argv[2]))
assert stored == defaults, (stored, defaults)
PY

# A navigation key reaches the window until a scan found something ("L" is keycode 46).
activate
press ctrl+alt+shift+l
wait_after "$work/window.log" "key 46 "
# The window also sees the modifier keys, which Orlo never takes; count the L presses only.
presses() { grep -c '^key 46 ' "$work/window.log" || true; }
seen=$(lines "$work/window.log")
l_presses=$(presses)

mark=$(lines "$work/orlo1.log")
press ctrl+alt+shift+w
wait_after "$work/orlo1.log" "Finished scanning" "$mark"
mark=$(lines "$work/orlo1.log")
press ctrl+alt+shift+l
wait_after "$work/orlo1.log" "Harbour" "$mark"
mark=$(lines "$work/orlo1.log")
press ctrl+alt+shift+k
wait_after "$work/orlo1.log" "Garden" "$mark"
[ "$(presses)" -eq "$l_presses" ] || fail "a navigation key reached the window while navigating"
mark=$(lines "$work/orlo1.log")
press ctrl+alt+shift+Escape
wait_after "$work/orlo1.log" "Exit Orlo navigation." "$mark"
# After the exit the key is the window's again.
press ctrl+alt+shift+l
wait_after "$work/window.log" "key 46 " "$seen"

# A file for the running Orlo goes to it, which keeps running.
printf 'not a picture\n' >"$work/notes.txt"
mark=$(lines "$work/orlo1.log")
(cd "$work" && timeout 10 "$orlo" notes.txt) >"$work/hand-over.log" 2>&1 ||
  fail "orlo FILE did not hand the file to the running Orlo"
wait_after "$work/orlo1.log" "Not an image: $work/notes.txt" "$mark"
gone "$first" && fail "the running Orlo ended when it was handed a file"

# A second Orlo asks the first to quit, which it does cleanly, and owns the shortcuts.
"$orlo" >"$work/orlo2.log" 2>&1 &
second=$!
pids+=("$second")
wait_after "$work/orlo2.log" "Orlo Ready!"
for _ in $(seq 100); do gone "$first" && break; sleep 0.05; done
gone "$first" || fail "the first Orlo still runs"
status=0
wait "$first" || status=$?
[ "$status" -eq 0 ] || fail "the first Orlo ended with status $status instead of quitting"
activate
press ctrl+alt+shift+w
wait_after "$work/orlo2.log" "Finished scanning"

# Ask and Explore: the OpenAI engine pointed at the stand-in, the key in the keyring.
kill "$second"
for _ in $(seq 100); do gone "$second" && break; sleep 0.05; done
python3 "$stand_in" >"$work/server.log" 2>&1 &
openai=$!
pids+=($!)
wait_after "$work/server.log" "port "
port=$(awk '/^port /{print $2; exit}' "$work/server.log")
key="sk-end-to-end-$$"
if ! printf '%s' "$key" | secret-tool store --label="Orlo test key" \
    account com.tarvin.Orlo.OAIApiKey 2>"$work/keyring.log"; then
  echo "no keyring in this session: $(cat "$work/keyring.log")"
  exit 77
fi
python3 - "$XDG_CONFIG_HOME/orlo/preferences.json" "$port" <<'PY'
import json, sys
path, port = sys.argv[1], sys.argv[2]
preferences = json.load(open(path))
preferences.update(engine=0, useLastPrompt=True, prompt="What is this?",
                   openAIEndpoint=f"http://127.0.0.1:{port}/v1/chat/completions")
json.dump(preferences, open(path, "w"))
PY
"$orlo" >"$work/orlo3.log" 2>&1 &
third=$!
pids+=($!)
wait_after "$work/orlo3.log" "Orlo Ready!"
activate
press ctrl+alt+shift+a
wait_after "$work/orlo3.log" "A quiet harbour."
grep -qF "request gpt-4o Bearer $key What is this?" "$work/server.log" ||
  fail "the stand-in did not get the model, the key and the prompt"
mark=$(lines "$work/orlo3.log")
activate
press ctrl+alt+shift+e
wait_after "$work/orlo3.log" "Finished scanning" "$mark"
mark=$(lines "$work/orlo3.log")
press ctrl+alt+shift+l
wait_after "$work/orlo3.log" "Lighthouse" "$mark"
secret-tool clear account com.tarvin.Orlo.OAIApiKey || true
if grep -qF -- "$key" "$work"/orlo*.log; then fail "the key reached Orlo's output"; fi

# The local engines against stand-ins of today's llama.cpp and Ollama servers.
kill "$third" "$openai"
for pid in "$third" "$openai"; do for _ in $(seq 100); do gone "$pid" && break; sleep 0.05; done; done
python3 "$local_stand_in" >"$work/local.log" 2>&1 &
pids+=($!)
wait_after "$work/local.log" "port "
port=$(awk '/^port /{print $2; exit}' "$work/local.log")
engine_with() {  # ENGINE: restarts Orlo on that engine, both local addresses at the stand-in
  python3 - "$XDG_CONFIG_HOME/orlo/preferences.json" "$port" "$1" <<'PY'
import json, sys
path, port, engine = sys.argv[1], sys.argv[2], int(sys.argv[3])
preferences = json.load(open(path))
preferences.update(engine=engine, llamaCppAddress=f"http://127.0.0.1:{port}",
                   ollamaAddress=f"http://127.0.0.1:{port}/")
json.dump(preferences, open(path, "w"))
PY
}
engine_with 2
"$orlo" >"$work/orlo4.log" 2>&1 &
fourth=$!
pids+=($!)
wait_after "$work/orlo4.log" "Orlo Ready!"
activate
press ctrl+alt+shift+a
wait_after "$work/orlo4.log" "A llama.cpp harbour."
grep -qF "chat gemma-3-4b What is this? jpeg" "$work/local.log" ||
  fail "llama.cpp was not asked in the chat form with the model, the prompt and a JPEG"
kill "$fourth"
for _ in $(seq 100); do gone "$fourth" && break; sleep 0.05; done

engine_with 1
"$orlo" >"$work/orlo5.log" 2>&1 &
pids+=($!)
wait_after "$work/orlo5.log" "Orlo Ready!"
activate
press ctrl+alt+shift+a  # the first Ask only fetches the models and picks the one that sees
wait_after "$work/local.log" "show gemma3:4b"
mark=$(lines "$work/orlo5.log")
activate
press ctrl+alt+shift+a
wait_after "$work/orlo5.log" "An Ollama harbour." "$mark"
grep -qF "generate gemma3:4b What is this? jpeg" "$work/local.log" ||
  fail "Ollama was not asked with the vision model, the prompt and a JPEG"
echo "end to end: passed"
