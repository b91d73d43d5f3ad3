#!/usr/bin/env bash
# Prints the time from starting `orlo` to "Orlo Ready!" (median of RUNS starts, fresh
# preferences each time) and the resident memory of the idle program after the last start.
# Run inside a desktop session, e.g.:
#   scripts/headless-session.sh bench/orlo_start_up.sh build/default/src/orlo
set -euo pipefail
orlo=${1:?usage: orlo_start_up.sh ORLO [RUNS]}
runs=${2:-15}
python3 - "$orlo" "$runs" <<'PY'
import os, shutil, statistics, subprocess, sys, tempfile, time

orlo, runs = sys.argv[1], int(sys.argv[2])
times = []
for run in range(runs):
    config = tempfile.mkdtemp(prefix="orlo-bench-")
    env = dict(os.environ, XDG_CONFIG_HOME=config)
    start = time.monotonic()
    process = subprocess.Popen([orlo], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
                               text=True)
    for line in process.stdout:
        if "Orlo Ready!" in line:
            times.append((time.monotonic() - start) * 1000)
            break
    else:
        sys.exit("orlo ended before it was ready")
    if run == runs - 1:
        time.sleep(2)  # idle
        with open(f"/proc/{process.pid}/status") as status:
            rss = next(l for l in status if l.startswith("VmRSS:")).split()[1]
        print(f"idle resident memory: {int(rss) / 1024:.1f} MB")
    process.kill()
    process.wait()
    shutil.rmtree(config)
print(f"start-up to 'Orlo Ready!': median {statistics.median(times):.0f} ms "
      f"(min {min(times):.0f}, max {max(times):.0f}, {runs} starts)")
PY
