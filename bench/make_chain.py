#!/usr/bin/env python3
"""Writes a chain of HTML pages for the whole-run benchmarks.

  make_chain.py manual COUNT DIR   pages of about 16 KB laid out like chunked
                                   DocBook output: navigation head and foot
                                   behind <hr>, a Next link in both, sections
                                   with in-page, cross-page and outside links,
                                   two pictures of their own per page
  make_chain.py small COUNT DIR    pages of about 500 bytes, one picture each
  make_chain.py huge MEGABYTES DIR one page of that size without a next link

Pages are named p00001.html, p00002.html, ... so that a sorted listing is the
chain's order; pictures go to DIR/images. The output is the same on every run.
"""
import os
import random
import sys

LOREM = ("quilt patch seam thread needle binding batting border block stitch "
         "pattern square strip corner press iron cotton layer edge row").split()


def page_name(number):
    return "p%05d.html" % number


def words(rng, count):
    return " ".join(rng.choice(LOREM) for _ in range(count))


def picture_bytes(rng, size):
    return b"\x89PNG\r\n\x1a\n" + bytes(rng.getrandbits(8) for _ in range(size))


def navigation(number, count, title, foot):
    prev_link = ('<a accesskey="p" href="%s">Prev</a>' % page_name(number - 1)
                 if number > 1 else "&nbsp;")
    next_link = ('<a accesskey="n" href="%s">Next</a>' % page_name(number + 1)
                 if number < count else "&nbsp;")
    table = ('<table width="100%%" summary="Navigation %s"><tr>'
             '<td width="40%%" align="left">%s&nbsp;</td>'
             '<td width="20%%" align="center"><a accesskey="h" href="%s">Home</a></td>'
             '<td width="40%%" align="right">&nbsp;%s</td></tr>'
             '<tr><td colspan="3" align="center">%s</td></tr></table>'
             % ("footer" if foot else "header", prev_link, page_name(1), next_link, title))
    if foot:
        return '<div class="navfooter"><hr>%s</div>' % table
    return '<div class="navheader">%s<hr></div>' % table


def page_head(title, number, count):
    links = '<link rel="home" href="%s">' % page_name(1)
    if number < count:
        links += '<link rel="next" href="%s">' % page_name(number + 1)
    return ('<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">\n'
            '<html><head><meta http-equiv="Content-Type" content="text/html; '
            'charset=UTF-8"><title>%s</title><link rel="stylesheet" href="manual.css">'
            '%s</head><body bgcolor="white">\n' % (title, links))


def manual_section(rng, number, count, section):
    anchor = "s%d-%d" % (number, section)
    other = rng.randint(1, count)
    parts = ['<div class="section"><h2 class="title"><a name="%s"></a>%d.%d %s</h2>'
             % (anchor, number, section, words(rng, 3).title())]
    for paragraph in range(4):
        parts.append(
            '<p>%s <a class="xref" href="#s%d-%d" title="Here">section %d.%d</a> %s '
            '<a class="xref" href="%s#s%d-1" title="There">section %d.1</a> %s '
            '<a class="link" href="%s">page %d</a> %s '
            '<a class="ulink" href="https://www.example.org/%s/%d" target="_top">outside</a> '
            '%s <code class="literal">%s</code>.</p>\n'
            % (words(rng, 25), number, rng.randint(1, 4), number, section, words(rng, 20),
               page_name(other), other, other, words(rng, 15), page_name(other), other,
               words(rng, 15), rng.choice(LOREM), paragraph, words(rng, 15),
               rng.choice(LOREM)))
    return "".join(parts) + "</div>\n"


def manual_page(rng, number, count, directory):
    title = "Section %d. %s" % (number, words(rng, 2).title())
    figures = []
    for figure in (1, 2):
        name = "images/f%05d-%d.png" % (number, figure)
        with open(os.path.join(directory, name), "wb") as out:
            out.write(picture_bytes(rng, rng.randint(500, 3000)))
        figures.append('<div class="figure"><a name="fig%d-%d"></a><p class="title"><b>Figure '
                       '%d.%d</b></p><div class="mediaobject"><img src="%s" alt="%s"></div>'
                       '</div>\n' % (number, figure, number, figure, name, words(rng, 4)))
    body = ['<div class="chapter"><h1 class="title"><a name="p%d"></a>%s</h1>\n'
            % (number, title)]
    for section in range(1, 5):
        body.append(manual_section(rng, number, count, section))
        if section in (1, 3):
            body.append(figures.pop(0))
    body.append("</div>\n")
    return (page_head(title, number, count) + navigation(number, count, title, False) + "\n"
            + "".join(body) + navigation(number, count, title, True) + "\n</body></html>\n")


def small_page(rng, number, count, directory):
    title = "Slide %d" % number
    name = "images/s%05d.gif" % number
    with open(os.path.join(directory, name), "wb") as out:
        out.write(b"GIF89a" + bytes(rng.getrandbits(8) for _ in range(40)))
    foot = ('<a href="%s">Next</a>' % page_name(number + 1)) if number < count else ""
    return ('<html><head><title>%s</title></head><body>\n<a href="%s">Home</a>\n<hr>\n'
            '<h1><a name="top%d"></a>%s</h1>\n<p>%s <a href="#top%d">top</a> '
            '<img src="%s" alt="slide"></p>\n<hr>\n%s\n</body></html>\n'
            % (title, page_name(1), number, title, words(rng, 30), number, name, foot))


def huge_page(rng, megabytes, directory):
    size = megabytes << 20
    parts = [page_head("One long page", 1, 1), navigation(1, 1, "One long page", False), "\n"]
    written = 0
    section = 0
    while written < size:
        section += 1
        text = manual_section(rng, 1, 1, section)
        parts.append(text)
        written += len(text)
    parts.append(navigation(1, 1, "One long page", True) + "\n</body></html>\n")
    with open(os.path.join(directory, page_name(1)), "w") as out:
        out.write("".join(parts))


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("manual", "small", "huge"):
        sys.exit(__doc__)
    kind, count, directory = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    os.makedirs(os.path.join(directory, "images"), exist_ok=True)
    rng = random.Random(20240607)
    if kind == "huge":
        huge_page(rng, count, directory)
        return
    make = manual_page if kind == "manual" else small_page
    for number in range(1, count + 1):
        with open(os.path.join(directory, page_name(number)), "w") as out:
            out.write(make(rng, number, count, directory))


if __name__ == "__main__":
    main()
