#!/usr/bin/env python3
"""A loopback chat-completions server for the end-to-end test: answers an Explore request
with one fenced area and any other request with a fixed description. Prints its port, then
one line per request with the model, the key it was given and the prompt's first words."""
import json
import sys
from http.server import BaseHTTPRequestHandler, HTTPServer

AREAS = """Here you are:
```json
[{"label": "Button", "uid": 1, "description": "Saves the page", "content": "Lighthouse",
  "boundingBox": [0.1, 0.1, 0.3, 0.1]}]
```"""


class Handler(BaseHTTPRequestHandler):
    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
        prompt = body["messages"][1]["content"][0]["text"]
        key = self.headers.get("Authorization", "")
        print("request", body["model"], key, prompt[:40].replace("\n", " "), flush=True)
        content = AREAS if prompt.startswith("Process the provided image") else "A quiet harbour."
        answer = json.dumps({
            "choices": [{"message": {"role": "assistant", "content": content}}],
            "usage": {"prompt_tokens": 10, "completion_tokens": 5, "total_tokens": 15},
        }).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *args):
        pass


server = HTTPServer(("127.0.0.1", 0), Handler)
print("port", server.server_address[1], flush=True)
server.serve_forever()
