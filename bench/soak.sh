#!/usr/bin/env bash
# Soak of one running Orlo: SCANS window scans, ASKS asks against a loopback server (a third
# overtaken by a newer ask while the server holds the answer back, a third failing, a third
# answered) and KEYS navigation keys. Resident memory, open file descriptors and threads are
# sampled every 100 operations; prints the samples, then the growth after the first 100
# operations (goal: under 5 MB), the range of descriptors and threads, and whether every
# operation was answered and Orlo lived to the end.
# Run inside a desktop session:
#   scripts/headless-session.sh bench/soak.sh build/default/src/orlo \
#     build/default/tests/integration/app/orlo_test_window [SCANS ASKS KEYS]
set -euo pipefail
orlo=${1:?usage: soak.sh ORLO TEST_WINDOW [SCANS ASKS KEYS]}
test_window=${2:?usage: soak.sh ORLO TEST_WINDOW [SCANS ASKS KEYS]}
scans=${3:-1000} asks=${4:-1000} keys=${5:-10000}
here=$(cd "$(dirname "$0")/.." && pwd)
stand_in="$here/tests/integration/app/scripted_ai_stand_in.py"
if [ -z "${DISPLAY:-}" ]; then echo "no X display"; exit 77; fi

work=$(mktemp -d /tmp/orlo-soak.XXXXXX)
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/orlo"
behaviour="$work/behaviour"
log="$work/orlo.log"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  secret-tool clear account com.tarvin.Orlo.OAIApiKey 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
count_of() {  # FILE TEXT: lines holding the text, 0 while the file is missing
  local n
  n=$(grep -cF -- "$2" "$1" 2>/dev/null) || true
  echo "${n:-0}"
}
wait_for() {  # FILE TEXT COUNT [SECONDS]
  local deadline=$((SECONDS + ${4:-30}))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ "$(count_of "$1" "$2")" -ge "$3" ] && return 0
    sleep 0.02
  done
  return 1
}
activate() { xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true; }
press() { xdotool key --clearmodifiers "$@"; }
alive() { [ -e "/proc/$orlo_pid" ] && [ "$(awk '{print $3}' "/proc/$orlo_pid/stat")" != Z ]; }
samples="$work/samples"
operations=0 missed=0
sample() {  # PHASE
  alive || { echo "Orlo ended during $1 after $operations operations"; exit 1; }
  local rss fds threads
  rss=$(awk '/^VmRSS:/{print $2}' "/proc/$orlo_pid/status")
  threads=$(awk '/^Threads:/{print $2}' "/proc/$orlo_pid/status")
  fds=$(find "/proc/$orlo_pid/fd" -mindepth 1 -maxdepth 1 | wc -l)
  echo "$1 $operations $rss $fds $threads" >>"$samples"
  printf '%-10s %8d %10.1f %6d %8d\n' "$1" "$operations" "$(echo "$rss / 1024" | bc -l)" "$fds" "$threads"
}
step() {  # PHASE: one more operation; a sample every 100
  operations=$((operations + 1))
  [ $((operations % 100)) -eq 0 ] && sample "$1"
  return 0
}

"$test_window" >"$work/window.log" 2>&1 &
pids+=($!)
wait_for "$work/window.log" "window " 1 || { echo "no test window"; exit 1; }
window=$(awk '/^window /{print $2; exit}' "$work/window.log")
python3 "$stand_in" "$behaviour" >"$work/server.log" 2>&1 &
pids+=($!)
wait_for "$work/server.log" "port " 1 || { echo "no stand-in server"; exit 1; }
port=$(awk '/^port /{print $2; exit}' "$work/server.log")
printf '%s' "sk-soak-$$-0123456789" | secret-tool store --label="Orlo soak key" \
  account com.tarvin.Orlo.OAIApiKey
cat >"$XDG_CONFIG_HOME/orlo/preferences.json" <<EOF
{"engine": 0, "useLastPrompt": true, "prompt": "What is this?", "launchOnBoot": false,
 "openAIEndpoint": "http://127.0.0.1:$port/v1/chat/completions"}
EOF
activate
"$orlo" >"$log" 2>&1 &
orlo_pid=$!
pids+=("$orlo_pid")
wait_for "$log" "Orlo Ready!" 1 60 || { echo "Orlo did not start"; exit 1; }
started=$SECONDS
printf '%-10s %8s %10s %6s %8s\n' phase ops "RSS MB" fds threads
sample start

# Window scans; each leaves navigation, as a user who has read the result does.
for ((i = 0; i < scans; i++)); do
  done_before=$(count_of "$log" "Finished scanning")
  activate
  press ctrl+alt+shift+w
  wait_for "$log" "Finished scanning" "$((done_before + 1))" 30 || missed=$((missed + 1))
  press ctrl+alt+shift+Escape
  step scans
done

# Asks: answered, failing, and overtaken (the server holds that answer back; the next ask
# starts while it waits).
answered=0 failed=0 overtaken=0
for ((i = 0; i < asks; i++)); do
  requests=$(grep -c '^request ' "$work/server.log" || true)
  case $((i % 3)) in
    0) echo ok >"$behaviour"; expect="A quiet harbour."; answered=$((answered + 1)) ;;
    1) echo quote_500 >"$behaviour"; expect="HTTP Error: Status code 500"; failed=$((failed + 1)) ;;
    2) echo silent >"$behaviour"; expect=""; overtaken=$((overtaken + 1)) ;;
  esac
  before=$( [ -n "$expect" ] && count_of "$log" "$expect" || echo 0)
  activate
  press ctrl+alt+shift+a
  if [ -n "$expect" ]; then
    wait_for "$log" "$expect" "$((before + 1))" 30 || missed=$((missed + 1))
  else
    # The request reached the server; the next ask overtakes it.
    for _ in $(seq 500); do
      [ "$(grep -c '^request ' "$work/server.log")" -gt "$requests" ] && break
      sleep 0.02
    done
  fi
  step asks
done

# Navigation keys over a scanned result, in bursts of 100; each burst is waited for until
# Orlo's log stands still.
activate
done_before=$(count_of "$log" "Finished scanning")
press ctrl+alt+shift+w
wait_for "$log" "Finished scanning" "$((done_before + 1))" 30 || missed=$((missed + 1))
navigation=(ctrl+alt+shift+l ctrl+alt+shift+j ctrl+alt+shift+k ctrl+alt+shift+i
  ctrl+alt+shift+period ctrl+alt+shift+comma ctrl+alt+shift+u ctrl+alt+shift+o
  ctrl+alt+shift+y ctrl+alt+shift+n)
for ((i = 0; i < keys; i += 100)); do
  burst=()
  for ((j = 0; j < 100 && i + j < keys; j++)); do burst+=("${navigation[$(((i + j) % 10))]}"); done
  xdotool key --clearmodifiers --delay 8 "${burst[@]}"
  size=-1
  while [ "$(stat -c %s "$log")" != "$size" ]; do size=$(stat -c %s "$log"); sleep 0.3; done
  for ((j = 0; j < 100 && i + j < keys; j++)); do step keys; done
done
press ctrl+alt+shift+Escape
sleep 1
sample end

echo
python3 - "$samples" "$missed" "$answered" "$failed" "$overtaken" "$((SECONDS - started))" <<'PY'
import sys
rows = [line.split() for line in open(sys.argv[1])]
missed, answered, failed, overtaken, seconds = map(int, sys.argv[2:])
rss = {int(r[1]): int(r[2]) / 1024 for r in rows}
after_first = [r for r in rows if int(r[1]) >= 100]
base = int(after_first[0][2]) / 1024 if after_first else 0
last = int(rows[-1][2]) / 1024
peak = max(int(r[2]) for r in rows) / 1024
fds = [int(r[3]) for r in rows[1:]]
threads = [int(r[4]) for r in rows[1:]]
print(f"operations: {rows[-1][1]} in {seconds} s (asks: {answered} answered, {failed} failed, "
      f"{overtaken} overtaken); unanswered: {missed}")
print(f"resident memory: {int(rows[0][2]) / 1024:.1f} MB at start, {base:.1f} MB after 100 "
      f"operations, {last:.1f} MB at the end, {peak:.1f} MB at most; growth after the first "
      f"100: {last - base:+.1f} MB (goal under 5 MB)")
for phase in ("scans", "asks", "keys"):
    part = [int(r[2]) / 1024 for r in rows if r[0] == phase]
    if len(part) > 1:
        print(f"  {phase}: {part[0]:.1f} -> {part[-1]:.1f} MB ({part[-1] - part[0]:+.1f})")
print(f"open file descriptors: {min(fds)}..{max(fds)}; threads: {min(threads)}..{max(threads)}")
PY
alive && echo "Orlo ran to the end" || { echo "Orlo ended"; exit 1; }
