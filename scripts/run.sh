#!/usr/bin/env bash
# Installs what Orlo needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
# Without a desktop Orlo says so and ends with status 3; the run then shows recognition on the
# bundled sample screenshot instead.
status=0
build/default/src/orlo "$@" || status=$?
if [ "$status" -eq 3 ] && [ $# -eq 0 ] && [ -f resources/sample-screenshot.png ]; then
  echo "Scanning the bundled sample screenshot instead:" >&2
  exec build/default/src/orlo scan resources/sample-screenshot.png
fi
exit "$status"
