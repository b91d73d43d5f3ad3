#!/usr/bin/env bash
# Fails when the core or the platform interfaces include a header of a platform library.
set -u
src=${1:?usage: check_core_includes.sh SRC_DIR}
pattern='#\s*include\s*[<"](Q[A-Za-z]|qt|xcb/|X11/|tesseract/|leptonica/|allheaders|opencv|curl/|libsecret/|glib|gio/|speech-dispatcher/|libspeechd|rtaudio|RtAudio|canberra|atspi|dbus/|pulse/)'
hits=$(grep -rnE "$pattern" "$src/core" "$src/platform")
if [ -n "$hits" ]; then
  echo "Platform headers in the core:"
  echo "$hits"
  exit 1
fi
echo "core and platform interfaces include no platform header"
