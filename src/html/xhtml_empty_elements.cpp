/*
 * Rewrites self-closed elements of an XHTML page into explicitly closed ones, in one pass over its
 * text. A page that fails the check of its opening bytes is returned as it came. Otherwise the
 * walk goes from '<' to '<', with readMarkup telling what stands at each, and input is copied in
 * stretches: up to each inserted end tag, then the rest after the loop.
 */
#include "html/xhtml_empty_elements.h"

#include <array>
#include <string_view>

#include "core/text.h"
#include "html/markup.h"

namespace pagequilt::html {
namespace {

constexpr std::array<std::string_view, 14> kVoidElements = {
    "area",  "base", "br",   "col",   "embed",  "hr",    "img",
    "input", "link", "meta", "param", "source", "track", "wbr"};

// Elements whose text the tokenizer reads raw, to the end tag.
constexpr std::array<std::string_view, 6> kRawTextElements = {"style",   "xmp",      "iframe",
                                                              "noembed", "noframes", "title"};

}  // namespace

bool isXhtmlPage(std::string_view page) {
  std::string_view head = page.substr(0, 4096);
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  if (head.starts_with("<?xml")) return true;
  const std::size_t html = findIgnoringCase(head, "<html");
  if (html == std::string_view::npos) return false;
  // With no '>' inside the 4096 bytes, end is npos and substr clamps the huge length to the rest
  // of head.
  const std::size_t end = head.find('>', html);
  return head.substr(html, end - html).find("http://www.w3.org/1999/xhtml") !=
         std::string_view::npos;
}

std::string withXhtmlEmptyElements(std::string page) {
  if (!isXhtmlPage(page)) return page;
  std::string out;
  out.reserve(page.size() + page.size() / 64);
  std::size_t foreignDepth = 0;  // inside <svg> or <math>
  std::size_t copied = 0;
  std::size_t at = page.find('<');
  while (at != std::string::npos) {
    const Markup markup = readMarkup(page, at, foreignDepth > 0);
    std::size_t next = markup.kind == MarkupKind::kText ? at + 1 : markup.end;
    if (markup.kind == MarkupKind::kStartTag) {
      const bool foreign = markup.name == "svg" || markup.name == "math";
      // A self-closed <svg/> has no content, so it leaves the depth alone; counting it would
      // suppress end tags for the HTML after it.
      if (foreign && !markup.selfClosing) ++foreignDepth;
      if (foreignDepth == 0 && markup.selfClosing && !isOneOf(markup.name, kVoidElements) &&
          !foreign) {
        // For "<a id="x"/><table>" this writes through "/>", adds "</a>" and leaves copied at
        // "<table>".
        out.append(page, copied, markup.end - copied);
        out += "</" + markup.name + ">";
        copied = markup.end;
      } else if (!markup.selfClosing && foreignDepth == 0) {
        if (markup.name == "script") next = scriptDataEnd(page, markup.end);
        if (isOneOf(markup.name, kRawTextElements) || markup.name == "textarea") {
          next = rawTextEnd(page, markup.end, markup.name);
        }
      }
    } else if (markup.kind == MarkupKind::kEndTag && foreignDepth > 0 &&
               (markup.name == "svg" || markup.name == "math")) {
      // The test for a depth above zero keeps a stray </svg> from wrapping the unsigned count.
      --foreignDepth;
    }
    at = next < page.size() ? page.find('<', next) : std::string::npos;
  }
  out.append(page, copied, std::string::npos);
  return out;
}

}  // namespace pagequilt::html
