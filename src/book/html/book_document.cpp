#include "book/html/book_document.h"

#include <algorithm>

#include "core/constants.h"
#include "core/text.h"

namespace pagequilt::book {
namespace {

constexpr std::string_view kSectionStyle = "section.pagequilt-page { display: flow-root; }";

html::Node firstElement(const html::Document& page, std::initializer_list<std::string_view> names) {
  html::Node found;
  html::walk(page.root(), [&](html::Node node) {
    if (found.valid() || !node.isElement()) return false;
    for (std::string_view name : names) {
      if (node.is(name)) {
        found = node;
        return false;
      }
    }
    return true;
  });
  return found;
}

// The element's text as the page wrote it (its own character set and
// character references), white space collapsed: the parser's decoded text
// would be UTF-8, wrong in a book that keeps another character set. Text
// that holds something like a tag is written from its decoded form instead.
std::string writtenText(const html::Document& page, html::Node element) {
  std::string text;
  html::walk(element, [&](html::Node node) {
    if (!node.isText()) return node.isElement();
    const std::string_view written = page.bytes(node.sourceText());
    text += written.find('<') == std::string_view::npos ? std::string(written)
                                                        : escapeHtml(node.text());
    return false;
  });
  return html::collapseWhitespace(text);
}

}  // namespace

std::string pageTitle(const html::Document& page) {
  const html::Node title = firstElement(page, {"title"});
  if (title.valid()) {
    std::string text = writtenText(page, title);
    if (!text.empty()) return text;
  }
  const html::Node heading = firstElement(page, {"h1", "h2", "h3"});
  return heading.valid() ? writtenText(page, heading) : std::string();
}

std::string pageTitleText(const html::Document& page) {
  const html::Node title = firstElement(page, {"title"});
  if (title.valid()) {
    std::string text = html::collapsedText(title);
    if (!text.empty()) return text;
  }
  const html::Node heading = firstElement(page, {"h1", "h2", "h3"});
  return heading.valid() ? html::collapsedText(heading) : std::string();
}

BookHead bookHead(const html::Document& firstPage) {
  BookHead head;
  head.title = pageTitle(firstPage);
  if (firstPage.root().valid()) {
    head.lang = std::string(firstPage.root().attribute("lang").value_or(""));
    head.htmlClasses = std::string(firstPage.root().attribute("class").value_or(""));
  }
  if (firstPage.body().valid()) {
    head.bodyClasses = std::string(firstPage.body().attribute("class").value_or(""));
  }
  return head;
}

void writeDocumentOpening(BookWriter& writer, const BookHead& head, std::string_view stylesMarkup,
                          const PrintCopy* print) {
  writer.doctype().lineBreak().startTag("html");
  if (!head.lang.empty()) writer.attribute("lang", head.lang);
  if (!head.htmlClasses.empty()) writer.attribute("class", head.htmlClasses);
  writer.endStartTag().lineBreak().startTag("head").endStartTag().lineBreak();
  writer.startTag("meta").attribute("charset", "UTF-8").endStartTag().lineBreak();
  if (print) {
    writer.startTag("meta")
        .attribute("http-equiv", "Content-Security-Policy")
        .attribute("content", print->contentSecurityPolicy)
        .endStartTag()
        .lineBreak();
  }
  // The title is text as the page wrote it, character references and all.
  writer.startTag("title").endStartTag().pageMarkup(head.title).endTag("title").lineBreak();
  // Each section holds its floats (a theme that floats the content would
  // leave every section without height, and a contents entry would lead to
  // the first page); before the manual's own styles, which may say otherwise.
  writer.startTag("style").endStartTag().styleText(kSectionStyle).endTag("style").lineBreak();
  writer.markedMarkup(stylesMarkup);
  if (print) writer.startTag("style").endStartTag().styleText(print->stylesheet).endTag("style");
  writer.comment(kGeneratorText).lineBreak();
  writer.endTag("head").lineBreak().startTag("body");
  if (!head.bodyClasses.empty()) writer.attribute("class", head.bodyClasses);
  writer.endStartTag().lineBreak();
}

void writeSectionOpening(BookWriter& writer, const std::string& anchor, const std::string& source,
                         bool chapter) {
  writer.startTag("section")
      .attribute("class",
                 chapter ? std::string("pagequilt-page ") + kChapterClass : "pagequilt-page")
      .attribute("id", anchor)
      .attribute("data-source", source)
      .endStartTag()
      .lineBreak();
}

void writeSectionClosing(BookWriter& writer) { writer.lineBreak().endTag("section").lineBreak(); }

void writeDocumentClosing(BookWriter& writer) {
  writer.endTag("body").lineBreak().endTag("html").lineBreak();
}

}  // namespace pagequilt::book
