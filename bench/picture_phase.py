#!/usr/bin/env python3
"""The default mode's -p picture phase under a network's latency.

  picture_phase.py BINARY WORKDIR [--repeat N]

A web server on 127.0.0.1 (this script, run with --serve) waits 40 ms on each
new connection and 20 ms before each response, with TCP_NODELAY, as a remote
server over a real network does. It serves 50 pages whose bodies show 600
pictures, 30 of them distinct (10 KB each). Measured:
  - pagequilt -p over the chain: the time from its ">> getting pictures..."
    line to its exit, i.e. the picture phase alone;
  - the floor: eight wget running side by side over the 30 distinct URLs
    (xargs -P 8), the same command line as the tool's for each.
Times are the best of N runs (default 5) after one warm-up round, the tool and
the floor taking turns. Prints one row of the Markdown table of bench/README.md.
"""
import argparse
import http.server
import os
import shutil
import socket
import subprocess
import sys
import time

PAGES = 50
PICTURES_PER_PAGE = 12
DISTINCT_PICTURES = 30
PICTURE_BYTES = 10 * 1024
CONNECTION_DELAY = 0.040
RESPONSE_DELAY = 0.020
PARALLEL_WGETS = 8
TARGET = 1.5


class LatencyHandler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keep-alive, with Content-Length from the file

    def setup(self):
        time.sleep(CONNECTION_DELAY)
        super().setup()
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def send_head(self):
        time.sleep(RESPONSE_DELAY)
        return super().send_head()

    def log_message(self, *arguments):
        pass


def serve(directory):
    """Serves on a free port of 127.0.0.1 and says which on standard output."""
    handler = lambda *a, **k: LatencyHandler(*a, directory=directory, **k)
    http.server.ThreadingHTTPServer.daemon_threads = True
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


def start_server(directory):
    server = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--serve", directory],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    port = server.stdout.readline().strip()
    if not port.isdigit():
        server.kill()
        sys.exit("the latency web server on 127.0.0.1 did not start")
    return server, "http://127.0.0.1:%d/" % int(port)


def make_site(site):
    """Pages p01.html ... p50.html in a chain, each showing 12 of the 30 pictures."""
    if os.path.exists(os.path.join(site, "p%02d.html" % PAGES)):
        return
    os.makedirs(os.path.join(site, "img"), exist_ok=True)
    for picture in range(DISTINCT_PICTURES):
        with open(os.path.join(site, "img", "pic%02d.png" % picture), "wb") as out:
            out.write(bytes([picture]) * PICTURE_BYTES)
    for page in range(1, PAGES + 1):
        shown = [(page * PICTURES_PER_PAGE + k) % DISTINCT_PICTURES
                 for k in range(PICTURES_PER_PAGE)]
        body = "".join('<p><img src="img/pic%02d.png"></p>\n' % picture for picture in shown)
        following = '<a href="p%02d.html">next</a>' % (page + 1) if page < PAGES else ""
        with open(os.path.join(site, "p%02d.html" % page), "w") as out:
            out.write("<html><body><h1>Page %d</h1><hr>\n%s<hr>%s</body></html>\n"
                      % (page, body, following))


def fresh_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def tool_picture_phase(binary, start, run_dir):
    tool = subprocess.Popen([binary, "-p", start], cwd=run_dir, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    phase_start = None
    for line in tool.stdout:
        if line.startswith(b">> getting pictures...") and phase_start is None:
            phase_start = time.perf_counter()
    errors = tool.stderr.read()
    tool.wait()
    end = time.perf_counter()
    if tool.returncode != 0 or phase_start is None or errors:
        sys.exit("pagequilt failed (%d): %s" % (tool.returncode, errors.decode()))
    pictures = os.listdir(os.path.join(run_dir, "out", "pictures"))
    if len(pictures) != DISTINCT_PICTURES:
        sys.exit("pagequilt left %d pictures, not %d" % (len(pictures), DISTINCT_PICTURES))
    return end - phase_start


def parallel_wgets(urls, run_dir):
    start = time.perf_counter()
    subprocess.run(["xargs", "-P", str(PARALLEL_WGETS), "-n", "1", "wget", "-q",
                    "-P" + os.path.join(run_dir, "pictures")],
                   input="\n".join(urls).encode(), check=True)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("binary", nargs="?")
    parser.add_argument("workdir", nargs="?")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--serve", metavar="DIRECTORY", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.serve:
        serve(args.serve)
        return
    binary = os.path.abspath(args.binary)
    site = os.path.join(os.path.abspath(args.workdir), "chains", "pictures-50")
    run_dir = os.path.join(os.path.abspath(args.workdir), "scratch-pictures")
    make_site(site)

    server, base = start_server(site)
    try:
        urls = [base + "img/pic%02d.png" % picture for picture in range(DISTINCT_PICTURES)]
        best_tool = best_floor = float("inf")
        for _ in range(args.repeat + 1):  # the first round warms the caches up
            best_tool = min(best_tool, tool_picture_phase(binary, base + "p01.html",
                                                          fresh_dir(run_dir)))
            best_floor = min(best_floor, parallel_wgets(urls, fresh_dir(run_dir)))
    finally:
        server.kill()
        server.wait()
        shutil.rmtree(run_dir, ignore_errors=True)

    ratio = best_tool / best_floor
    print("\nPicture phase of -p, 40 ms per new connection and 20 ms before each response; "
          "best of %d runs.\n" % args.repeat)
    print("| run | pagequilt | floor | floor time | ratio | target | met |")
    print("|---|---:|---|---:|---:|---:|---|")
    print("| -p picture phase, 50 pages showing 600 pictures, 30 distinct | %.3f s | "
          "8 parallel wget over the 30 URLs | %.3f s | %.2fx | %.2fx | %s |"
          % (best_tool, best_floor, ratio, TARGET, "yes" if ratio <= TARGET else "no"))


if __name__ == "__main__":
    main()
