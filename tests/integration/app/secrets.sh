#!/usr/bin/env bash
# The OpenAI key never leaves the keyring and the request: a recognisable key is typed into
# Orlo's key dialog (which stores it in the session's keyring), then every AI command and its
# failures run against a loopback server that quotes the key back in its errors and answers,
# streamed and not, the key dialog is opened again, a picture is handed over with `orlo FILE`,
# and a second Orlo reads the key from the keyring at its start. Afterwards the key is looked
# for in Orlo's standard output and error, the log in the Documents folder, the preferences,
# the clipboard's history and every file under Orlo's home, configuration, data and cache
# folders and the temporary folder: it may be nowhere.
# Usage: secrets.sh ORLO TEST_WINDOW FOCUSED_MENU_PY CLIPBOARD_HISTORY_PY STAND_IN_PY PICTURE
set -euo pipefail
orlo=$1 test_window=$2 focused_menu=$3 clipboard_history=$4 stand_in=$5 picture=$6
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "no pyatspi"; exit 77; }

# A failure shows Orlo's output and the server's records, with the key masked.
show_logs() {
  for log in "$work"/out/* "$work"/private/*.log; do
    [ -e "$log" ] && { echo "---- $log"; tail -n 40 "$log" | sed "s/$key/<KEY>/g"; }
  done
}
on_exit() { secret-tool clear account "$account" 2>/dev/null || true; }
. "$(dirname "$0")/../support.sh" secrets
# Orlo's own folders; "private" holds what only the test may see (the server's records).
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" TMPDIR="$work/tmp"
mkdir -p "$XDG_CONFIG_HOME/orlo" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$TMPDIR" \
  "$work/out" "$work/private"
focus_log="$work/private/focus.log"
behaviour="$work/private/behaviour"
account=com.tarvin.Orlo.OAIApiKey
# Recognisable, and unlike anything else: any copy of it, or of either half, is a leak.
key="sk-orlo-canary-$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')"
halves=("${key:0:22}" "${key:22}")
marker="$work/private/start"
touch "$marker"

settings_item() {  # ITEM...: the Settings submenu walked down to the last item named
  focus_after Settings ctrl+alt+shift+s
  focus_after "Target Window" Right
  for item in "$@"; do focus_after "$item" Down; done
  xdotool key Return
}
requests() { grep -c '^request ' "$work/private/server.log" || true; }
# Sets the server's next behaviour, presses the key and waits for the request and then for
# Orlo's reaction (a text in its output, the COUNTth time).
ask() {
  local how=$1 key_to_press=$2 reaction=$3 count=$4 before
  echo "$how" >"$behaviour"
  before=$(requests)
  activate
  press "$key_to_press"
  for _ in $(seq 400); do [ "$(requests)" -gt "$before" ] && break; sleep 0.05; done
  [ "$(requests)" -gt "$before" ] || fail "no request for $how"
  [ "$reaction" = - ] || wait_for "$out" "$reaction" "$count"
}

"$test_window" >"$work/private/window.log" 2>&1 &
pids+=($!)
wait_for "$work/private/window.log" "window "
window=$(awk '/^window /{print $2; exit}' "$work/private/window.log")
/usr/bin/python3 "$clipboard_history" "$work/out/clipboard-history.txt" 600 \
  >"$work/private/clipboard.log" 2>&1 &
pids+=($!)
wait_for "$work/private/clipboard.log" watching
python3 "$stand_in" "$behaviour" >"$work/private/server.log" 2>&1 &
pids+=($!)
wait_for "$work/private/server.log" "port "
port=$(awk '/^port /{print $2; exit}' "$work/private/server.log")
secret-tool clear account "$account" 2>/dev/null || true

cat >"$preferences" <<EOF
{"engine": 0, "useLastPrompt": true, "prompt": "What is this?", "launchOnBoot": false,
 "openAIEndpoint": "http://127.0.0.1:$port/v1/chat/completions"}
EOF
activate
out="$work/out/orlo1.txt"
"$orlo" >"$out" 2>&1 &
first=$!
pids+=("$first")
wait_for "$out" "Orlo Ready!" 1 60
/usr/bin/python3 "$focused_menu" Orlo 400 >"$work/private/focus.log" 2>&1 &
pids+=($!)
wait_for "$work/private/focus.log" listening
sleep 1

# The copy of the log in the Documents folder, on.
settings_item "Auto Scan" "Detect Objects" "Use Last Prompt" "Reset Position on Scan" \
  "Positional Audio" "Move Mouse" "Launch on Login" Log
sleep 0.5

# No key yet: Ask opens the key dialog; the key typed there is stored and used at once.
echo ok >"$behaviour"
activate
press ctrl+alt+shift+a
wait_active "OpenAI API Key"
xdotool type --delay 5 "$key"
xdotool key Return
wait_for "$out" "API key stored successfully."
wait_for "$out" "A quiet harbour."
[ "$(secret-tool lookup account "$account")" = "$key" ] || fail "the keyring does not hold the key"
grep -q '^request 1 ok with-key' "$work/private/server.log" || fail "the request had no key"

# Every answer and failure, answered whole.
ask quote_401 ctrl+alt+shift+a "HTTP Error: Status code 401" 1
ask quote_500 ctrl+alt+shift+a "HTTP Error: Status code 500" 1
ask quote_in_200 ctrl+alt+shift+a "invalid_api_key" 1
ask quote_broken_json ctrl+alt+shift+a "Error decoding JSON: " 1
ask quote_in_answer ctrl+alt+shift+a "A quiet harbour." 2
ask close ctrl+alt+shift+a "Connection error: " 1
# A request that never ends, overtaken by a newer one.
ask hang ctrl+alt+shift+a - 0
ask ok ctrl+alt+shift+a "A quiet harbour." 3
ask explore ctrl+alt+shift+e "Finished scanning" 1
ask quote_401 ctrl+alt+shift+e "HTTP Error: Status code 401" 2
press ctrl+alt+shift+Escape

# The same, streamed.
settings_item "Auto Scan" "Detect Objects" "Use Last Prompt" "Reset Position on Scan" \
  "Positional Audio" "Move Mouse" "Launch on Login" Log "Speak While Answering"
streaming() {
  /usr/bin/python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1])).get("speakWhileAnswering") is not True)' \
    "$preferences" 2>/dev/null
}
for _ in $(seq 100); do streaming && break; sleep 0.05; done
streaming || fail "Speak While Answering is not on"
ask stream_ok ctrl+alt+shift+a "A streamed harbour." 1
ask stream_quote_text ctrl+alt+shift+a "Done." 1
ask stream_quote_error ctrl+alt+shift+a "The server reported an error: " 1
ask quote_401 ctrl+alt+shift+a "HTTP Error: Status code 401" 3

# A picture handed over: described with the key.
echo quote_in_answer >"$behaviour"
before=$(requests)
timeout 20 "$orlo" "$picture" >"$work/out/hand-over.txt" 2>&1 || fail "orlo FILE failed"
for _ in $(seq 400); do [ "$(requests)" -gt "$before" ] && break; sleep 0.05; done
[ "$(requests)" -gt "$before" ] || fail "no request for the handed-over picture"
wait_for "$out" "A quiet harbour." 3

# The key dialog again, left with Escape: it shows the key, and nothing else follows.
focus_after Settings ctrl+alt+shift+s
focus_after "Target Window" Right
for item in "Auto Scan" "Detect Objects" "Use Last Prompt" "Reset Position on Scan" \
  "Positional Audio" "Move Mouse" "Launch on Login" Log "Speak While Answering" Engine; do
  focus_after "$item" Down
done
focus_after GPT Right
for item in Ollama LlamaCpp "OpenAI API Key..."; do focus_after "$item" Down; done
xdotool key Return
wait_active "OpenAI API Key"
xdotool key Escape
for _ in $(seq 100); do [ "$(active_name)" != "OpenAI API Key" ] && break; sleep 0.05; done
kill "$first"
for _ in $(seq 100); do kill -0 "$first" 2>/dev/null || break; sleep 0.05; done

# The next start removes this run's copy of the log: it is kept for the search.
[ -s "$HOME/Documents/Orlo.txt" ] || fail "no log in the Documents folder"
cp "$HOME/Documents/Orlo.txt" "$work/out/documents-log-of-the-first-run.txt"

# A second Orlo reads the key from the keyring at its start; its answers come whole again.
/usr/bin/python3 - "$preferences" <<'PY'
import json, sys
preferences = json.load(open(sys.argv[1]))
preferences["speakWhileAnswering"] = False
json.dump(preferences, open(sys.argv[1], "w"))
PY
out="$work/out/orlo2.txt"
"$orlo" >"$out" 2>&1 &
pids+=($!)
second=$!
wait_for "$out" "Orlo Ready!" 1 60
ask quote_401 ctrl+alt+shift+a "HTTP Error: Status code 401" 1
ask quote_in_answer ctrl+alt+shift+a "A quiet harbour." 1
kill "$second"
for _ in $(seq 100); do kill -0 "$second" 2>/dev/null || break; sleep 0.05; done

# The search.
[ -s "$work/out/clipboard-history.txt" ] || fail "the clipboard history is empty"
grep -qF "A quiet harbour." "$work/out/clipboard-history.txt" || fail "no answer was copied"
leaks=()
while IFS= read -r -d '' file; do
  for needle in "$key" "${halves[@]}"; do
    if grep -qaF -- "$needle" "$file"; then
      leaks+=("$file")
      break
    fi
  done
done < <(find "$work/out" "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" \
  "$TMPDIR" "${XDG_RUNTIME_DIR:-$work/out}" /tmp -xdev -type f -newer "$marker" \
  -not -path "$work/private/*" -print0 2>/dev/null | sort -zu)
if [ "${#leaks[@]}" -gt 0 ]; then
  for file in "${leaks[@]}"; do
    echo "---- the key is in $file:"
    grep -aF -e "${halves[0]}" -e "${halves[1]}" "$file" | head -n 5 | cut -c1-300
  done
  fail "the key reached ${#leaks[@]} file(s)"
fi
echo "secrets: the key reached no output, log, preference, clipboard entry or file"
