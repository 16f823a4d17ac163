#!/usr/bin/env python3
"""A score server that registers players and gives tickets but never answers
a submitted run: for the game's promise to wait at most 5 s at exit.

  silent_server.py PORT_FILE     (writes the port it listens on to PORT_FILE)"""
import http.server
import json
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", 0))
        self.rfile.read(length)
        if self.path == "/api/v1/runs":
            time.sleep(120)  # never answers in time
            return
        body = {"/api/v1/players": {"player": 1, "token": "ab" * 32},
                "/api/v1/tickets": {"ticket": 1, "seed": 20261215}}.get(self.path)
        self.send_response(201 if body else 404)
        self.send_header("Content-Type", "application/json")
        data = json.dumps(body or {"error": "no"}).encode()
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(sys.argv[1], "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
