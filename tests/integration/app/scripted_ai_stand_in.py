#!/usr/bin/env python3
"""A loopback chat-completions server whose next answer the test chooses: it reads the name of
a behaviour from the file given as its argument at every request. Several behaviours quote the
key the request carried, the way some services and proxies do in their error messages, so a
test can tell whether such words reach Orlo's output. Prints its port, then one line per
request: its number, the behaviour and whether a key came with it (never the key itself).

Behaviours: ok, explore, stream_ok, quote_401, quote_500, quote_in_200, quote_broken_json,
quote_in_answer, stream_quote_error, stream_quote_text, huge (1 GB, unless the size is given
as huge:BYTES), hang (headers, then nothing), silent (no headers at all), close (the
connection dropped at once). stream_* answer in server-sent events."""
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

AREAS = """Here you are:
```json
[{"label": "Button", "uid": 1, "description": "Saves the page", "content": "Lighthouse",
  "boundingBox": [0.1, 0.1, 0.3, 0.1]}]
```"""
behaviour_file = sys.argv[1]
count = 0
count_lock = threading.Lock()


def chat(content):
    return json.dumps({
        "choices": [{"message": {"role": "assistant", "content": content}}],
        "usage": {"prompt_tokens": 10, "completion_tokens": 5, "total_tokens": 15},
    }).encode()


def event(data):
    return b"data: " + json.dumps(data).encode() + b"\n\n"


def delta(text):
    return event({"choices": [{"delta": {"content": text}}]})


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def send(self, status, body, content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        global count
        length = int(self.headers.get("Content-Length", 0))
        self.rfile.read(length)
        authorization = self.headers.get("Authorization", "")
        key = authorization[len("Bearer "):] if authorization.startswith("Bearer ") else ""
        with count_lock:
            count += 1
            number = count
        try:
            behaviour = open(behaviour_file).read().strip()
        except OSError:
            behaviour = "ok"
        print("request", number, behaviour, "with-key" if key else "no-key", flush=True)
        quoted = f"Incorrect API key provided: {key}. You can find your API key at the site."
        try:
            self.answer(behaviour, key, quoted)
        except (BrokenPipeError, ConnectionResetError):
            print("client left", number, flush=True)

    def answer(self, behaviour, key, quoted):
        error = json.dumps({"error": {"message": quoted, "type": "invalid_request_error",
                                      "code": "invalid_api_key"}}).encode()
        if behaviour == "ok":
            self.send(200, chat("A quiet harbour."))
        elif behaviour == "explore":
            self.send(200, chat(AREAS))
        elif behaviour == "quote_401":
            self.send(401, error)
        elif behaviour == "quote_500":
            self.send(500, error)
        elif behaviour == "quote_in_200":
            self.send(200, error)
        elif behaviour == "quote_broken_json":
            self.send(200, b'{"choices": [{"message": {"content": "' + key.encode() + b' ')
        elif behaviour == "quote_in_answer":
            self.send(200, chat(f"Your key is {key}. A quiet harbour."))
        elif behaviour.startswith("stream_"):
            self.send_response(200)
            self.send_header("Content-Type", "text/event-stream")
            self.end_headers()
            if behaviour == "stream_ok":
                events = [delta("A streamed "), delta("harbour."), b"data: [DONE]\n\n"]
            elif behaviour == "stream_quote_text":
                # The key cut between two events, as a stream may cut any text.
                half = len(key) // 2
                events = [delta("Your key is " + key[:half]), delta(key[half:] + ". Done."),
                          b"data: [DONE]\n\n"]
            else:
                events = [delta("Starting. "), event({"error": {"message": quoted}})]
            for piece in events:
                self.wfile.write(piece)
                self.wfile.flush()
                time.sleep(0.05)
            self.close_connection = True
        elif behaviour.startswith("huge"):
            size = int(behaviour.split(":")[1]) if ":" in behaviour else 1 << 30
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            chunk = b"x" * (1 << 20)
            sent = 0
            while sent < size:
                part = chunk[:min(len(chunk), size - sent)]
                self.wfile.write(part)
                sent += len(part)
            print("sent", sent, flush=True)
        elif behaviour == "hang":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b'{"choices": [')
            self.wfile.flush()
            time.sleep(3600)
        elif behaviour == "silent":
            time.sleep(3600)
        elif behaviour == "close":
            self.close_connection = True
            self.connection.close()
        else:
            self.send(200, chat("unknown behaviour " + behaviour))

    def log_message(self, *args):
        pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print("port", server.server_address[1], flush=True)
server.serve_forever()
