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
  rm -rf "$session"
  exit $status
fi

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

# X server on the first free display number.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >"$ORLO_SESSION_DIR/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
# The window manager, once it has announced itself on the root window; one retry if not.
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
for attempt in 1 2; do
  openbox >>"$ORLO_SESSION_DIR/openbox.log" 2>&1 &
  wm=$!
  for _ in $(seq 100); do wm_ready && break; sleep 0.05; done
  wm_ready && break
  echo "headless session: openbox did not start (attempt $attempt):" >&2
  cat "$ORLO_SESSION_DIR/openbox.log" >&2
  kill "$wm" 2>/dev/null || true
done
pids+=("$wm")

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

status=0
"$@" || status=$?
# Tests that need window activation fail together when the window manager is gone; say so.
if [ "$status" -ne 0 ]; then
  wm_state=$(awk '{print $3}' "/proc/$wm/stat" 2>/dev/null || echo gone)
  if [ "$wm_state" != S ] && [ "$wm_state" != R ]; then
    echo "headless session: the window manager is $wm_state; its log:" >&2
    cat "$ORLO_SESSION_DIR/openbox.log" >&2
  fi
fi
exit "$status"
