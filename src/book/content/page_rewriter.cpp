#include "book/content/page_rewriter.h"

#include "core/text.h"

namespace pagequilt::book {
namespace {

bool isResourceAttribute(html::Node element, std::string_view name) {
  if (name == "src") {
    return element.is("img") || element.is("source") || element.is("embed") ||
           element.is("video") || element.is("audio") || element.is("track") ||
           element.is("input") || element.is("iframe");
  }
  if (name == "data") return element.is("object");
  if (name == "poster") return element.is("video");
  return false;
}

// Attributes whose value is a URL that the book keeps as the page wrote it
// (an SVG picture or use, a form's action, a table's background picture):
// a browser loads or follows it from where the book is read.
bool holdsUrl(std::string_view name) {
  for (std::string_view urlAttribute :
       {"href", "src", "action", "formaction", "cite", "longdesc", "background", "poster", "data",
        "codebase", "manifest", "icon"}) {
    if (name == urlAttribute) return true;
  }
  return false;
}

// Attributes that hold CSS, or an SVG property that may take url().
bool holdsCss(html::Node element, std::string_view name) {
  if (name == "style") return true;
  if (element.elementNamespace() != html::ElementNamespace::kSvg) return false;
  for (std::string_view property : {"fill", "stroke", "filter", "clip-path", "mask", "marker-start",
                                    "marker-mid", "marker-end", "cursor"}) {
    if (name == property) return true;
  }
  return false;
}

}  // namespace

std::optional<Value> PageRewriter::renamed(html::Node element, const std::string& id) {
  // An <a name="x" id="x"> is one target: both attributes get one new name.
  if (!(element == claimedBy_ && id == claimedId_)) {
    claimedBy_ = element;
    claimedId_ = id;
    claimedName_ = pages_.claimId(id);
  }
  if (claimedName_ == id) return std::nullopt;
  return Value(claimedName_);
}

// Each candidate's URL is rewritten; its descriptors ("2x", "480w") are
// written back as text, never as the page's bytes.
std::optional<Value> PageRewriter::sourceSet(std::string_view candidates) {
  Value out;
  bool changed = false;
  std::size_t at = 0;
  while (at < candidates.size()) {
    std::size_t end = candidates.find(',', at);
    if (end == std::string_view::npos) end = candidates.size();
    std::string_view candidate = candidates.substr(at, end - at);
    while (!candidate.empty() && candidate.front() == ' ') candidate.remove_prefix(1);
    const std::size_t urlEnd = std::min(candidate.find(' '), candidate.size());
    const std::optional<Value> url = resources_.reference(candidate.substr(0, urlEnd), from_);
    at = end + 1;
    changed |= url.has_value();
    if (url && url->empty()) continue;  // left out, with its descriptors
    if (!out.empty()) out.append(", ");
    if (url) {
      out.append(*url).append(candidate.substr(urlEnd));
    } else {
      out.append(candidate);
    }
  }
  if (!changed) return std::nullopt;
  return out;
}

std::optional<Value> PageRewriter::rewrite(html::Node element, const html::Attribute& attribute) {
  const std::string_view name = attribute.name;
  if (name == "href" && (element.is("a") || element.is("area"))) {
    return links_.linkValue(attribute.value, from_.base);
  }
  if (name == "id" || (name == "name" && element.is("a"))) {
    return renamed(element, std::string(attribute.value));
  }
  if (name == "srcset" && (element.is("img") || element.is("source"))) {
    return sourceSet(attribute.value);
  }
  if (name == "src" && element.is("img")) return resources_.picture(attribute.value, from_);
  if (isResourceAttribute(element, name)) return resources_.reference(attribute.value, from_);
  if (!from_.remote) return std::nullopt;
  // A remote page's, resolved against the book's own directory, would lead
  // into the reader's files.
  if (holdsUrl(name)) return resources_.remotePageReference(attribute.value, from_);
  if (holdsCss(element, name)) {
    if (const std::optional<std::string> css = resources_.remotePageCss(attribute.value, from_)) {
      return Value::ofMarkedText(*css);
    }
  }
  return std::nullopt;
}

void writeStylesheetsOf(const html::Document& firstPage, BookResources& resources,
                        const Referrer& from, BookWriter& head) {
  html::walk(firstPage.head(), [&](html::Node node) {
    if (!node.isElement()) return false;
    const auto rel = node.attribute("rel");
    const auto href = node.attribute("href");
    if (node.is("link") && rel && hasToken(*rel, "stylesheet") && href) {
      resources.writeStylesheetLink(head, *href, from, node.attribute("media").value_or(""));
    } else if (node.is("style")) {
      std::string css;
      for (std::size_t i = 0; i < node.childCount(); ++i) css += node.child(i).text();
      resources.writeStyleElement(head, css, from, node.attribute("media").value_or(""));
    }
    return false;
  });
}

}  // namespace pagequilt::book
