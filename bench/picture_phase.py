#!/usr/bin/env python3
"""The -p picture phase of the default mode and of book mode under a network's latency.

  picture_phase.py BINARY WORKDIR [--repeat N]

A web server on 127.0.0.1 (latency_server.py) waits 40 ms on each new
connection and 20 ms before each response, with TCP_NODELAY and keep-alive, as
a remote server over a real network does. It serves 50 pages whose bodies show
600 pictures, 30 of them distinct (10 KB each). Measured:
  - pagequilt -p over the chain: the time from its ">> getting pictures..."
    line to its exit, i.e. the picture phase alone;
  - pagequilt --book -p over the chain: its whole run less the whole run of
    pagequilt --book without -p (book mode may fetch pictures while it still
    follows the chain, before it prints that line);
  - the floor of both: eight wget running side by side over the 30 distinct
    URLs (xargs -P 8), the default mode's command line for each.
Times are the best of N runs (default 5) after one warm-up round, the runs
taking turns. Prints rows of the Markdown table of bench/README.md.
"""
import os
import re
import shutil
import subprocess
import sys
import time

import latency_server
import whole_run

PAGES = 50
PICTURES_PER_PAGE = 12
DISTINCT_PICTURES = 30
PICTURE_BYTES = 10 * 1024
PARALLEL_WGETS = 8
TARGET = 1.5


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


def timed_run(command, run_dir):
    """Runs pagequilt; returns its wall time, the time from its
    ">> getting pictures..." line to its exit (None without that line), and
    its standard output. Stops the benchmark when the run failed."""
    start = time.perf_counter()
    tool = subprocess.Popen(command, cwd=run_dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    phase_start = None
    output = []
    for line in tool.stdout:
        output.append(line)
        if line.startswith(b">> getting pictures...") and phase_start is None:
            phase_start = time.perf_counter()
    errors = tool.stderr.read()
    tool.wait()
    end = time.perf_counter()
    if tool.returncode != 0 or errors:
        sys.exit("%s failed (%d): %s" % (" ".join(command), tool.returncode, errors.decode()))
    phase = None if phase_start is None else end - phase_start
    return end - start, phase, b"".join(output).decode(errors="replace")


def check_pictures(run_dir, what):
    pictures = os.listdir(os.path.join(run_dir, "out", "pictures"))
    if len(pictures) != DISTINCT_PICTURES:
        sys.exit("%s left %d pictures, not %d" % (what, len(pictures), DISTINCT_PICTURES))


def default_picture_phase(binary, start, run_dir):
    _, phase, _ = timed_run([binary, "-p", start], run_dir)
    if phase is None:
        sys.exit("pagequilt -p printed no \">> getting pictures...\" line")
    check_pictures(run_dir, "pagequilt -p")
    return phase


def book_whole_run(binary, start, run_dir, pictures):
    """The wall time of pagequilt --book [-p] over the whole chain, and the
    time of its lines from ">> getting pictures..." on."""
    options = ["--book"] + (["-p"] if pictures else [])
    wall, phase, output = timed_run([binary] + options + [start], run_dir)
    merged = re.search(r">> Merged (\d+) files\.", output)
    if not merged or int(merged.group(1)) != PAGES:
        sys.exit("pagequilt %s did not merge the %d pages: %s"
                 % (" ".join(options), PAGES, output[-500:]))
    if pictures:
        check_pictures(run_dir, "pagequilt --book -p")
    return wall, phase


def parallel_wgets(urls, run_dir):
    start = time.perf_counter()
    subprocess.run(["xargs", "-P", str(PARALLEL_WGETS), "-n", "1", "wget", "-q",
                    "-P" + os.path.join(run_dir, "pictures")],
                   input="\n".join(urls).encode(), check=True)
    return time.perf_counter() - start


class Best:
    """The shortest of the times given to it."""

    def __init__(self):
        self.time = float("inf")

    def add(self, seconds):
        self.time = min(self.time, seconds)
        return seconds


def print_row(label, tool, floor_time):
    ratio = tool / floor_time
    print("| %s | %.3f s | 8 parallel wget over the 30 URLs | %.3f s | %.2fx | %.2fx | %s |"
          % (label, tool, floor_time, ratio, TARGET, "yes" if ratio <= TARGET else "no"))


def measure(binary, server, run_dir, repeat):
    start = server.base + "p01.html"
    urls = [server.base + "img/pic%02d.png" % picture for picture in range(DISTINCT_PICTURES)]
    default, floor, book, book_pictures, book_phase = Best(), Best(), Best(), Best(), Best()
    book_traffic = [None, None]  # (connections, requests) of one run without and with -p
    for _ in range(repeat + 1):  # the first round warms the caches up
        default.add(default_picture_phase(binary, start, whole_run.fresh_dir(run_dir)))
        floor.add(parallel_wgets(urls, whole_run.fresh_dir(run_dir)))
        for pictures, best in ((False, book), (True, book_pictures)):
            before = server.counts()
            wall, phase = book_whole_run(binary, start, whole_run.fresh_dir(run_dir), pictures)
            after = server.counts()
            best.add(wall)
            if pictures and phase is not None:
                book_phase.add(phase)
            book_traffic[pictures] = tuple(b - a for a, b in zip(before, after))
    return default, floor, book, book_pictures, book_phase, book_traffic


def main():
    args = whole_run.bench_arguments(__doc__)
    site = os.path.join(args.workdir, "chains", "pictures-50")
    run_dir = os.path.join(args.workdir, "scratch-pictures")
    make_site(site)

    with latency_server.Server(site) as server:
        default, floor, book, book_pictures, book_phase, traffic = measure(
            args.binary, server, run_dir, args.repeat)
    shutil.rmtree(run_dir, ignore_errors=True)

    print("\nPicture phase of -p, %s; best of %d runs.\n" % (latency_server.MODEL, args.repeat))
    print("| run | pagequilt | floor | floor time | ratio | target | met |")
    print("|---|---:|---|---:|---:|---:|---|")
    print_row("-p picture phase, 50 pages showing 600 pictures, 30 distinct", default.time,
              floor.time)
    print_row("--book -p picture phase (whole run less --book alone), same pages",
              book_pictures.time - book.time, floor.time)
    print("\nBook mode over these 50 pages: %.3f s without -p, %.3f s with -p, %.3f s from its "
          "\">> getting pictures...\" line to its exit. One run opened %s without -p, %s with -p."
          % (book.time, book_pictures.time, book_phase.time,
             latency_server.traffic_text(*traffic[False]),
             latency_server.traffic_text(*traffic[True])))


if __name__ == "__main__":
    main()
