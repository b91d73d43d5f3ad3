#!/usr/bin/env bash
# Installs what Orlo needs, builds it and runs the whole test suite in a headless desktop
# session. PRESET=sanitize runs it under AddressSanitizer and UndefinedBehaviorSanitizer,
# PRESET=tsan under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${PRESET:-default}
bash scripts/install-deps.sh
# Leak reports of third-party libraries that live as long as the process, for every test.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cmake --preset "$preset" -DORLO_WERROR=ON >/dev/null
cmake --build --preset "$preset"
clang-format --dry-run --Werror $(git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp' 'fuzz/*.cpp' 2>/dev/null)
# Every test runs once; only those labelled window_manager get a second run, since window
# activation under the test session's window manager now and then misses its time limit under
# load. A retry anywhere else would hide a race. Those labelled shared_sink listen for silence
# on the session's sound sink, so they get a session of their own, as does the scenario beside
# the real Orca (label orca), which is killed at its end and holds the accessibility bus.
# Those labelled long drive the whole program through its faults and failures for a minute
# or two; they run in the build for users only (the sanitizers watch the same code in the
# backends' own tests), and all of them are window_manager tests as well.
skip_long=()
[ "$preset" = default ] || skip_long=(-LE long)
status=0
bash scripts/headless-session.sh ctest --preset "$preset" --timeout 300 \
  -LE 'window_manager|orca|shared_sink' \
  "$@" || status=$?
bash scripts/headless-session.sh ctest --preset "$preset" --timeout 300 -L window_manager \
  "${skip_long[@]}" --repeat until-pass:2 "$@" || status=$?
bash scripts/headless-session.sh ctest --preset "$preset" --timeout 300 -L shared_sink \
  "$@" || status=$?
# Its checks are timings of what a user hears, so it runs on the build users get.
if [ "$preset" = default ]; then
  bash scripts/headless-session.sh ctest --preset "$preset" --timeout 300 -L orca \
    "$@" || status=$?
fi
exit $status
