#include "book/page_rewriter.h"

#include "book/next_page.h"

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

}  // namespace

std::optional<std::string> PageRewriter::renamed(const std::string& id, bool again) {
  const std::string name = links_.claimId(id, again);
  if (name == id) return std::nullopt;
  return escapeHtml(name);
}

std::optional<std::string> PageRewriter::sourceSet(std::string_view candidates) const {
  std::string out;
  bool changed = false;
  std::size_t at = 0;
  while (at < candidates.size()) {
    std::size_t end = candidates.find(',', at);
    if (end == std::string_view::npos) end = candidates.size();
    std::string_view candidate = candidates.substr(at, end - at);
    while (!candidate.empty() && candidate.front() == ' ') candidate.remove_prefix(1);
    const std::size_t urlEnd = std::min(candidate.find(' '), candidate.size());
    const std::optional<std::string> url = links_.resourceValue(candidate.substr(0, urlEnd), base_);
    if (!out.empty()) out += ", ";
    if (url) {
      out += *url + std::string(candidate.substr(urlEnd));
      changed = true;
    } else {
      out += escapeHtml(candidate);
    }
    at = end + 1;
  }
  if (!changed) return std::nullopt;
  return out;
}

std::optional<std::string> PageRewriter::rewrite(html::Node element,
                                                 const html::Attribute& attribute) {
  const std::string_view name = attribute.name;
  if (name == "href" && (element.is("a") || element.is("area"))) {
    return links_.linkValue(attribute.value, base_);
  }
  if (name == "id") return renamed(std::string(attribute.value), false);
  if (name == "name" && element.is("a")) {
    const auto id = element.attribute("id");
    return renamed(std::string(attribute.value), id && *id == attribute.value);
  }
  if (name == "srcset" && (element.is("img") || element.is("source"))) {
    return sourceSet(attribute.value);
  }
  if (isResourceAttribute(element, name)) return links_.resourceValue(attribute.value, base_);
  return std::nullopt;
}

std::string stylesheetsOf(const html::Document& firstPage, const BookLinks& links,
                          const std::string& base) {
  std::string styles;
  auto resolve = [&](std::string_view reference) { return links.resourceValue(reference, base); };
  html::walk(firstPage.head(), [&](html::Node node) {
    if (!node.isElement()) return false;
    const auto rel = node.attribute("rel");
    const auto href = node.attribute("href");
    if (node.is("link") && rel && hasToken(*rel, "stylesheet") && href) {
      const std::optional<std::string> value = resolve(*href);
      styles += "<link rel=\"stylesheet\" href=\"" + value.value_or(escapeHtml(*href)) + "\"";
      if (const auto media = node.attribute("media"))
        styles += " media=\"" + escapeHtml(*media) + "\"";
      styles += ">\n";
    } else if (node.is("style")) {
      std::string css;
      for (std::size_t i = 0; i < node.childCount(); ++i) css += node.child(i).text();
      styles += "<style>" + rewriteCssUrls(css, resolve) + "</style>\n";
    }
    return false;
  });
  return styles;
}

}  // namespace pagequilt::book
