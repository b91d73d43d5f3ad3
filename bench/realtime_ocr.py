#!/usr/bin/env python3
"""Prints what real-time OCR costs and how fast it is: the CPU the running Orlo uses while it
watches a window whose text does not change (in % of one core; goal under 5 %), and the time
from a new word appearing in the watched window to Orlo handing that word to speech (median
of N; goal at most 1.0 s).

The window is the real-time test window (tests/integration/realtime); a new word appears at the
moment the window reports it painted; the word is spoken when Orlo's "Speak" log line for it
arrives on its standard output. The words appear at random moments of Orlo's half-second
rhythm, as they would on a real screen.

Usage: bench/realtime_ocr.py ORLO [--runs N] [--still SECONDS] [--window TEST_WINDOW]
  ORLO is the `orlo` launcher of a build (build/default/src/orlo). The script runs itself
inside scripts/headless-session.sh unless it already is inside it.
"""
import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SESSION = os.path.join(HERE, "..", "scripts", "headless-session.sh")
REALTIME_OCR = "ctrl+alt+shift+t"
SPEAK = re.compile(r"^(?:Speak: |Speak with synthesizer: )(.*)$")
# Words the recogniser reads reliably at the window's size (thin strokes such as l and i are
# often lost at present); used in turn, never the same twice running.
WORDS = ["orchard", "forest", "button", "pocket", "basket", "summer", "pepper", "butter",
         "garden"]


class Failure(Exception):
    pass


class Lines:
    """A process's output, line by line, each stamped on arrival."""

    def __init__(self, stream, copy_path):
        self.lines = []
        self.changed = threading.Condition()
        self._copy = open(copy_path, "w")
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            now = time.monotonic()
            line = raw.decode(errors="replace").rstrip("\n")
            self._copy.write(f"{now:.6f} {line}\n")
            self._copy.flush()
            with self.changed:
                self.lines.append((now, line))
                self.changed.notify_all()

    def count(self):
        with self.changed:
            return len(self.lines)

    def wait_for(self, matches, start, timeout, what):
        """The time of the first line from index `start` on that `matches`."""
        deadline = time.monotonic() + timeout
        with self.changed:
            index = start
            while True:
                while index < len(self.lines):
                    stamp, line = self.lines[index]
                    if matches(line):
                        return stamp
                    index += 1
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure(f"timed out waiting for {what}")
                self.changed.wait(left)


def cpu_seconds(pid):
    """User and system time of the process and its threads so far."""
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def said(text):
    return lambda line: (m := SPEAK.match(line)) is not None and m.group(1) == text


def run(args, work):
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
               HOME=os.path.join(work, "home"))
    os.makedirs(env["HOME"], exist_ok=True)
    processes = []
    try:
        window = subprocess.Popen([args.window, "Harbour"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        processes.append(window)
        shown = Lines(window.stdout, os.path.join(work, "window.log"))
        shown.wait_for(lambda line: line.startswith("window "), 0, 20, "the test window")
        window_id = shown.lines[0][1].split()[1]
        subprocess.run(["xdotool", "windowactivate", "--sync", window_id], timeout=10,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        orlo = subprocess.Popen([args.orlo], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                env=env)
        processes.append(orlo)
        log = Lines(orlo.stdout, os.path.join(work, "orlo.log"))
        log.wait_for(lambda line: "Orlo Ready!" in line, 0, 30, "Orlo Ready!")
        mark = log.count()
        subprocess.run(["xdotool", "key", "--clearmodifiers", REALTIME_OCR], check=True)
        log.wait_for(said("harbour"), mark, 30, "the first word")

        # Still window: let the rounds settle, then count the CPU over the period.
        time.sleep(2)
        start_cpu, start = cpu_seconds(orlo.pid), time.monotonic()
        time.sleep(args.still)
        used = (cpu_seconds(orlo.pid) - start_cpu) / (time.monotonic() - start)
        print(f"CPU while watching a still window: {used * 100:.1f} % of one core "
              f"over {args.still:.0f} s (goal < 5 %)")

        latencies = []
        words = []
        while len(words) < args.runs:
            word = random.choice(WORDS)
            if not words or words[-1] != word:
                words.append(word)
        for word in words:
            time.sleep(random.uniform(0.3, 1.3))
            mark, painted_from = log.count(), shown.count()
            window.stdin.write(f"Harbour {word.capitalize()}\n".encode())
            window.stdin.flush()
            painted = shown.wait_for(lambda line, w=word: line.lower() == f"shown harbour {w}",
                                     painted_from, 10, f"the window to show {word}")
            spoken = log.wait_for(said(word), mark, 10, f"'{word}' to be spoken")
            latencies.append(spoken - painted)
            # Back to the base text, so that the next word is the only new one.
            window.stdin.write(b"Harbour\n")
            window.stdin.flush()
            time.sleep(1.2)
        print(f"new word to speech over {len(latencies)} words: median "
              f"{statistics.median(latencies):.3f} s, min {min(latencies):.3f} s, "
              f"max {max(latencies):.3f} s (goal median <= 1.0 s)")
    finally:
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("orlo", help="the orlo launcher, e.g. build/default/src/orlo")
    parser.add_argument("--runs", type=int, default=20, help="timed new words")
    parser.add_argument("--still", type=float, default=20, help="seconds of still window")
    parser.add_argument("--window", help="the test window program (default: the one built "
                        "beside ORLO, tests/integration/realtime/orlo_realtime_test_window)")
    args = parser.parse_args()
    args.orlo = os.path.abspath(args.orlo)
    if args.window is None:
        args.window = os.path.join(os.path.dirname(args.orlo), "..", "tests", "integration",
                                   "realtime", "orlo_realtime_test_window")
    args.window = os.path.abspath(args.window)
    for program in (args.orlo, args.window):
        if not os.access(program, os.X_OK):
            sys.exit(f"not a program: {program}")

    if os.environ.get("ORLO_HEADLESS_INNER") != "1":
        os.execv(SESSION, [SESSION, sys.executable, os.path.abspath(__file__), args.orlo,
                           "--runs", str(args.runs), "--still", str(args.still),
                           "--window", args.window])

    work = tempfile.mkdtemp(prefix="orlo-realtime-bench.")
    try:
        run(args, work)
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        for name in ("orlo.log", "window.log"):
            print(f"---- {name}", file=sys.stderr)
            print("".join(open(os.path.join(work, name)).readlines()[-30:]), file=sys.stderr)
        sys.exit(1)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
