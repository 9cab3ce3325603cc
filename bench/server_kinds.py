#!/usr/bin/env python3
"""Book mode against the servers people point it at, printed as Markdown rows.

  server_kinds.py BINARY WORKDIR [--repeat N]

The 1,002-page DocBook book of make_docbook.py (docbook-1000 under
WORKDIR/chains, shared with whole_run.py), served on 127.0.0.1 by:
  - python3 -m http.server itself: a thread for each connection, a listen
    queue of 5 (socketserver's default), a connection for each answer
    (HTTP/1.0), so that connections that arrive together beyond the queue
    wait for TCP's retransmission, a second;
  - http.server's single-threaded HTTPServer speaking HTTP/1.1: one
    connection at a time, kept alive until the client closes it, the others
    waiting in the queue.
Each against one wget -q -i LIST over the same pages in reading order, the
plainest sequential download (target: never slower, 1.0x). Book mode must
merge every page first. Times are the best of N runs (default 5) after one
warm-up round, the tool and wget taking turns.

On a machine of four CPUs or more the server runs on one CPU of its own.
Left to the scheduler, its speed moved by a fifth from run to run with where
its threads landed (a thread for each connection, one at a time holding
Python's lock), for both clients alike, which hid the clients' difference.
"""
import contextlib
import os
import socket
import subprocess
import sys
import time

import whole_run

ONE_AT_A_TIME = """
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *arguments):
        pass
handler = functools.partial(Handler, directory=sys.argv[1])
http.server.HTTPServer(("127.0.0.1", int(sys.argv[2])), handler).serve_forever()
"""

SERVERS = [
    ("python3 -m http.server (queue of 5, a connection per answer)",
     lambda directory, port: [sys.executable, "-m", "http.server", "--bind", "127.0.0.1",
                              "--directory", directory, str(port)]),
    ("one connection at a time, kept alive",
     lambda directory, port: [sys.executable, "-c", ONE_AT_A_TIME, directory, str(port)]),
]


def one_cpu_of_its_own():
    """Pins the calling process to the last CPU it may use, when there are four or more."""
    cpus = sorted(os.sched_getaffinity(0))
    if len(cpus) >= 4:
        os.sched_setaffinity(0, {cpus[-1]})


@contextlib.contextmanager
def serving(command_of, directory):
    port = whole_run.free_port()
    server = subprocess.Popen(command_of(directory, port), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, preexec_fn=one_cpu_of_its_own)
    try:
        for _ in range(200):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)
        else:
            sys.exit("the web server on 127.0.0.1 did not start")
        yield "http://127.0.0.1:%d/" % port
    finally:
        server.terminate()
        server.wait()


def server_row(binary, scratch, directory, label, command_of, repeat):
    pages = [os.path.relpath(page, directory) for page in whole_run.book_pages(directory)]
    run_dir = os.path.join(scratch, "run")
    list_path = os.path.join(scratch, "urls.txt")
    with serving(command_of, directory) as base:
        urls = [base + page for page in pages]
        with open(list_path, "w") as out:
            out.write("\n".join(urls) + "\n")
        whole_run.check_whole_book(binary, scratch, urls)
        tool, floor_time = whole_run.best_seconds(
            [lambda: whole_run.run_tool(whole_run.tool_command(binary, urls[0], False, book=True),
                                        run_dir),
             lambda: subprocess.run(["wget", "-q", "-P", "pages", "-i", list_path], cwd=run_dir,
                                    check=True)],
            lambda: whole_run.fresh_dir(run_dir), repeat)
    return ("%d pages, %s, --book" % (len(pages), label), tool,
            "one wget -i over the %d URLs" % len(pages), floor_time, 1.0)


def main():
    args = whole_run.bench_arguments(__doc__)
    chains = os.path.join(args.workdir, "chains")
    scratch = whole_run.fresh_dir(os.path.join(args.workdir, "scratch-servers"))
    book = whole_run.make_book(chains, "docbook-1000", 50, 19)
    rows = [server_row(args.binary, scratch, book, label, command_of, args.repeat)
            for label, command_of in SERVERS]
    print("\nBook mode against servers that take few connections; best of %d runs.\n"
          % args.repeat)
    whole_run.print_times(rows)


if __name__ == "__main__":
    main()
