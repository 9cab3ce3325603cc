#!/usr/bin/env python3
"""Writes a DocBook 4.5 book and chunks it into HTML pages for the benchmark
of book mode.

  make_docbook.py CHAPTERS SECTIONS DIR

DIR/book.xml gets a preface and CHAPTERS chapters of SECTIONS sections each;
xsltproc with the docbook-xsl chunk stylesheet turns it into DIR/html/ with
text navigation, one page for the table of contents, the preface, every
chapter and every section (chunk.first.sections), so 2 + CHAPTERS x
(SECTIONS + 1) pages in all. Sections are of uneven length, from a few KB to
about 35 KB of HTML, and hold subsections, cross references within and across
pages, links to outside sites, code blocks, tables, lists and notes.
DIR/chain.txt lists the page files in reading order, found by following each
page's <link rel="next">. The output is the same on every run.

The book has no DOCTYPE, so that xsltproc needs no DTD at hand (as the
DocBook manual of the end-to-end tests).
"""
import os
import random
import re
import subprocess
import sys
from xml.sax.saxutils import escape

CHUNK_XSL = "/usr/share/xml/docbook/stylesheet/docbook-xsl/html/chunk.xsl"

STYLESHEET_PARAMETERS = [
    "--stringparam", "chunk.first.sections", "1",
    # Pages named by their ids, and chunks found once for the whole book:
    # otherwise every link and every page makes xsltproc count through the
    # whole book, and its time grows with the square of the book's length.
    "--stringparam", "use.id.as.filename", "1",
    "--stringparam", "chunk.fast", "1",
    # The first page's table of contents lists the chapters only and no list
    # of tables, so that it stays of a page's size.
    "--stringparam", "toc.max.depth", "1",
    "--stringparam", "generate.toc", "book toc,title chapter toc,title section toc",
]

LOREM = ("quilt patch seam thread needle binding batting border block stitch pattern "
         "square strip corner press iron cotton layer edge row backing frame hoop "
         "template fabric selvage bias grain quarter yard measure").split()

IDENTIFIERS = ("seam", "patch", "width", "count", "border", "row", "offset", "layer",
               "stitch_length", "fabric", "needle", "total")


def words(rng, count):
    return " ".join(rng.choice(LOREM) for _ in range(count))


def sentence(rng):
    text = words(rng, rng.randint(8, 18))
    return text[0].upper() + text[1:] + "."


def chapter_id(chapter):
    return "ch%02d" % chapter


def section_id(chapter, section):
    return "ch%02d-s%02d" % (chapter, section)


def subsection_id(chapter, section, subsection):
    return "ch%02d-s%02d-%d" % (chapter, section, subsection)


class Book:
    """The book's shape, so that cross references name places that exist."""

    def __init__(self, rng, chapters, sections):
        self.rng = rng
        self.chapters = chapters
        self.sections = sections
        # Subsections per section, drawn before any text: the lengths vary
        # from a section of one short subsection to one of about 30 KB.
        self.subsections = {
            (c, s): rng.choice((1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 5))
            for c in range(1, chapters + 1) for s in range(1, sections + 1)}

    def any_section(self):
        return self.rng.randint(1, self.chapters), self.rng.randint(1, self.sections)

    def any_subsection(self):
        chapter, section = self.any_section()
        return subsection_id(chapter, section,
                             self.rng.randint(1, self.subsections[(chapter, section)]))


def inline_text(rng, book, here):
    """A paragraph's text: words with cross references (to this page and to
    others), links to outside sites and inline markup."""
    parts = []
    for _ in range(rng.randint(3, 6)):
        parts.append(sentence(rng))
        pick = rng.random()
        if pick < 0.12:
            parts.append('See <xref linkend="%s"/>.' % section_id(*book.any_section()))
        elif pick < 0.2:
            parts.append('As <link linkend="%s">the %s</link> shows, %s.'
                         % (book.any_subsection(), words(rng, 2), words(rng, 6)))
        elif pick < 0.25:
            parts.append('Compare <xref linkend="%s"/>.' % here)
        elif pick < 0.35:
            parts.append('The <ulink url="https://www.example.org/%s/%d">%s guide</ulink> '
                         'has more.' % (rng.choice(LOREM), rng.randint(1, 999), rng.choice(LOREM)))
        elif pick < 0.55:
            parts.append('Set <literal>%s</literal> to <literal>%d</literal>, not <emphasis>%s'
                         '</emphasis>.' % (rng.choice(IDENTIFIERS), rng.randint(1, 64),
                                           rng.choice(LOREM)))
        elif pick < 0.65:
            parts.append('Run <command>%s --%s</command> first.'
                         % (rng.choice(LOREM), rng.choice(LOREM)))
    return " ".join(parts)


def program_listing(rng):
    name = rng.choice(IDENTIFIERS)
    lines = ["int %s_%s(const struct quilt *q, int %s) {" % (rng.choice(LOREM), name, name)]
    for _ in range(rng.randint(4, 18)):
        a, b = rng.choice(IDENTIFIERS), rng.choice(IDENTIFIERS)
        lines.append(rng.choice((
            "  if (q->%s < %s && %s > 0) return -1;" % (a, b, a),
            "  %s += q->%s * %d;  /* %s */" % (a, b, rng.randint(2, 9), words(rng, 3)),
            '  printf("%%s: %%d\\n", "%s", q->%s);' % (words(rng, 2), a),
            "  for (int i = 0; i < q->%s; ++i) %s[i] = %s[i] & 0x%02x;"
            % (a, b, a, rng.randint(0, 255)),
        )))
    lines.append("  return %s;" % name)
    lines.append("}")
    return "<programlisting>%s</programlisting>\n" % escape("\n".join(lines))


def table(rng, chapter, section, number):
    columns = rng.randint(2, 4)
    rows = rng.randint(3, 9)
    head = "".join("<entry>%s</entry>" % words(rng, 1).title() for _ in range(columns))
    body = "".join(
        "<row>%s</row>\n" % "".join(
            "<entry>%s</entry>" % (words(rng, rng.randint(1, 4)) if column else
                                   "<literal>%s</literal>" % rng.choice(IDENTIFIERS))
            for column in range(columns))
        for _ in range(rows))
    return ('<table id="ch%02d-s%02d-t%d" frame="all"><title>%s</title>\n'
            '<tgroup cols="%d"><thead><row>%s</row></thead>\n<tbody>\n%s</tbody></tgroup>'
            '</table>\n' % (chapter, section, number, words(rng, 3).title(), columns, head, body))


def item_list(rng, book, here):
    items = "".join('<listitem><para>%s (<xref linkend="%s"/>)</para></listitem>\n'
                    % (sentence(rng), book.any_subsection())
                    for _ in range(rng.randint(2, 6)))
    kind = rng.choice(("itemizedlist", "orderedlist"))
    return "<%s>\n%s</%s>\n" % (kind, items, kind)


def subsection(rng, book, chapter, section, number):
    here = subsection_id(chapter, section, number)
    parts = ['<section id="%s"><title>%s</title>\n' % (here, words(rng, 3).title())]
    for block in range(rng.randint(2, 5)):
        parts.append("<para>%s</para>\n" % inline_text(rng, book, here))
        pick = rng.random()
        if pick < 0.3:
            parts.append(program_listing(rng))
        elif pick < 0.45:
            parts.append(table(rng, chapter, section, number * 10 + block))
        elif pick < 0.55:
            parts.append(item_list(rng, book, here))
        elif pick < 0.6:
            parts.append("<note><para>%s</para></note>\n" % inline_text(rng, book, here))
    parts.append("</section>\n")
    return "".join(parts)


def top_section(rng, book, chapter, section):
    here = section_id(chapter, section)
    parts = ['<section id="%s"><title>%s</title>\n<para>%s</para>\n'
             % (here, words(rng, 3).title(), inline_text(rng, book, here))]
    for number in range(1, book.subsections[(chapter, section)] + 1):
        parts.append(subsection(rng, book, chapter, section, number))
    parts.append("</section>\n")
    return "".join(parts)


def chapter_text(rng, book, chapter):
    here = chapter_id(chapter)
    # The label saves xsltproc from counting the chapters before this one
    # whenever the chapter's number is printed (a scan of the whole book).
    parts = ['<chapter id="%s" label="%d"><title>%s</title>\n'
             % (here, chapter, words(rng, 2).title())]
    for _ in range(rng.randint(1, 3)):
        parts.append("<para>%s</para>\n" % inline_text(rng, book, here))
    for section in range(1, book.sections + 1):
        parts.append(top_section(rng, book, chapter, section))
    parts.append("</chapter>\n")
    return "".join(parts)


def book_text(rng, chapters, sections):
    book = Book(rng, chapters, sections)
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<book id="bench-manual" lang="en">\n'
             "<bookinfo><title>The Long Quilter's Manual</title>"
             "<author><firstname>Ada</firstname><surname>Stitchwell</surname></author>"
             "</bookinfo>\n"
             '<preface id="preface"><title>About this manual</title>\n<para>%s</para>\n'
             "</preface>\n" % inline_text(rng, book, "preface")]
    for chapter in range(1, chapters + 1):
        parts.append(chapter_text(rng, book, chapter))
    parts.append("</book>\n")
    return "".join(parts)


NEXT_LINK = re.compile(r'<link rel="next" href="([^"]+)"')


def reading_order(html):
    """The page files from the first page on, by each page's declared next page."""
    order = []
    name = "index.html"
    while name is not None:
        order.append(os.path.join(html, name))
        # The stylesheets write ISO-8859-1 unless told otherwise.
        with open(order[-1], encoding="latin-1") as page:
            found = NEXT_LINK.search(page.read())
        name = found.group(1) if found else None
    return order


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    chapters, sections, directory = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    html = os.path.join(directory, "html")
    os.makedirs(html, exist_ok=True)
    source = os.path.join(directory, "book.xml")
    with open(source, "w", encoding="utf-8") as out:
        out.write(book_text(random.Random(20240607), chapters, sections))
    done = subprocess.run(["xsltproc", "--nonet", "--stringparam", "base.dir", html + "/"]
                          + STYLESHEET_PARAMETERS + [CHUNK_XSL, source],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                          errors="replace")
    # xsltproc names every page it writes on standard error: shown on failure only.
    if done.returncode != 0:
        sys.exit("make_docbook.py: xsltproc failed (%d):\n%s" % (done.returncode, done.stderr))
    with open(os.path.join(directory, "chain.txt"), "w") as out:
        out.write("\n".join(reading_order(html)) + "\n")


if __name__ == "__main__":
    main()
