#!/usr/bin/env bash
# Faults the running Orlo must survive with nothing lost, each tried on the real program in a
# desktop session; prints a table of what was tried and what happened, and fails when any
# fault lost data, crashed Orlo or went unreported.
#   kill -9 during saves   Orlo killed at a random moment while it saves settings (menu toggles)
#                          and writes its stored shortcuts (a start without them); afterwards
#                          the preferences must parse and hold the old or the new values
#   full disk, read-only   the configuration folder on a tiny tmpfs, full or mounted read-only,
#                          during a save: said and logged, the old file intact (needs root for a
#                          private mount namespace; skipped otherwise)
#   pictures               a PNG claiming 100,000 by 100,000 pixels and a truncated PNG given
#                          to `orlo scan` and to the running Orlo (`orlo FILE`): refused with a
#                          message, memory bounded, Orlo still answering
#   AI server              an answer of 1 GB and one that never finishes: memory bounded, said,
#                          and a newer request overtakes the silent one
#   services               the window manager, speech-dispatcher and PulseAudio stopped and
#                          started while Orlo runs: it keeps running and uses each again
#   keyring                stopped (it keeps its name on the bus but answers nothing) while a
#                          key is typed: the key serves the ask, the failure to keep it is said;
#                          running again: the key typed again is stored
# Run inside a desktop session (KILLS defaults to 1000):
#   scripts/headless-session.sh bench/faults_survived.sh build/default/src/orlo \
#     build/default/tests/integration/app/orlo_test_window [KILLS]
set -euo pipefail
orlo=${1:?usage: faults_survived.sh ORLO TEST_WINDOW [KILLS]}
test_window=${2:?usage: faults_survived.sh ORLO TEST_WINDOW [KILLS]}
kills=${3:-1000}
here=$(cd "$(dirname "$0")/.." && pwd)
stand_in="$here/tests/integration/app/scripted_ai_stand_in.py"
claiming_png="$here/tests/integration/recognition/claiming_png.py"
sample="$here/resources/sample-screenshot.png"
if [ -z "${DISPLAY:-}" ]; then echo "no X display"; exit 77; fi

work=$(mktemp -d /tmp/orlo-faults.XXXXXX)
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/orlo" "$work/logs"
preferences="$XDG_CONFIG_HOME/orlo/preferences.json"
behaviour="$work/behaviour"
pids=()
keyring_pid=""
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -z "$keyring_pid" ] || kill -CONT "$keyring_pid" 2>/dev/null || true
  # A mount a test left (only inside its own namespace) goes with its processes.
  rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT
results=()
failures=0
record() {  # FAULT TRIES OUTCOME PASSED
  results+=("$(printf '%-34s %7s  %s' "$1" "$2" "$3")")
  [ "$4" = yes ] || failures=$((failures + 1))
}
count_of() {  # FILE TEXT: lines holding the text, 0 while the file is missing
  local n
  n=$(grep -cF -- "$2" "$1" 2>/dev/null) || true
  echo "${n:-0}"
}
wait_for() {  # FILE TEXT [COUNT] [SECONDS]: false when it does not come
  local deadline=$((SECONDS + ${4:-30}))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ "$(count_of "$1" "$2")" -ge "${3:-1}" ] && return 0
    sleep 0.05
  done
  return 1
}
alive() { [ -e "/proc/$1" ] && [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ]; }
stop() { kill "$1" 2>/dev/null || true; for _ in $(seq 100); do alive "$1" || break; sleep 0.05; done; }
peak_kb() { awk '/^VmHWM:/{print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
activate() { xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true; }
press() { xdotool key --clearmodifiers "$@"; }
start_orlo() {  # LOG: starts Orlo, sets $orlo_pid; false when it is not ready in time
  "$orlo" >"$1" 2>&1 &
  orlo_pid=$!
  pids+=("$orlo_pid")
  wait_for "$1" "Orlo Ready!" 1 60
}
toggle_auto_scan() { press ctrl+alt+shift+s; sleep 0.3; press Right Down Return; }

"$test_window" >"$work/window.log" 2>&1 &
pids+=($!)
wait_for "$work/window.log" "window " || { echo "no test window"; exit 1; }
window=$(awk '/^window /{print $2; exit}' "$work/window.log")
activate
python3 "$stand_in" "$behaviour" >"$work/server.log" 2>&1 &
pids+=($!)
wait_for "$work/server.log" "port " || { echo "no stand-in server"; exit 1; }
port=$(awk '/^port /{print $2; exit}' "$work/server.log")

# ---- kill -9 during saves. A prompt of 2 MB makes each save take long enough for many kills
# to land inside a write.
python3 - "$preferences" "$port" <<'PY'
import json, sys
json.dump({"engine": 0, "prompt": "p" * (2 << 20), "useLastPrompt": True, "launchOnBoot": False,
           "openAIEndpoint": f"http://127.0.0.1:{sys.argv[2]}/v1/chat/completions"},
          open(sys.argv[1], "w"))
PY
check_preferences() {  # MODE: "check" or "drop-shortcuts"
  python3 - "$preferences" "$1" <<'PY'
import base64, json, sys
path, mode = sys.argv[1], sys.argv[2]
try:
    preferences = json.load(open(path))
except Exception as error:
    print("unparsable:", error)
    sys.exit(1)
problems = []
if preferences.get("prompt") != "p" * (2 << 20):
    problems.append("the prompt changed")
if not isinstance(preferences.get("autoScan", False), bool):
    problems.append("autoScan is no longer true or false")
if "userShortcuts" in preferences:
    shortcuts = json.loads(base64.b64decode(preferences["userShortcuts"]["base64"]))
    if len(shortcuts) != 20 or not all("name" in s for s in shortcuts):
        problems.append("the stored shortcuts are incomplete")
if problems:
    print("; ".join(problems))
    sys.exit(1)
if mode == "drop-shortcuts":  # the next start writes them again
    preferences.pop("userShortcuts", None)
    json.dump(preferences, open(path, "w"))
PY
}
lost=0 not_ready=0 leftovers=0 started=$SECONDS
for ((i = 1; i <= kills; i++)); do
  if ! start_orlo "$work/logs/kill.log"; then not_ready=$((not_ready + 1)); fi
  ( for _ in 1 2 3 4; do toggle_auto_scan; sleep 0.1; done ) >/dev/null 2>&1 &
  toggler=$!
  sleep "$(python3 -c 'import random; print(random.uniform(0, 1.6))')"
  kill -9 "$orlo_pid" 2>/dev/null || true
  wait "$toggler" 2>/dev/null || true
  for _ in $(seq 100); do alive "$orlo_pid" || break; sleep 0.02; done
  press Escape Escape >/dev/null 2>&1 || true
  if ! why=$(check_preferences "$([ $((i % 2)) -eq 0 ] && echo drop-shortcuts || echo check)"); then
    lost=$((lost + 1))
    echo "kill $i: $why" >&2
    cp "$preferences" "$work/preferences-lost-$i.json" 2>/dev/null || true
    python3 - "$preferences" "$port" <<'PY'
import json, sys
json.dump({"engine": 0, "prompt": "p" * (2 << 20), "useLastPrompt": True, "launchOnBoot": False,
           "openAIEndpoint": f"http://127.0.0.1:{sys.argv[2]}/v1/chat/completions"},
          open(sys.argv[1], "w"))
PY
  fi
done
leftovers=$(find "$XDG_CONFIG_HOME/orlo" -type f ! -name preferences.json | wc -l)
record "kill -9 during saves" "$kills" \
  "$lost unreadable or changed, $leftovers stray files, $not_ready slow starts, $((SECONDS - started)) s" \
  "$([ "$lost" -eq 0 ] && echo yes || echo no)"
rm -f "$XDG_CONFIG_HOME"/orlo/*.tmp "$XDG_CONFIG_HOME"/orlo/preferences.json.* 2>/dev/null || true

# ---- Full disk and read-only folder, in a private mount namespace.
folder_fault() {  # NAME REASON SETUP: SETUP runs in the namespace once the tmpfs holds the file
  local name=$1 reason=$2 setup=$3 log="$work/logs/$1.log" expected
  if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
    record "$name" 0 "skipped: no private mount namespace (needs root)" yes
    return
  fi
  cp "$preferences" "$work/before.json"
  unshare -m --propagation private bash -c '
    set -e
    mount -t tmpfs -o size=8m tmpfs "$1"
    cp "$2" "$1/preferences.json"
    eval "$3"
    exec "$4"' fault "$XDG_CONFIG_HOME/orlo" "$work/before.json" "$setup" "$orlo" \
    >"$log" 2>&1 &
  orlo_pid=$!
  pids+=("$orlo_pid")
  if ! wait_for "$log" "Orlo Ready!" 1 60; then
    record "$name" 1 "Orlo did not start: $(tail -n 1 "$log")" no
    return
  fi
  activate
  toggle_auto_scan
  expected="Preferences could not be saved to $preferences: $reason."
  local said=no intact=no
  wait_for "$log" "$expected" 1 15 && said=yes
  # The file as Orlo's namespace sees it.
  cmp -s "/proc/$orlo_pid/root$preferences" "$work/before.json" && intact=yes
  alive "$orlo_pid" || said="$said (Orlo ended)"
  stop "$orlo_pid"
  record "$name" 1 "said and logged: $said, old file intact: $intact" \
    "$([ "$said" = yes ] && [ "$intact" = yes ] && echo yes || echo no)"
}
folder_fault "full disk during a save" "the disk is full" \
  'dd if=/dev/zero of="$1/filler" bs=4k 2>/dev/null || true'
folder_fault "read-only folder during a save" "the folder is read-only" \
  'mount -o remount,ro "$1"'

# ---- Pictures.
python3 "$claiming_png" "$work/huge.png" 100000 100000
head -c "$(($(stat -c %s "$sample") / 2))" "$sample" >"$work/truncated.png"
start_orlo "$work/logs/pictures.log" || { echo "Orlo did not start"; exit 1; }
for picture in huge truncated; do
  file="$work/$picture.png"
  status=0
  /usr/bin/time -f "%M" -o "$work/scan-peak" "$orlo" scan "$file" >/dev/null 2>"$work/scan-err" ||
    status=$?
  # Orlo's own line is the last; Leptonica may have written its own before it.
  message=$(grep -v '^Command exited' "$work/scan-err" | tail -n 1)
  peak=$(tail -n 1 "$work/scan-peak")
  record "$picture PNG to orlo scan" 1 "exit $status, $((peak / 1024)) MB peak: $message" \
    "$([ "$status" -ne 0 ] && [ -n "$message" ] && [ "$peak" -lt 204800 ] && echo yes || echo no)"
  before=$(peak_kb "$orlo_pid")
  marks=$(wc -l <"$work/logs/pictures.log")
  timeout 20 "$orlo" "$file" >/dev/null 2>&1 || true
  wait_for "$work/logs/pictures.log" "($file)" 1 20 || wait_for "$work/logs/pictures.log" "$file" 1 5 || true
  said=$(tail -n +"$((marks + 1))" "$work/logs/pictures.log" | grep -F -- "$file" | head -n 1)
  activate
  scans=$(count_of "$work/logs/pictures.log" "Finished scanning")
  press ctrl+alt+shift+w
  answering=no
  wait_for "$work/logs/pictures.log" "Finished scanning" "$((scans + 1))" 30 && answering=yes
  press ctrl+alt+shift+Escape
  growth=$((($(peak_kb "$orlo_pid") - before) / 1024))
  record "$picture PNG to the running Orlo" 1 \
    "said: ${said:-nothing}; peak grew $growth MB; answers keys: $answering" \
    "$([ -n "$said" ] && [ "$answering" = yes ] && [ "$growth" -lt 200 ] && echo yes || echo no)"
done

# ---- AI server: 1 GB, and an answer that never finishes overtaken by a newer request.
python3 - "$preferences" "$port" <<'PY'
import json, sys
preferences = json.load(open(sys.argv[1]))
preferences.update(prompt="What is this?", speakWhileAnswering=False)
json.dump(preferences, open(sys.argv[1], "w"))
PY
printf '%s' "sk-faults-$$-key" | secret-tool store --label="Orlo test key" \
  account com.tarvin.Orlo.OAIApiKey 2>/dev/null || true
stop "$orlo_pid"
for streamed in False True; do
  python3 - "$preferences" "$streamed" <<'PY'
import json, sys
preferences = json.load(open(sys.argv[1]))
preferences["speakWhileAnswering"] = sys.argv[2] == "True"
json.dump(preferences, open(sys.argv[1], "w"))
PY
  log="$work/logs/ai-$streamed.log"
  start_orlo "$log" || { echo "Orlo did not start"; exit 1; }
  form=$([ "$streamed" = True ] && echo "streamed" || echo "whole")
  echo huge >"$behaviour"
  before=$(peak_kb "$orlo_pid")
  marks=$(wc -l <"$log")
  activate
  press ctrl+alt+shift+a
  said=""
  for _ in $(seq 1200); do
    said=$(tail -n +"$((marks + 1))" "$log" | grep -v "Please wait" | grep "Speak" | head -n 1 || true)
    [ -n "$said" ] && break
    sleep 0.1
  done
  growth=$((($(peak_kb "$orlo_pid") - before) / 1024))
  record "1 GB answer ($form)" 1 "peak grew $growth MB; said: ${said:-nothing}" \
    "$([ -n "$said" ] && [ "$growth" -lt 100 ] && alive "$orlo_pid" && echo yes || echo no)"
  echo hang >"$behaviour"
  requests=$(grep -c '^request ' "$work/server.log")
  activate
  press ctrl+alt+shift+a
  for _ in $(seq 200); do [ "$(grep -c '^request ' "$work/server.log")" -gt "$requests" ] && break; sleep 0.05; done
  sleep 2
  if [ "$streamed" = True ]; then
    echo stream_ok >"$behaviour"
    answer="A streamed harbour."
  else
    echo ok >"$behaviour"
    answer="A quiet harbour."
  fi
  answers=$(count_of "$log" "$answer")
  activate
  press ctrl+alt+shift+a
  overtaken=no
  wait_for "$log" "$answer" "$((answers + 1))" 30 && overtaken=yes
  record "answer that never ends ($form)" 1 \
    "a newer ask answered: $overtaken (the $([ "$streamed" = True ] && echo 180 || echo 600) s time-out itself is not waited for here)" \
    "$([ "$overtaken" = yes ] && echo yes || echo no)"
  stop "$orlo_pid"
done
secret-tool clear account com.tarvin.Orlo.OAIApiKey 2>/dev/null || true

# ---- Services stopped and started while Orlo runs.
log="$work/logs/services.log"
start_orlo "$log" || { echo "Orlo did not start"; exit 1; }
scan_works() {  # true when a window scan finishes within SECONDS
  local scans
  scans=$(count_of "$log" "Finished scanning")
  activate
  press ctrl+alt+shift+w
  local ok=0
  wait_for "$log" "Finished scanning" "$((scans + 1))" "${1:-20}" || ok=1
  press ctrl+alt+shift+Escape
  return $ok
}
# The window manager: the session's keeper paused, openbox ended, a scan, then openbox back.
# Processes of this session only: other sessions run on the same machine.
ours() { tr '\0' '\n' <"/proc/$1/environ" 2>/dev/null | grep -qxF -- "$2"; }
openbox_pid="" keeper=""
for pid in $(pgrep -x openbox || true); do ours "$pid" "DISPLAY=$DISPLAY" && openbox_pid=$pid; done
[ -n "$openbox_pid" ] && keeper=$(awk '{print $4}' "/proc/$openbox_pid/stat")
if [ -n "$openbox_pid" ] && [ -n "$keeper" ]; then
  kill -STOP "$keeper"
  kill "$openbox_pid"
  sleep 1
  marks=$(wc -l <"$log")
  press ctrl+alt+shift+w
  sleep 3
  without=$(tail -n +"$((marks + 1))" "$log" | grep "Speak" | tail -n 1 | cut -c1-120)
  press ctrl+alt+shift+Escape
  kill -CONT "$keeper"
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
  sleep 1
  back=no
  scan_works 30 && back=yes
  record "window manager stopped, started" 1 \
    "without it: ${without:-nothing said}; scans again once back: $back; running: $(alive "$orlo_pid" && echo yes || echo no)" \
    "$([ "$back" = yes ] && alive "$orlo_pid" && echo yes || echo no)"
else
  record "window manager stopped, started" 0 "skipped: no openbox of this session found" yes
fi
# speech-dispatcher: ended (it is started on demand by the first text), Orlo speaks, the
# daemon comes back on demand.
spd_pids=$(pgrep -x speech-dispatch || true)
if [ -n "$spd_pids" ]; then
  marks=$(wc -l <"$log")
  for pid in $spd_pids; do
    # Only the daemon of this session: its runtime folder is ours.
    if ours "$pid" "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR"; then kill "$pid" 2>/dev/null || true; fi
  done
  sleep 1
  scan_works 20 || true
  sleep 1
  scan_works 20 || true
  errors=$(tail -n +"$((marks + 1))" "$log" | grep -ci "error\|could not\|failed" || true)
  again=0
  for pid in $(pgrep -x speech-dispatch || true); do
    ours "$pid" "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" && again=$((again + 1))
  done
  record "speech-dispatcher stopped, started" 1 \
    "$errors error lines logged; daemons afterwards: $again; running: $(alive "$orlo_pid" && echo yes || echo no)" \
    "$(alive "$orlo_pid" && echo yes || echo no)"
else
  record "speech-dispatcher stopped, started" 0 "skipped: no speech-dispatcher of this session" yes
fi
# PulseAudio: ended and started again with the session's arguments while Orlo plays tones
# (positional audio follows the scan result as it is read).
pulse_pid=""
for pid in $(pgrep -x pulseaudio || true); do
  ours "$pid" "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" && pulse_pid=$pid
done
if [ -n "$pulse_pid" ]; then
  mapfile -d "" -t pulse_args <"/proc/$pulse_pid/cmdline"
  kill "$pulse_pid"
  for _ in $(seq 100); do alive "$pulse_pid" || break; sleep 0.05; done
  without=no
  scan_works 20 && without=yes
  "${pulse_args[@]}" >"$work/logs/pulseaudio.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  pactl set-default-sink ci_null >/dev/null 2>&1 || true
  back=no
  scan_works 20 && back=yes
  record "PulseAudio stopped, started" 1 \
    "scans without it: $without; with it back: $back; running: $(alive "$orlo_pid" && echo yes || echo no)" \
    "$([ "$without" = yes ] && [ "$back" = yes ] && alive "$orlo_pid" && echo yes || echo no)"
else
  record "PulseAudio stopped, started" 0 "skipped: no PulseAudio of this session" yes
fi
# The keyring of this session: stopped while the key Orlo asks for is typed, then going again.
active_is() {  # NAME: true once the active window has that name, within 10 s
  for _ in $(seq 200); do
    [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = "$1" ] && return 0
    sleep 0.05
  done
  return 1
}
type_key() { xdotool key ctrl+a BackSpace && xdotool type --delay 10 "$1" && press Return; }
for pid in $(pgrep -x gnome-keyring-d || true); do
  ours "$pid" "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" && keyring_pid=$pid
done
if [ -n "$keyring_pid" ]; then
  key="sk-faults-keyring-$$"
  # Orlo speaks while answering here: the preferences are as the AI part left them.
  echo stream_ok >"$behaviour"
  answers=$(count_of "$log" "A streamed harbour.")
  kill -STOP "$keyring_pid"
  activate
  press ctrl+alt+shift+a  # no key yet: Orlo asks for one
  dialog=no answered=no said=no
  active_is "OpenAI API Key" && dialog=yes && type_key "$key"
  wait_for "$log" "A streamed harbour." "$((answers + 1))" 30 && answered=yes
  wait_for "$log" "The keyring did not keep the API key" 1 30 && said=yes
  kill -CONT "$keyring_pid"
  # Going again: the key typed once more, from the menu, is stored.
  stored=no
  press ctrl+alt+shift+s
  sleep 0.5
  press Right
  sleep 0.3
  for _ in $(seq 10); do press Down; done  # Settings > Engine
  press Right
  sleep 0.3
  press Down Down Down Return  # Engine > OpenAI API Key...
  if active_is "OpenAI API Key"; then
    type_key "$key"
    wait_for "$log" "API key stored successfully." 1 20 &&
      [ "$(secret-tool lookup account com.tarvin.Orlo.OAIApiKey 2>/dev/null)" = "$key" ] &&
      stored=yes
  fi
  record "keyring stopped, started" 1 \
    "key dialog: $dialog; ask answered: $answered; failure said: $said; stored once back: $stored" \
    "$([ "$answered" = yes ] && [ "$said" = yes ] && [ "$stored" = yes ] && alive "$orlo_pid" && echo yes || echo no)"
  secret-tool clear account com.tarvin.Orlo.OAIApiKey 2>/dev/null || true
else
  record "keyring stopped, started" 0 "skipped: no keyring of this session" yes
fi
stop "$orlo_pid"

printf '\n%-34s %7s  %s\n' "fault" "tries" "what happened"
printf '%s\n' "${results[@]}"
[ "$failures" -eq 0 ] || { echo "FAILED: $failures fault(s) not survived"; exit 1; }
echo "faults survived: all"
