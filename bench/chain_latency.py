#!/usr/bin/env python3
"""Remote page chains under a network's latency, printed as Markdown rows.

  chain_latency.py BINARY WORKDIR [--repeat N]

The web server of latency_server.py on 127.0.0.1 (40 ms on each new
connection, 20 ms before each response, TCP_NODELAY, keep-alive) serves the
200-page chain of 16 KB pages that make_chain.py writes (manual-200 under
WORKDIR/chains, shared with whole_run.py). Measured:
  - book mode, pagequilt --book URL, against one wget -q -i LIST over the same
    200 URLs into a scratch directory: the floor of following a chain over
    one kept-alive connection;
  - book mode over the whole 1,002-page DocBook book of make_docbook.py,
    whose contents page lets it fetch the listed pages ahead, against one
    wget -q -i LIST over its pages in reading order (target 0.35x);
  - the default mode, pagequilt URL, against the bare loop of 200 wget in
    bash with the tool's own command line for each page (as the remote row of
    whole_run.py, under the latency).
Before timing, book mode must merge all 200 pages. Times are the best of N
runs (default 5) after one warm-up round, the tool and its floor taking turns.
"""
import contextlib
import os
import shutil
import subprocess

import latency_server
import whole_run

PAGES = 200


@contextlib.contextmanager
def latency_base(directory):
    with latency_server.Server(directory) as server:
        yield server.base


def book_chain_row(binary, scratch, directory, repeat):
    """Book mode against one wget -i; also the connections of one book-mode run."""
    pages = whole_run.pages_of(directory)
    run_dir = os.path.join(scratch, "run")
    list_path = os.path.join(scratch, "urls.txt")
    with latency_server.Server(directory) as server:
        urls = [server.base + os.path.basename(page) for page in pages]
        with open(list_path, "w") as out:
            out.write("\n".join(urls) + "\n")
        before = server.counts()
        whole_run.check_whole_book(binary, scratch, urls)
        traffic = [after - earlier for earlier, after in zip(before, server.counts())]
        tool, floor_time = whole_run.best_seconds(
            [lambda: whole_run.run_tool(whole_run.tool_command(binary, urls[0], False, book=True),
                                        run_dir),
             lambda: subprocess.run(["wget", "-q", "-P", "pages", "-i", list_path], cwd=run_dir,
                                    check=True)],
            lambda: whole_run.fresh_dir(run_dir), repeat)
    row = ("%d pages under latency, --book" % len(pages), tool,
           "one wget -i over the %d URLs" % len(pages), floor_time, 1.15)
    return row, traffic


def book_manual_row(binary, scratch, directory, repeat):
    """The whole 1,002-page DocBook book, which has a contents page, so that
    book mode fetches the listed pages ahead; against one wget -i over its
    page list. Book mode must merge every page first."""
    pages = [os.path.relpath(page, directory) for page in whole_run.book_pages(directory)]
    run_dir = os.path.join(scratch, "run")
    list_path = os.path.join(scratch, "book-urls.txt")
    with latency_server.Server(directory) as server:
        urls = [server.base + page for page in pages]
        with open(list_path, "w") as out:
            out.write("\n".join(urls) + "\n")
        whole_run.check_whole_book(binary, scratch, urls)
        tool, floor_time = whole_run.best_seconds(
            [lambda: whole_run.run_tool(whole_run.tool_command(binary, urls[0], False, book=True),
                                        run_dir),
             lambda: subprocess.run(["wget", "-q", "-P", "pages", "-i", list_path], cwd=run_dir,
                                    check=True)],
            lambda: whole_run.fresh_dir(run_dir), repeat)
    return ("%d-page manual with contents under latency, --book" % len(pages), tool,
            "one wget -i over the %d URLs" % len(pages), floor_time, 0.35)


def main():
    args = whole_run.bench_arguments(__doc__)
    binary = args.binary
    chains = os.path.join(args.workdir, "chains")
    scratch = os.path.join(args.workdir, "scratch-latency")
    chain = whole_run.make_chain(chains, "manual-%d" % PAGES, "manual", PAGES)

    whole_run.fresh_dir(scratch)
    book_row, traffic = book_chain_row(binary, scratch, chain, args.repeat)
    manual_row = book_manual_row(binary, scratch, whole_run.make_book(chains, "docbook-1000", 50,
                                                                      19), args.repeat)
    default_row = whole_run.remote_row(binary, scratch, chain, False, args.repeat,
                                       server=latency_base, label="%d pages under latency")
    shutil.rmtree(scratch, ignore_errors=True)

    print("\nPage chains over HTTP, %s; best of %d runs.\n" % (latency_server.MODEL, args.repeat))
    whole_run.print_times([book_row, manual_row, default_row])
    print("\nBook mode over the %d pages opened %s."
          % (PAGES, latency_server.traffic_text(*traffic)))


if __name__ == "__main__":
    main()
