#!/usr/bin/env bash
# Runs a command inside a throw-away desktop session: a fresh HOME, an X server (Xvfb) with
# the openbox window manager, a D-Bus session with an unlocked GNOME keyring and the AT-SPI
# bus, and PulseAudio with a null sink. Everything started here is stopped afterwards.
# Usage: scripts/headless-session.sh COMMAND [ARGS...]
set -euo pipefail

if [ "${ORLO_HEADLESS_INNER:-}" != 1 ]; then
  session=$(mktemp -d /tmp/orlo-session.XXXXXX)
  mkdir -p "$session/home" "$session/runtime"
  chmod 700 "$session/runtime"
  export HOME="$session/home" XDG_RUNTIME_DIR="$session/runtime" XDG_CONFIG_HOME="$session/home/.config"
  export ORLO_HEADLESS_INNER=1 ORLO_SESSION_DIR="$session"
  status=0
  dbus-run-session -- "$0" "$@" || status=$?
  # A daemon the session started on demand (speech-dispatcher) may still write its last log
  # lines there for a moment; a folder left in /tmp is no reason to fail the tests.
  for _ in 1 2 3 4 5; do rm -rf "$session" 2>/dev/null && break; sleep 0.5; done
  [ -e "$session" ] && echo "headless session: could not remove $session" >&2
  exit $status
fi

pids=()
# Stopped newest first, so that the window manager's keeper goes before the X server.
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT

# X server on a free display number, chosen by the server itself (-displayfd), so that two
# sessions starting at once never share one.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$ORLO_SESSION_DIR/display" \
  >"$ORLO_SESSION_DIR/xvfb.log" 2>&1 &
xvfb=$!
pids+=("$xvfb")
for _ in $(seq 200); do [ -s "$ORLO_SESSION_DIR/display" ] && break; sleep 0.05; done
display=$(head -n 1 "$ORLO_SESSION_DIR/display")
if [ -z "$display" ]; then
  echo "headless session: Xvfb did not start" >&2
  cat "$ORLO_SESSION_DIR/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
# The window manager, kept running: every test that activates a window fails without it. If
# it ever exits, the session says so and starts it again.
keep_window_manager() {
  local status
  while true; do
    status=0
    openbox >>"$ORLO_SESSION_DIR/openbox.log" 2>&1 || status=$?
    kill -0 "$xvfb" 2>/dev/null || break  # the session is ending
    echo "headless session: openbox exited with status $status; starting it again" >&2
    tail -n 3 "$ORLO_SESSION_DIR/openbox.log" >&2 || true
    sleep 0.2
  done
}
keep_window_manager &
keeper=$!
pids+=("$keeper")
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# Now and then an openbox starts but never takes the screen; every window test of the session
# would fail. One that has not announced itself in 10 s is ended, and the keeper starts another.
for attempt in 1 2 3; do
  for _ in $(seq 200); do wm_ready && break; sleep 0.05; done
  wm_ready && break
  stuck=$(pgrep -P "$keeper" || true)  # the keeper runs nothing but openbox
  echo "headless session: the window manager has not announced itself (attempt $attempt;" \
    "openbox ${stuck:-not running}$([ -n "$stuck" ] && echo ", state $(awk '{print $3}' "/proc/$stuck/stat" 2>/dev/null), waiting in $(cat "/proc/$stuck/wchan" 2>/dev/null)"))" >&2
  tail -n 5 "$ORLO_SESSION_DIR/openbox.log" >&2 || true
  [ -n "$stuck" ] && kill "$stuck" 2>/dev/null || true
done

# Keyring with the secrets component, unlocked with a throw-away password.
eval "$(echo -n orlo-test | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true

# Accessibility bus for the screen-reader cursor.
if [ -x /usr/libexec/at-spi-bus-launcher ]; then
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$ORLO_SESSION_DIR/atspi.log" 2>&1 &
  pids+=($!)
fi

# Audio: a null sink whose monitor tests can record from.
pulseaudio --daemonize=no --exit-idle-time=-1 -n --system=false \
  --load="module-null-sink sink_name=ci_null" --load=module-native-protocol-unix \
  >"$ORLO_SESSION_DIR/pulseaudio.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl set-default-sink ci_null >/dev/null 2>&1 || true

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

"$@"
