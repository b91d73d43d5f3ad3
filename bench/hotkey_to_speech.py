#!/usr/bin/env python3
"""Prints the time from an Orlo hot key to its speech: "OCR Window" (Control+Alt+Shift+W) to
"Finished scanning ...", and "Down" (Control+Alt+Shift+K) while navigating to the line's text
and to the first sample of its positional tone. With --orca, Debian's Orca runs beside Orlo on
the same speech-dispatcher, as a screen reader user has it.

Each key is timed to four moments: Orlo's "Speak" log line on its standard output,
speech-dispatcher logging that it passed the text to its synthesis module, speech-dispatcher
logging that it handed the first samples to PulseAudio, and the first non-silent sample on
the monitor of the null sink the speech plays on.

With Orca, the sound of Orlo's text is told apart from Orca's by the moment speech-dispatcher
handed Orlo's text to its synthesis module: the first sample after that moment is Orlo's.

Usage: bench/hotkey_to_speech.py ORLO [--runs N] [--orca] [--window TEST_WINDOW] [--keep DIR]
  ORLO is the `orlo` launcher of a build (build/default/src/orlo). The script runs itself
inside scripts/headless-session.sh unless it already is inside it.
"""
import argparse
import array
import difflib
import os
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
SPEECH_SINK = "ci_null"  # made by the headless session
EFFECTS_SINK = "orlo_bench_effects"
RATE = 44100
# About -50 dBFS; the null sink's silence is exact zeros.
LOUD = 100
# Longer than espeak-ng's pauses at commas, so that one utterance counts as one sound.
QUIET_AFTER_SPEECH = 0.6
OCR_WINDOW, DOWN = "ctrl+alt+shift+w", "ctrl+alt+shift+k"
SPEAK = re.compile(r"(?:Speak: |Speak with synthesizer: )(.*)")
SPEECHD_STAMP = re.compile(r"^\[(\w{3} \w{3} +\d+ \d\d:\d\d:\d\d \d{4}) : (\d+)\] speechd: +(.*)")


class Failure(Exception):
    pass


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.01)
    raise Failure(f"timed out waiting for {what}")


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
        """The first line from index `start` on for which `matches` is true, with its time."""
        deadline = time.monotonic() + timeout
        with self.changed:
            index = start
            while True:
                while index < len(self.lines):
                    stamp, line = self.lines[index]
                    found = matches(line)
                    if found:
                        return stamp, found
                    index += 1
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure(f"timed out waiting for {what}")
                self.changed.wait(left)


class Recorder:
    """The monitor of a sink, read in small blocks. The null sink is clocked by the same
    monotonic clock as this script, so a sample's time is its index over the rate plus an
    offset; the offset is the smallest (arrival - end of block) seen near the sample, since
    the least delayed block tells it best on a busy machine."""

    def __init__(self, sink, raw_path):
        self.process = subprocess.Popen(
            ["parecord", "-d", f"{sink}.monitor", "--raw", "--format=s16le", f"--rate={RATE}",
             "--channels=1", "--latency-msec=10"], stdout=subprocess.PIPE)
        self.blocks = []  # (arrival, first sample, samples, first loud or None, last loud)
        self.lock = threading.Lock()
        self._raw = open(raw_path, "wb")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        fd = self.process.stdout.fileno()
        carry = b""
        position = 0
        while True:
            data = os.read(fd, 8192)
            arrival = time.monotonic()
            if not data:
                return
            self._raw.write(data)
            data = carry + data
            usable = len(data) - len(data) % 2
            carry = data[usable:]
            samples = array.array("h", data[:usable])
            first = last = None
            if samples and (max(samples) > LOUD or min(samples) < -LOUD):
                loud = [i for i, s in enumerate(samples) if abs(s) > LOUD]
                first, last = loud[0], loud[-1]
            with self.lock:
                self.blocks.append((arrival, position, len(samples), first, last))
            position += len(samples)

    def _offset(self, blocks, around):
        near = [a - (p + n) / RATE for a, p, n, _, _ in blocks if abs(a - around) < 3]
        return min(near)

    def onset_after(self, moment):
        """Time of the first loud sample after `moment`, once blocks a little later are in."""
        with self.lock:
            blocks = list(self.blocks)
        for arrival, position, _, first, _ in blocks:
            if first is None or arrival < moment:
                continue
            offset = self._offset(blocks, arrival)
            if blocks[-1][0] < arrival + 0.5:
                return None  # the offset may still improve
            onset = offset + (position + first) / RATE
            # A block that arrived after the key press may still hold sound from before it.
            if onset >= moment:
                return onset
        return None

    def quiet_since(self):
        """How long the sink has been silent, or 0 while it sounds."""
        with self.lock:
            if not self.blocks:
                return 0
            now = self.blocks[-1][0]
            for arrival, _, _, first, _ in reversed(self.blocks):
                if first is not None:
                    return now - arrival
            return now - self.blocks[0][0]


class SpeechDispatcherLog:
    """speech-dispatcher's own log (wall-clock stamps, microseconds), read as it grows."""

    WANTED = ("Message sent to output module", "speak_queue Sending",
              "Command sent to output module: |<speak>")

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.found = []
        self.seconds = {}
        self.last = 0

    def _read(self):
        if not os.path.exists(self.path):
            return
        with open(self.path, "rb") as log:
            log.seek(self.offset)
            data = log.read()
        complete = data.rfind(b"\n") + 1
        self.offset += complete
        for line in data[:complete].decode(errors="replace").splitlines():
            match = SPEECHD_STAMP.match(line)
            if not match:
                continue
            seconds = self.seconds.get(match.group(1))
            if seconds is None:
                seconds = time.mktime(time.strptime(match.group(1), "%a %b %d %H:%M:%S %Y"))
                self.seconds = {match.group(1): seconds}
            stamp = seconds + int(match.group(2)) / 1e6
            # Its seconds come from the coarse clock, which may not have turned over yet when
            # the microseconds have.
            if stamp < self.last - 0.5:
                stamp += 1
            self.last = stamp
            if any(match.group(3).startswith(wanted) for wanted in self.WANTED):
                self.found.append((stamp, match.group(3)))

    def first_between(self, start, end, text, containing=""):
        self._read()
        for stamp, message in self.found:
            if start <= stamp <= end and message.startswith(text) and containing in message:
                return stamp
        return None


def stop(process, grace=3):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def children(pid):
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as listing:
                found += [int(p) for p in listing.read().split()]
    except OSError:
        pass
    return found


def alive_as(pid, name):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return name.encode() in cmdline.read()
    except OSError:
        return False


def summary(values):
    if not values:
        return "      -       -       -       -     0"
    ms = sorted(v * 1000 for v in values)
    p90 = statistics.quantiles(ms, n=10, method="inclusive")[8] if len(ms) > 1 else ms[0]
    return (f"{statistics.median(ms):7.0f} {p90:7.0f} {ms[0]:7.0f} {ms[-1]:7.0f} "
            f"{len(ms):5d}")


def run(args, work):
    load_before = open("/proc/loadavg").read().split()[:3]
    processes = []
    module = None
    speechd = None
    speechd_modules = []
    try:
        # The scan's shutter sound goes to a sink of its own so that the speech sink holds
        # speech only.
        module = subprocess.run(
            ["pactl", "load-module", "module-null-sink", f"sink_name={EFFECTS_SINK}"],
            check=True, capture_output=True, text=True).stdout.strip()

        # speech-dispatcher started here rather than by libspeechd inside Orlo: its process
        # is then ours to stop, its log is where we can read it, and it is warm before the
        # first key.
        socket = os.path.join(work, "speechd.sock")
        logs = os.path.join(work, "speechd")
        os.makedirs(logs, exist_ok=True)
        speechd = subprocess.Popen(
            ["speech-dispatcher", "-s", "-t", "0", "-l", "5", "-L", logs, "-c", "unix_socket",
             "-S", socket], env=dict(os.environ, PULSE_SINK=SPEECH_SINK),
            stdout=open(os.path.join(work, "speechd.out"), "w"), stderr=subprocess.STDOUT)
        wait_until(lambda: os.path.exists(socket), 30, "speech-dispatcher's socket")
        speechd_log = SpeechDispatcherLog(os.path.join(logs, "speech-dispatcher.log"))

        recorder = Recorder(SPEECH_SINK, os.path.join(work, "speech.raw"))
        processes.append(recorder.process)
        effects = Recorder(EFFECTS_SINK, os.path.join(work, "effects.raw"))
        processes.append(effects.process)

        window_process = subprocess.Popen([args.window], stdout=subprocess.PIPE,
                                          stderr=subprocess.DEVNULL)
        processes.append(window_process)
        window_lines = Lines(window_process.stdout, os.path.join(work, "window.log"))
        _, window = window_lines.wait_for(
            lambda l: l.split()[1] if l.startswith("window ") else None, 0, 30, "the window")

        def activate():
            subprocess.run(["xdotool", "windowactivate", "--sync", window],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)

        # One xdotool for all presses: starting a new one costs tens to hundreds of
        # milliseconds on a busy machine, which would count as Orlo's time.
        keys = subprocess.Popen(["xdotool", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                text=True, bufsize=1)
        processes.append(keys)

        sent = []

        def press(combination):
            moment, wall = time.monotonic(), time.time()
            # Nothing else holds a modifier in this session, so no --clearmodifiers and its
            # round trip. The location query answers only after the key went out.
            keys.stdin.write(f"key --delay 0 {combination}\ngetmouselocation\n")
            keys.stdin.flush()
            if not keys.stdout.readline():
                raise Failure("xdotool ended")
            sent.append(time.monotonic() - moment)
            return moment, wall

        activate()
        if args.orca:
            subprocess.run(["gsettings", "set", "org.gnome.desktop.interface",
                            "toolkit-accessibility", "true"], check=False)
            orca = subprocess.Popen(["orca", "--replace"],
                                    env=dict(os.environ, SPEECHD_ADDRESS=f"unix_socket:{socket}"),
                                    stdout=open(os.path.join(work, "orca.log"), "w"),
                                    stderr=subprocess.STDOUT)
            processes.append(orca)
            # Orca says "Screen reader on." once it listens.
            wait_until(lambda: speechd_log.first_between(0, time.time() + 1,
                                                         "Command sent to output module"), 60,
                       "Orca's first words")
            time.sleep(2)
        config = os.path.join(work, "config")
        os.makedirs(os.path.join(config, "orlo"), exist_ok=True)
        # The positional tone on every move, for its own figure.
        with open(os.path.join(config, "orlo", "preferences.json"), "w") as preferences:
            preferences.write('{"positionalAudio": true}')
        orlo = subprocess.Popen(
            [args.orlo], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            env=dict(os.environ, XDG_CONFIG_HOME=config, PULSE_SINK=EFFECTS_SINK,
                     SPEECHD_ADDRESS=f"unix_socket:{socket}"))
        processes.append(orlo)
        orlo_lines = Lines(orlo.stdout, os.path.join(work, "orlo.log"))
        orlo_lines.wait_for(lambda l: "Orlo Ready!" in l, 0, 60, '"Orlo Ready!"')
        speechd_modules = children(speechd.pid)

        def settle():
            wait_until(lambda: recorder.quiet_since() >= QUIET_AFTER_SPEECH, 60,
                       "the speech to end")

        def measure(combination, expected):
            settle()
            mark = orlo_lines.count()
            moment, wall = press(combination)
            logged, text = orlo_lines.wait_for(lambda l: (m := SPEAK.search(l)) and m.group(1),
                                               mark, 60, f"speech after {combination}")
            # Only which line was said matters here, not how well it was read.
            if not any(difflib.SequenceMatcher(None, e.lower(), text.strip().lower()).ratio()
                       >= 0.7 or e in text for e in expected):
                raise Failure(f"{combination} said {text!r}, not one of {expected!r}")
            # Orlo's text reaching synthesis; before it, what sounds is Orca's.
            synthesis = wait_until(lambda: speechd_log.first_between(
                wall, time.time() + 1, "Command sent to output module: |<speak>", text.strip()[:15]),
                30, f"Orlo's text reaching synthesis after {combination}")
            after = moment + (synthesis - wall) if args.orca else moment
            onset = wait_until(lambda: recorder.onset_after(after), 30,
                               f"sound after {combination}")
            tone = None
            if combination == DOWN:
                tone = wait_until(lambda: effects.onset_after(moment), 10,
                                  f"the tone after {combination}") - moment
            settle()
            end = time.time()
            handed = speechd_log.first_between(wall, end, "Message sent to output module")
            audio = speechd_log.first_between(wall, end, "speak_queue Sending")
            return {"log": logged - moment, "sound": onset - moment, "tone": tone,
                    "speechd text": handed - wall if handed else None,
                    "speechd audio": audio - wall if audio else None}

        results = {OCR_WINDOW: [], DOWN: []}
        first = None
        for round_ in range(args.runs + 1):
            activate()
            time.sleep(0.3)  # let the activation's own work pass
            scan = measure(OCR_WINDOW, ("Finished scanning",))
            down = measure(DOWN, ("Harbour", "Garden"))  # the line depends on where the cursor was
            if round_ == 0:
                first = (scan, down)  # the first scan and step after start, shown apart
                continue
            results[OCR_WINDOW].append(scan)
            results[DOWN].append(down)
        load_after = open("/proc/loadavg").read().split()[:3]
    finally:
        for process in reversed(processes):
            stop(process)
        if speechd is not None:
            speechd_modules = speechd_modules or children(speechd.pid)
            stop(speechd)
            # Its synthesis modules are ours too, if they outlive it.
            for pid in speechd_modules:
                if alive_as(pid, "sd_"):
                    os.kill(pid, 15)
        if module:
            subprocess.run(["pactl", "unload-module", module], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)

    columns = [("log", 'Orlo logs "Speak"'), ("speechd text", "speechd passes text on"),
               ("speechd audio", "speechd sends audio"), ("sound", "sound on the sink")]
    print(f"Orlo hot key to speech, {args.orlo}, " +
          ("with Orca running beside it" if args.orca else "without a screen reader"))
    print(f"load average (1, 5, 15 min): before {' '.join(load_before)}, "
          f"after {' '.join(load_after)}; {os.cpu_count()} CPUs")
    print(f"{'milliseconds from the key':60} {'median':>7} {'p90':>7} {'min':>7} {'max':>7} "
          f"{'runs':>5}")
    for combination, name in ((OCR_WINDOW, "OCR Window"), (DOWN, "Down")):
        for key, label in columns:
            values = [r[key] for r in results[combination] if r[key] is not None]
            print(f"{name + ' (' + combination + ') -> ' + label:60} {summary(values)}")
    tones = [r["tone"] for r in results[DOWN] if r["tone"] is not None]
    print(f"{'Down (' + DOWN + ') -> first sample of the tone':60} {summary(tones)}")
    for result, name in zip(first, ("OCR Window", "Down")):
        print(f"first {name} after start (not counted): " + ", ".join(
            f"{label} {result[key] * 1000:.0f}" if result[key] is not None else f"{label} -"
            for key, label in columns))
    print(f"xdotool: median {statistics.median(sent) * 1000:.1f} ms from writing a key command "
          f"to its answer (the key time is taken before writing)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("orlo", help="the orlo launcher, e.g. build/default/src/orlo")
    parser.add_argument("--runs", type=int, default=20, help="timed presses of each key")
    parser.add_argument("--orca", action="store_true",
                        help="run Debian's Orca beside Orlo on the same speech-dispatcher")
    parser.add_argument("--window", help="the test window program (default: the one built "
                        "beside ORLO, tests/integration/app/orlo_test_window)")
    parser.add_argument("--keep", help="write the logs and the recording to this directory "
                        "and keep them")
    args = parser.parse_args()
    args.orlo = os.path.abspath(args.orlo)
    if args.window is None:
        args.window = os.path.join(os.path.dirname(args.orlo), "..", "tests", "integration",
                                   "app", "orlo_test_window")
    args.window = os.path.abspath(args.window)
    for program in (args.orlo, args.window):
        if not os.access(program, os.X_OK):
            sys.exit(f"not a program: {program}")

    if os.environ.get("ORLO_HEADLESS_INNER") != "1":
        command = [SESSION, sys.executable, os.path.abspath(__file__), args.orlo,
                   "--runs", str(args.runs), "--window", args.window]
        if args.orca:
            command.append("--orca")
        if args.keep:
            command += ["--keep", os.path.abspath(args.keep)]
        os.execv(SESSION, command)

    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
        work = args.keep
    else:
        work = tempfile.mkdtemp(prefix="orlo-hotkey-bench.")
    try:
        run(args, work)
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        for name in ("orlo.log", "speechd.out"):
            path = os.path.join(work, name)
            if os.path.exists(path):
                print(f"---- {name}", file=sys.stderr)
                print("".join(open(path).readlines()[-30:]), file=sys.stderr)
        sys.exit(1)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
