#!/usr/bin/python3
"""Orlo beside the real Orca and a GTK application, driven with xdotool as a blind user would,
judged by what speech-dispatcher was asked to say and when it passed it to its synthesis module.

Checks, each reported on its own line:
  focus: no Orlo key makes Orca announce the window again;
  burst: after six quick navigation keys, Orlo's last text goes to synthesis within 0.8 s of the
         last key;
  notice: an error notice is spoken to its end although Orca speaks right after it;
  control: a lone Control, Orca's stop key, silences Orlo's speech.

Usage: orca_beside_orlo.py ORLO   (inside scripts/headless-session.sh; exits 77 when Orca, zenity
or speech-dispatcher is missing)
"""
import http.server
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

TITLE = "Fruit Picker"
ROWS = ["Apples", "Bananas", "Cherries", "Dates", "Elderberries", "Figs", "Grapes", "Honeydew"]
OCR_WINDOW, DOWN, ASK = "ctrl+alt+shift+w", "ctrl+alt+shift+k", "ctrl+alt+shift+a"
STAMP = re.compile(r"^\[(\w{3} \w{3} +\d+ \d\d:\d\d:\d\d \d{4}) : (\d+)\] speechd: +(.*)")
SPEAK = re.compile(r"(?:Speak: |Speak with synthesizer: )(.*)")
MARK = re.compile(r"<mark name=\"[^\"]*\"/>")
LONG_ANSWER = " ".join(["The harbour lies quiet under a grey sky, with boats along the pier."] * 8)


class Failure(Exception):
    pass


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.05)
    raise Failure(f"timed out waiting for {what}")


class SpeechLog:
    """speech-dispatcher's log at level 5: what was queued by whom, what reached synthesis, and
    how each synthesis ended. Times are wall-clock seconds."""

    def __init__(self, path):
        self.path = path

    def entries(self):
        if not os.path.exists(self.path):
            return []
        found = []
        seconds = {}
        last = 0
        with open(self.path, errors="replace") as log:
            for line in log:
                match = STAMP.match(line)
                if not match:
                    continue
                base = seconds.get(match.group(1))
                if base is None:
                    base = time.mktime(time.strptime(match.group(1), "%a %b %d %H:%M:%S %Y"))
                    seconds[match.group(1)] = base
                stamp = base + int(match.group(2)) / 1e6
                # The seconds come from a coarse clock that may lag the microseconds.
                if stamp < last - 0.5:
                    stamp += 1
                last = stamp
                found.append((stamp, match.group(3)))
        return found

    @staticmethod
    def plain(text):
        return MARK.sub("", text).replace("<speak>", "").replace("</speak>", "")

    def queued(self, since=0):
        """(time, text, from Orca) of each message queued after `since`. Orca sends SSML."""
        result = []
        for stamp, message in self.entries():
            if stamp >= since and message.startswith("Queueing message |"):
                text = message[len("Queueing message |"):].rsplit("| with priority", 1)[0]
                result.append((stamp, self.plain(text), text.startswith("<speak>")))
        return result

    def synthesis(self, since=0):
        """(time, text) of each message handed to the synthesis module, and the module's
        ending events (time, "END" or "STOP"), after `since`."""
        spoken, endings = [], []
        for stamp, message in self.entries():
            if stamp < since:
                continue
            if message.startswith("Command sent to output module: |<speak>"):
                spoken.append((stamp, self.plain(message.split("|", 1)[1])))
            elif message.startswith("Event from output module") and "70" in message:
                code = message.split("|", 1)[1][:3]
                if code in ("702", "703"):
                    endings.append((stamp, "END" if code == "702" else "STOP"))
        return spoken, endings

    def quiet(self, for_seconds):
        """True when every text handed to synthesis has ended and nothing happened since."""
        spoken, endings = self.synthesis()
        if spoken and (not endings or endings[-1][0] < spoken[-1][0]):
            return False
        entries = self.entries()
        return bool(entries) and time.time() - entries[-1][0] >= for_seconds


class Lines:
    """A process's standard output, kept line by line."""

    def __init__(self, process, copy_path):
        self.lines = []
        self._copy = open(copy_path, "w")
        threading.Thread(target=self._read, args=(process.stdout,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            line = raw.decode(errors="replace").rstrip("\n")
            self._copy.write(f"{time.time():.3f} {line}\n")
            self._copy.flush()
            self.lines.append((time.time(), line))

    def spoken(self, since=0):
        return [(t, m.group(1).strip()) for t, l in list(self.lines)
                if t >= since and (m := SPEAK.search(l))]

    def has(self, text):
        return any(text in line for _, line in list(self.lines))


class AnswerServer:
    """Chat completions on loopback: the first request is refused with 401, later ones get a
    long description."""

    def __init__(self):
        requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length", 0)))
                requests.append(time.time())
                if len(requests) == 1:
                    body, status = b'{"error": {"message": "bad key"}}', 401
                else:
                    body = json.dumps({"choices": [{"message": {"role": "assistant",
                                                                "content": LONG_ANSWER}}],
                                       "usage": {"prompt_tokens": 10, "completion_tokens": 90,
                                                 "total_tokens": 100}}).encode()
                    status = 200
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=False, timeout=20,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def key(combination):
    xdotool("key", "--delay", "0", combination)
    return time.time()


def run(orlo, work, results):
    processes = []
    server = AnswerServer()
    try:
        socket = os.path.join(work, "speechd.sock")
        logs = os.path.join(work, "speechd")
        os.makedirs(logs)
        speechd = subprocess.Popen(
            ["speech-dispatcher", "-s", "-t", "0", "-l", "5", "-L", logs, "-c", "unix_socket",
             "-S", socket], env=dict(os.environ, PULSE_SINK="ci_null"),
            stdout=open(os.path.join(work, "speechd.out"), "w"), stderr=subprocess.STDOUT)
        processes.append(("speech-dispatcher", speechd))
        wait_until(lambda: os.path.exists(socket), 30, "speech-dispatcher's socket")
        speech = SpeechLog(os.path.join(logs, "speech-dispatcher.log"))
        env = dict(os.environ, SPEECHD_ADDRESS=f"unix_socket:{socket}", GDK_DEBUG="no-portals")

        subprocess.run(["gsettings", "set", "org.gnome.desktop.interface",
                        "toolkit-accessibility", "true"], check=False)
        zenity = subprocess.Popen(["zenity", "--list", f"--title={TITLE}", "--width=400",
                                   "--height=420", "--column=Fruit", *ROWS], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(("zenity", zenity))
        window = wait_until(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", TITLE], capture_output=True,
            text=True).stdout.split(), 30, "the zenity window")[0]
        xdotool("windowactivate", "--sync", window)

        orca = subprocess.Popen(["orca", "--replace"], env=env, stdout=open(
            os.path.join(work, "orca.log"), "w"), stderr=subprocess.STDOUT)
        processes.append(("orca", orca))
        # Orca tells of the active window once it runs: that is what a re-announcement
        # looks like in the log.
        wait_until(lambda: any(orca_ and TITLE in text for _, text, orca_ in speech.queued()),
                   60, "Orca announcing the window")

        config = os.path.join(work, "config")
        os.makedirs(os.path.join(config, "orlo"))
        with open(os.path.join(config, "orlo", "preferences.json"), "w") as preferences:
            json.dump({"engine": 0, "useLastPrompt": True, "prompt": "What is this?",
                       "openAIEndpoint": f"http://127.0.0.1:{server.port}/v1/chat/completions"},
                      preferences)
        subprocess.run(["secret-tool", "store", "--label=Orlo test key", "account",
                        "com.tarvin.Orlo.OAIApiKey"], input=b"sk-orca-scenario", check=False)
        orlo_process = subprocess.Popen([orlo], env=dict(env, XDG_CONFIG_HOME=config),
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        processes.append(("orlo", orlo_process))
        orlo_out = Lines(orlo_process, os.path.join(work, "orlo.log"))
        wait_until(lambda: orlo_out.has("Orlo Ready!"), 60, '"Orlo Ready!"')
        xdotool("windowactivate", "--sync", window)
        # Orca and Orlo say their start-up texts (Orlo's hint about the missing tray icon
        # alone takes about 5 s); the checks start in silence.
        time.sleep(1)
        wait_until(lambda: speech.quiet(1.0), 30, "the start-up texts to end")

        # Focus: a scan and a few navigation keys, then no announcement of the window.
        first_key = key(OCR_WINDOW)
        wait_until(lambda: orlo_out.has("Finished scanning"), 60, "the scan")
        time.sleep(1.5)
        # Burst: six next-line keys 0.3 s apart.
        for _ in range(6):
            last_key = key(DOWN)
            time.sleep(0.3)
        time.sleep(3)
        texts = [text for _, text in orlo_out.spoken(last_key - 0.3)]
        announcements = [text for stamp, text, orca_ in speech.queued(first_key)
                         if orca_ and TITLE in text]
        results.append(("focus", not announcements,
                        f"{len(announcements)} window announcements by Orca after Orlo's keys"
                        + (f": {announcements}" if announcements else "")))
        if texts:
            # Waits well past the limit, so that a failure tells how late it was.
            try:
                heard = wait_until(lambda: [stamp for stamp, text in speech.synthesis(last_key)[0]
                                            if texts[-1] in text], 20, "the last text")
            except Failure:
                heard = []
            delay = heard[0] - last_key if heard else None
            results.append(("burst", delay is not None and delay <= 0.8,
                            f"Orlo's last text {texts[-1]!r} went to synthesis "
                            + (f"{delay:.2f} s after the last key" if delay is not None
                               else "never")))
        else:
            results.append(("burst", False, "Orlo said nothing after the last key"))

        # Notice: the 401 is spoken whole although Orca speaks right after it.
        mark = time.time()
        key(ASK)
        notice = wait_until(lambda: [t for t, text in orlo_out.spoken(mark)
                                     if text.startswith("HTTP Error: Status code 401")],
                            30, "the HTTP error notice")[0]
        # While the notice sounds, Orca reads the next row, as it would on any key.
        try:
            wait_until(lambda: [stamp for stamp, text in speech.synthesis(notice - 0.5)[0]
                                if "HTTP Error: Status code 401" in text], 3, "the notice")
        except Failure:
            pass
        xdotool("key", "Down")

        def notice_ending():
            spoken, endings = speech.synthesis(notice - 0.5)
            started = [stamp for stamp, text in spoken if "HTTP Error: Status code 401" in text]
            return started, [kind for stamp, kind in endings if started and stamp > started[0]][:1]

        # The notice takes about 3 s to say, longer on a busy machine.
        try:
            wait_until(lambda: notice_ending()[1], 15, "the notice to end")
        except Failure:
            pass
        started, ending = notice_ending()
        results.append(("notice", ending == ["END"],
                        "the error notice " + ("was never spoken" if not started else
                                               f"ended with {ending[0] if ending else 'nothing'}")))

        # Control: a long answer, then Orca's stop key.
        mark = time.time()
        key(ASK)
        wait_until(lambda: [t for t, text in orlo_out.spoken(mark) if "harbour" in text], 30,
                   "the long answer")
        answer_started = wait_until(lambda: [stamp for stamp, text in speech.synthesis(mark)[0]
                                             if "harbour" in text], 30,
                                    "the long answer reaching synthesis")[0]
        time.sleep(max(0, answer_started + 1.0 - time.time()))
        pressed = key("ctrl")
        time.sleep(2)
        _, endings = speech.synthesis(pressed)
        stops = [stamp - pressed for stamp, kind in endings if kind == "STOP"]
        ends = [stamp - pressed for stamp, kind in endings if kind == "END"]
        results.append(("control", bool(stops) and stops[0] < 0.5 and
                        (not ends or ends[0] > stops[0]),
                        "after Control, Orlo's answer " +
                        (f"stopped in {stops[0]:.2f} s" if stops else "went on")))
    finally:
        for name, process in reversed(processes):
            if process.poll() is not None:
                continue
            # Orca ignores SIGTERM while it talks to the bus.
            process.send_signal(signal.SIGKILL if name == "orca" else signal.SIGTERM)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        subprocess.run(["secret-tool", "clear", "account", "com.tarvin.Orlo.OAIApiKey"],
                       check=False)
        server.server.shutdown()


def main():
    orlo = os.path.abspath(sys.argv[1])
    for program in ("orca", "zenity", "speech-dispatcher", "xdotool", "gsettings"):
        if not shutil.which(program):
            print(f"no {program}")
            sys.exit(77)
    if not os.environ.get("DISPLAY"):
        print("no X display")
        sys.exit(77)
    keep = os.environ.get("ORLO_KEEP_LOGS")
    work = keep if keep else tempfile.mkdtemp(prefix="orlo-orca.")
    os.makedirs(work, exist_ok=True)
    results = []
    try:
        run(orlo, work, results)
    except Failure as failure:
        results.append(("setup", False, str(failure)))
    for name, passed, detail in results:
        print(f"{'PASS' if passed else 'FAIL'} {name}: {detail}")
    failed = [name for name, passed, _ in results if not passed]
    if failed:
        for name in ("orlo.log", "orca.log"):
            path = os.path.join(work, name)
            if os.path.exists(path):
                print(f"---- {name} (last lines)")
                print("".join(open(path, errors="replace").readlines()[-25:]))
        print("queued speech:")
        for stamp, text, orca_ in SpeechLog(os.path.join(work, "speechd",
                                                         "speech-dispatcher.log")).queued():
            print(f"  {stamp:.3f} {'Orca' if orca_ else 'Orlo'}: {text}")
    if not keep:
        shutil.rmtree(work, ignore_errors=True)
    print(f"orca scenario: {len(results) - len(failed)} of {len(results)} checks passed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
