#!/usr/bin/env python3
"""A web server on 127.0.0.1 that answers as a remote server over a real network does.

  latency_server.py DIRECTORY COUNTS_FILE

It waits 40 ms on each new connection and 20 ms before each response, sets
TCP_NODELAY as real servers do, and keeps connections open (HTTP/1.1
keep-alive, Content-Length from the file). It prints its port on standard
output and keeps the connections it accepted and the requests it answered so
far in COUNTS_FILE, as "CONNECTIONS REQUESTS".

The benchmarks start it with start() and stop it with stop(); it runs in a
process of its own so that serving never competes with the measuring script
for Python's interpreter lock.
"""
import http.server
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

CONNECTION_DELAY = 0.040
RESPONSE_DELAY = 0.020
MODEL = "40 ms per new connection and 20 ms before each response"


class Counts:
    """The counts, written out whole on every change so that a reader never
    sees half of them."""

    def __init__(self):
        self.lock = threading.Lock()
        self.path = None
        self.connections = 0
        self.requests = 0

    def add(self, connections=0, requests=0):
        with self.lock:
            self.connections += connections
            self.requests += requests
            with open(self.path + ".new", "w") as out:
                out.write("%d %d\n" % (self.connections, self.requests))
            os.replace(self.path + ".new", self.path)


COUNTS = Counts()


class LatencyHandler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keep-alive, with Content-Length from the file

    def setup(self):
        time.sleep(CONNECTION_DELAY)
        COUNTS.add(connections=1)
        super().setup()
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def send_head(self):
        time.sleep(RESPONSE_DELAY)
        COUNTS.add(requests=1)
        return super().send_head()

    def log_message(self, *arguments):
        pass


def serve(directory, counts_path):
    """Serves on a free port of 127.0.0.1 and says which on standard output."""
    COUNTS.path = counts_path
    COUNTS.add()
    handler = lambda *a, **k: LatencyHandler(*a, directory=directory, **k)
    http.server.ThreadingHTTPServer.daemon_threads = True
    # A backlog of 5, socketserver's default, drops connections that arrive
    # together (eight downloads at once) and the client waits a second to
    # try again; real servers listen with a longer one.
    http.server.ThreadingHTTPServer.request_queue_size = 128
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


def traffic_text(connections, requests):
    """"1 connection for 200 requests", as the rows' notes say it."""
    return "%d connection%s for %d request%s" % (connections, "" if connections == 1 else "s",
                                                  requests, "" if requests == 1 else "s")


class Server:
    """The server process serving one directory, with its base URL."""

    def __init__(self, directory):
        self.scratch = tempfile.mkdtemp(prefix="latency-server-")
        self.counts_path = os.path.join(self.scratch, "counts")
        self.process = subprocess.Popen([sys.executable, os.path.abspath(__file__), directory,
                                         self.counts_path],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        port = self.process.stdout.readline().strip()
        if not port.isdigit():
            self.stop()
            sys.exit("the latency web server on 127.0.0.1 did not start")
        self.base = "http://127.0.0.1:%d/" % int(port)

    def counts(self):
        """(connections, requests) served so far."""
        with open(self.counts_path) as counts:
            connections, requests = counts.read().split()
        return int(connections), int(requests)

    def stop(self):
        self.process.kill()
        self.process.wait()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    serve(sys.argv[1], sys.argv[2])
