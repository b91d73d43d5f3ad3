#!/usr/bin/env python3
"""A loopback server that answers as today's llama.cpp server (with a vision model loaded)
and today's Ollama (one text model, one vision model) do, on one port. Prints its port, then
one line per request: the path, the model asked for, the prompt's first words and whether
the picture was a JPEG."""
import base64
import json
import sys
from http.server import BaseHTTPRequestHandler, HTTPServer


def is_jpeg(data):
    return base64.b64decode(data).startswith(b"\xff\xd8\xff")


class Handler(BaseHTTPRequestHandler):
    def answer(self, value):
        data = json.dumps(value).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        print("GET", self.path, flush=True)
        if self.path == "/props":
            self.answer({"modalities": {"vision": True}, "chat_template": "{{ messages }}"})
        elif self.path == "/v1/models":
            self.answer({"object": "list", "data": [{"id": "gemma-3-4b", "object": "model"}]})
        elif self.path == "/api/tags":
            self.answer({"models": [
                {"name": "llama3:8b", "details": {"families": ["llama"]}},
                {"name": "gemma3:4b", "details": {"families": ["gemma3"]}}]})
        else:
            self.send_error(404)

    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
        if self.path == "/api/show":
            print("show", body["model"], flush=True)
            vision = body["model"].startswith("gemma3")
            self.answer({"details": {"families": ["x"]},
                         "capabilities": ["completion"] + (["vision"] if vision else [])})
        elif self.path == "/api/generate":
            print("generate", body["model"], body["prompt"][:40],
                  "jpeg" if is_jpeg(body["images"][0]) else "not-jpeg", flush=True)
            self.answer({"model": body["model"], "response": "An Ollama harbour.", "done": True})
        elif self.path == "/v1/chat/completions":
            parts = body["messages"][-1]["content"]
            text = next(p["text"] for p in parts if p["type"] == "text")
            url = next(p["image_url"]["url"] for p in parts if p["type"] == "image_url")
            prefix = "data:image/jpeg;base64,"
            jpeg = url.startswith(prefix) and is_jpeg(url[len(prefix):])
            print("chat", body.get("model"), text[:40], "jpeg" if jpeg else "not-jpeg",
                  flush=True)
            self.answer({"choices": [{"message": {"role": "assistant",
                                                  "content": "A llama.cpp harbour."}}]})
        else:
            self.send_error(404)

    def log_message(self, *args):
        pass


server = HTTPServer(("127.0.0.1", 0), Handler)
print("port", server.server_address[1], flush=True)
server.serve_forever()
