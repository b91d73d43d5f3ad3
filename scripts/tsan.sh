#!/usr/bin/env bash
# Builds the core and its tests with ThreadSanitizer (the tsan preset) and runs them: the
# core's queues, runners, timers and logger under the race detector. The whole suite runs the
# same way with `PRESET=tsan scripts/test.sh`, as CI runs it; this is the quick check.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset tsan -DORLO_WERROR=ON >/dev/null
cmake --build --preset tsan --target orlo_core_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  build/tsan/tests/orlo_core_tests --gtest_brief=1
