#!/usr/bin/env python3
"""Whole-run benchmarks of the pagequilt binary, printed as a Markdown table.

  whole_run.py BINARY WORKDIR [--repeat N] [--book-only]

Generates the chains with make_chain.py and make_docbook.py under
WORKDIR/chains (once; kept for later runs), then measures:
  - local merges against cat of the same page files into one file (with -p:
    cat, then cp of the pictures directory), the floor of any local merge;
  - a remote merge over loopback HTTP against the same wget commands run
    alone by a shell loop, the floor of the remote mode;
  - book mode (--book) over chunked DocBook output against the HTML parser
    alone reading and parsing the same pages (pagequilt_parse_pages, built
    beside BINARY with the benchmarks);
  - the e-book (--epub) over the same output against --book;
  - the PDF (--pdf) over the same output against headless Chromium printing
    the tool's own --book output of it (made beforehand, not timed), where
    Chromium is installed;
  - peak memory (GNU time's maximum resident set size) against three times
    the largest page plus 8 MB, in book mode plus 16 MB and 1 KB a page.
Times are the best of N runs (default 5) after one warm-up round, the tool
and its floor taking turns, so that every file is in the page cache for both
and load from elsewhere on the machine falls on both alike.
"""
import argparse
import contextlib
import os
import re
import resource
import shutil
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MEGABYTE = 1 << 20


def make_chain(chains, name, kind, count):
    directory = os.path.join(chains, name)
    if not os.path.exists(os.path.join(directory, "p00001.html")):
        subprocess.run([sys.executable, os.path.join(HERE, "make_chain.py"), kind, str(count),
                        directory], check=True)
    return directory


def make_book(chains, name, chapters, sections):
    """A chunked DocBook book; its pages in reading order are listed in
    chain.txt of the returned directory."""
    directory = os.path.join(chains, name)
    if not os.path.exists(os.path.join(directory, "chain.txt")):
        subprocess.run([sys.executable, os.path.join(HERE, "make_docbook.py"), str(chapters),
                        str(sections), directory], check=True)
    return directory


def book_pages(directory):
    with open(os.path.join(directory, "chain.txt")) as chain:
        return chain.read().split()


def pages_of(directory):
    return sorted(os.path.join(directory, name) for name in os.listdir(directory)
                  if name.endswith(".html"))


def fresh_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def children_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def best_times(runs, prepare, repeat):
    """Shortest wall time and shortest CPU time (user + system of the
    processes it ran) of each run() over the repetitions, each run after
    prepare() (not timed). The runs take turns, so that a burst of load from
    elsewhere on the machine falls on all of them alike."""
    wall = [float("inf")] * len(runs)
    cpu = [float("inf")] * len(runs)
    for _ in range(repeat + 1):  # the first round warms the caches up
        for index, run in enumerate(runs):
            prepare()
            start, start_cpu = time.perf_counter(), children_cpu_seconds()
            run()
            wall[index] = min(wall[index], time.perf_counter() - start)
            cpu[index] = min(cpu[index], children_cpu_seconds() - start_cpu)
    return wall, cpu


def best_seconds(runs, prepare, repeat):
    """The shortest wall times of best_times()."""
    return best_times(runs, prepare, repeat)[0]


def tool_command(binary, start, pictures, book=False, extra=()):
    return ([binary] + (["-p"] if pictures else []) + (["--book"] if book else []) + list(extra)
            + [start])


def run_tool(command, cwd):
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit("pagequilt failed (%d): %s" % (done.returncode, done.stderr.decode()))


def local_row(binary, scratch, directory, label, pictures, repeat):
    pages = pages_of(directory)
    run_dir = os.path.join(scratch, "run")

    def floor():
        with open(os.path.join(run_dir, "all.html"), "wb") as out:
            subprocess.run(["cat"] + pages, stdout=out, check=True)
        if pictures:
            subprocess.run(["cp", "-r", os.path.join(directory, "images"),
                            os.path.join(run_dir, "pictures")], check=True)

    tool, floor_time = best_seconds(
        [lambda: run_tool(tool_command(binary, pages[0], pictures), run_dir), floor],
        lambda: fresh_dir(run_dir), repeat)
    what = "cat + cp of the pictures" if pictures else "cat"
    return (label + (", -p" if pictures else ""), tool, what, floor_time, 3.0)


def check_whole_book(binary, scratch, pages, extra=()):
    """Stops the benchmark unless book mode merges every page of the chain:
    a run that ends early would be timed as a fast one."""
    run_dir = fresh_dir(os.path.join(scratch, "run"))
    done = subprocess.run(tool_command(binary, pages[0], False, book=True, extra=extra),
                          cwd=run_dir,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          errors="replace")
    merged = re.search(r">> Merged (\d+) (?:files|pages)[.;]", done.stdout)
    if done.returncode != 0 or not merged or int(merged.group(1)) != len(pages):
        sys.exit("pagequilt --book did not merge the %d pages of %s (%d): %s%s"
                 % (len(pages), pages[0], done.returncode, done.stdout[-500:], done.stderr))


def book_row(binary, parser, scratch, directory, repeat, extra=()):
    """Book mode against the parser alone; with -p or --single-file (extra) the
    row is reported without a target: those runs also copy or embed files."""
    pages = book_pages(directory)
    check_whole_book(binary, scratch, pages)
    run_dir = os.path.join(scratch, "run")
    chain = os.path.join(directory, "chain.txt")
    (tool, floor_time), cpu = best_times(
        [lambda: run_tool(tool_command(binary, pages[0], False, book=True, extra=extra), run_dir),
         lambda: subprocess.run([parser, chain], stdout=subprocess.DEVNULL, check=True)],
        lambda: fresh_dir(run_dir), repeat)
    label = "%s DocBook pages, --book%s" % (format(len(pages), ","),
                                            "".join(" " + option for option in extra))
    return (label, tool, "Gumbo parsing the same pages", floor_time,
            None if extra else 1.5), cpu


def epub_row(binary, scratch, directory, repeat):
    """The e-book against book mode's HTML document from the same pages: the
    same chain followed and parsed, written as XHTML documents in a ZIP
    container instead of one HTML file."""
    pages = book_pages(directory)
    check_whole_book(binary, scratch, pages, ["--epub"])
    run_dir = os.path.join(scratch, "run")
    (tool, floor_time), cpu = best_times(
        [lambda: run_tool(tool_command(binary, pages[0], False, extra=["--epub"]), run_dir),
         lambda: run_tool(tool_command(binary, pages[0], False, book=True), run_dir)],
        lambda: fresh_dir(run_dir), repeat)
    return ("%s DocBook pages, --epub" % format(len(pages), ","), tool, "pagequilt --book",
            floor_time, 1.3), cpu


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


# python3 -m http.server with a backlog of 128 instead of socketserver's 5,
# which drops connections that arrive together (eight picture downloads at
# once) and makes their clients wait a second to try again.
PLAIN_SERVER = """
import functools, http.server, sys
http.server.ThreadingHTTPServer.daemon_threads = True
http.server.ThreadingHTTPServer.request_queue_size = 128
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[2])), handler).serve_forever()
"""


@contextlib.contextmanager
def plain_server(directory):
    """python3 -m http.server on 127.0.0.1 serving directory; yields its base URL."""
    port = free_port()
    server = subprocess.Popen([sys.executable, "-c", PLAIN_SERVER, directory, str(port)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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


def picture_sources(page):
    with open(page, encoding="utf-8", errors="replace") as text:
        return re.findall(r'<img src="([^"]+)"', text.read())


def remote_row(binary, scratch, directory, pictures, repeat, server=plain_server,
               label="%d pages over HTTP"):
    """The default mode over HTTP against a bash loop of the same wget commands;
    server(directory) serves the chain and yields its base URL."""
    pages = pages_of(directory)
    with server(directory) as base:
        run_dir = os.path.join(scratch, "run")
        start = base + os.path.basename(pages[0])
        # The same downloads as the tool's, one wget each, pages then pictures.
        lines = ["tmp " + base + os.path.basename(page) for page in pages]
        if pictures:
            lines += ["out/pictures " + base + source
                      for page in pages for source in picture_sources(page)]
        urls = os.path.join(scratch, "downloads.txt")
        with open(urls, "w") as out:
            out.write("\n".join(lines) + "\n")
        loop = 'while read -r dir url; do wget -P"$dir" -q "$url"; done < "$1"'
        tool, floor_time = best_seconds(
            [lambda: run_tool(tool_command(binary, start, pictures), run_dir),
             lambda: subprocess.run(["bash", "-c", loop, "bash", urls], cwd=run_dir, check=True)],
            lambda: fresh_dir(run_dir), repeat)
    return ((label % len(pages)) + (", -p" if pictures else ""), tool,
            "%d wget in a shell loop" % len(lines), floor_time, 1.15)


def peak_kilobytes(binary, scratch, start, pictures, book=False, extra=()):
    run_dir = fresh_dir(os.path.join(scratch, "run"))
    done = subprocess.run(["/usr/bin/time", "-v"]
                          + tool_command(binary, start, pictures, book, extra),
                          cwd=run_dir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True, errors="replace")
    if done.returncode != 0:
        sys.exit("pagequilt failed (%d): %s" % (done.returncode, done.stderr))
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr).group(1))


def memory_row(binary, scratch, directory, label, pictures):
    pages = pages_of(directory)
    largest = max(os.path.getsize(page) for page in pages)
    peak = peak_kilobytes(binary, scratch, pages[0], pictures) * 1024
    bound = 3 * largest + 8 * MEGABYTE
    return (label + (", -p" if pictures else ""), largest, peak, bound)


def book_memory_row(binary, scratch, pages, label, pictures=False, extra=()):
    largest = max(os.path.getsize(page) for page in pages)
    peak = peak_kilobytes(binary, scratch, pages[0], pictures, book=not extra, extra=extra) * 1024
    bound = 3 * largest + 16 * MEGABYTE + 1024 * len(pages)
    return (label + (", -p" if pictures else ""), len(pages), largest, peak, bound)


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as info:
        total = int(info.readline().split()[1]) // 1024
    return "%d cores (nproc), %s, %d MB memory, Linux %s" % (
        os.cpu_count(), model, total, os.uname().release)


def megabytes(size):
    if size < MEGABYTE:
        return "%d KB" % (size // 1024)
    return "%.1f MB" % (size / MEGABYTE)


def default_mode(binary, chains, scratch, repeat):
    """The rows of the default mode: times and peak memory."""
    manual = make_chain(chains, "manual-1000", "manual", 1000)
    small = make_chain(chains, "small-10000", "small", 10000)
    remote = make_chain(chains, "manual-200", "manual", 200)
    manual10 = make_chain(chains, "manual-10", "manual", 10)
    manual10k = make_chain(chains, "manual-10000", "manual", 10000)
    huge = make_chain(chains, "huge-50mb", "huge", 50)

    times = []
    for pictures in (False, True):
        times.append(local_row(binary, scratch, manual, "1,000 pages of 16 KB", pictures, repeat))
        times.append(local_row(binary, scratch, small, "10,000 pages of 0.5 KB", pictures,
                               repeat))
    for pictures in (False, True):
        times.append(remote_row(binary, scratch, remote, pictures, repeat))
    memory = [
        memory_row(binary, scratch, manual10, "10 pages of 16 KB", False),
        memory_row(binary, scratch, manual10k, "10,000 pages of 16 KB", False),
        memory_row(binary, scratch, manual10, "10 pages of 16 KB", True),
        memory_row(binary, scratch, manual10k, "10,000 pages of 16 KB", True),
        memory_row(binary, scratch, huge, "one page of 50 MB", False),
    ]
    return times, memory


def chromium_print(document, pdf, profile):
    """Headless Chromium printing the document as --pdf starts it, without
    the flags that keep it off the network (they cost nothing measurable)."""
    shutil.rmtree(profile, ignore_errors=True)
    sandbox = ["--no-sandbox"] if os.geteuid() == 0 else []
    subprocess.run(["chromium", "--headless"] + sandbox +
                   ["--disable-gpu", "--no-first-run", "--user-data-dir=" + profile,
                    "--no-pdf-header-footer", "--print-to-pdf=" + pdf, "file://" + document],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def pdf_row(binary, scratch, directory, repeat):
    """--pdf against Chromium printing the --book output of the same pages;
    None without Chromium. Also the PDF's size in bytes."""
    if shutil.which("chromium") is None:
        return None, None, None
    pages = book_pages(directory)
    book_dir = fresh_dir(os.path.join(scratch, "pdf-book"))
    run_tool(tool_command(binary, pages[0], False, book=True), book_dir)
    document = os.path.join(book_dir, "out", "out.html")
    run_dir = os.path.join(scratch, "run")
    profile = os.path.join(scratch, "chromium-profile")
    sizes = []

    def tool():
        run_tool(tool_command(binary, pages[0], False, extra=["--pdf"]), run_dir)
        sizes.append(os.path.getsize(os.path.join(run_dir, "out", "out.pdf")))

    (tool_time, floor_time), cpu = best_times(
        [tool, lambda: chromium_print(document, os.path.join(run_dir, "floor.pdf"), profile)],
        lambda: fresh_dir(run_dir), repeat)
    return ("%s DocBook pages, --pdf" % format(len(pages), ","), tool_time,
            "Chromium printing --book", floor_time, 1.3), cpu, sizes[-1]


def book_mode(binary, chains, scratch, repeat):
    """The rows of book mode: its time and its peak memory on two books that
    differ in length alone: a preface, 5 or 50 chapters of 19 sections and the
    table of contents, 102 or 1,002 pages."""
    book = make_book(chains, "docbook-1000", 50, 19)
    short_book = make_book(chains, "docbook-100", 5, 19)
    parser = os.path.join(os.path.dirname(binary), "pagequilt_parse_pages")
    row, cpu = book_row(binary, parser, scratch, book, repeat)
    rows = [row] + [book_row(binary, parser, scratch, book, repeat, extra)[0]
                    for extra in (["-p"], ["--single-file"])]
    row, epub_cpu = epub_row(binary, scratch, book, repeat)
    rows.append(row)
    row, pdf_cpu, pdf_size = pdf_row(binary, scratch, book, repeat)
    if row:
        rows.append(row)
    memory = [book_memory_row(binary, scratch, book_pages(directory), "%s DocBook pages, --book"
                              % format(len(book_pages(directory)), ","))
              for directory in (short_book, book)]
    # Chains that differ in length alone, ten times longer than the book.
    for pictures in (False, True):
        memory += [book_memory_row(binary, scratch, pages_of(directory),
                                   "%s pages of 16 KB, --book" % format(count, ","), pictures)
                   for count, directory in ((10, make_chain(chains, "manual-10", "manual", 10)),
                                            (10000, make_chain(chains, "manual-10000", "manual",
                                                               10000)))]
    # The e-book on the two DocBook books (--epub implies -p).
    memory += [book_memory_row(binary, scratch, book_pages(directory), "%s DocBook pages, --epub"
                               % format(len(book_pages(directory)), ","), extra=["--epub"])
               for directory in (short_book, book)]
    return rows, (cpu, epub_cpu, pdf_cpu, pdf_size), memory


def print_times(times):
    print("| run | pagequilt | floor | floor time | ratio | target | met |")
    print("|---|---:|---|---:|---:|---:|---|")
    for label, tool, what, floor_time, target in times:
        ratio = tool / floor_time
        if target is None:
            print("| %s | %.3f s | %s | %.3f s | %.2fx | - | - |"
                  % (label, tool, what, floor_time, ratio))
            continue
        print("| %s | %.3f s | %s | %.3f s | %.2fx | %.2fx | %s |"
              % (label, tool, what, floor_time, ratio, target, "yes" if ratio <= target else "no"))


def print_default_memory(memory):
    print("\n| peak memory | largest page | peak RSS | 3 x largest + 8 MB | met |")
    print("|---|---:|---:|---:|---|")
    for label, largest, peak, bound in memory:
        print("| %s | %s | %s | %s | %s |" % (label, megabytes(largest), megabytes(peak),
                                              megabytes(bound), "yes" if peak < bound else "no"))
    # Rows 0 and 1 (and 2 and 3, with -p) differ in the chain's length alone.
    print()
    for short, long, how in ((0, 1, "without -p"), (2, 3, "with -p")):
        growth = memory[long][2] - memory[short][2]
        print("From 10 to 10,000 pages %s the peak grows by %s, %d bytes a page."
              % (how, megabytes(growth), growth // 9990))


def print_book_memory(memory):
    print("\n| book mode peak memory | largest page | peak RSS "
          "| 3 x largest + 16 MB + 1 KB a page | met |")
    print("|---|---:|---:|---:|---|")
    for label, _, largest, peak, bound in memory:
        print("| %s | %s | %s | %s | %s |" % (label, megabytes(largest), megabytes(peak),
                                              megabytes(bound), "yes" if peak < bound else "no"))
    print()
    for short, what in ((0, "DocBook pages with --book"), (2, "pages of 16 KB with --book"),
                        (4, "pages of 16 KB with --book -p"), (6, "DocBook pages with --epub")):
        _, short_count, _, short_peak, _ = memory[short]
        _, long_count, _, long_peak, _ = memory[short + 1]
        growth = long_peak - short_peak
        print("From %s to %s %s the peak grows by %s, %d bytes a page."
              % (format(short_count, ","), format(long_count, ","), what, megabytes(growth),
                 growth // (long_count - short_count)))


def bench_arguments(doc, more=lambda parser: None):
    """The command line every whole-run script takes: BINARY WORKDIR
    [--repeat N], both paths made absolute; more(parser) adds its own."""
    parser = argparse.ArgumentParser(description=doc.split("\n")[0])
    parser.add_argument("binary")
    parser.add_argument("workdir")
    parser.add_argument("--repeat", type=int, default=5)
    more(parser)
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)
    args.workdir = os.path.abspath(args.workdir)
    return args


def main():
    args = bench_arguments(__doc__, lambda parser: parser.add_argument(
        "--book-only", action="store_true",
        help="measure book mode alone (a minute instead of several)"))
    binary = args.binary
    chains = os.path.join(args.workdir, "chains")
    scratch = os.path.join(args.workdir, "scratch")

    default_times, default_memory = ([], []) if args.book_only else default_mode(
        binary, chains, scratch, args.repeat)
    book_times, book_cpu, book_memory = book_mode(binary, chains, scratch, args.repeat)
    shutil.rmtree(scratch, ignore_errors=True)

    print("Machine: " + machine())
    print("Best of %d runs.\n" % args.repeat)
    print_times(default_times + book_times)
    # Both sides of book mode keep one core busy and start no other process,
    # so their CPU times compare them with less of the machine's other load.
    print("\nBook mode in CPU time (user + system): %.3f s, the parser alone %.3f s: %.2fx."
          % (book_cpu[0][0], book_cpu[0][1], book_cpu[0][0] / book_cpu[0][1]))
    print("The e-book in CPU time: %.3f s, --book %.3f s: %.2fx."
          % (book_cpu[1][0], book_cpu[1][1], book_cpu[1][0] / book_cpu[1][1]))
    # Chromium's renderers are not all children the runs reap, so only the
    # wall times compare the PDF with its floor.
    if book_cpu[3]:
        print("The 1,002-page book's PDF holds %s." % megabytes(book_cpu[3]))
    if default_memory:
        print_default_memory(default_memory)
    print_book_memory(book_memory)


if __name__ == "__main__":
    main()
