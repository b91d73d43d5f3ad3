#!/usr/bin/env bash
# Installs what Orlo needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
# Recognition is several times slower with OpenMP threads on two cores; the variable must be
# in place before the process starts.
export OMP_THREAD_LIMIT=1
exec build/default/src/orlo "$@"
