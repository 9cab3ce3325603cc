/*
 * Decides, attribute by attribute, what a page's markup says once it is in the book. PageRewriter
 * sends links, ids and resource references each to their own handling, and an empty optional means
 * that the attribute stays as written. Resource references in attributes and in the head's style
 * elements share resourceReference, so they settle alike. The rewriter remembers the last id it
 * claimed, which makes the order of calls matter.
 */
#include "book/page_rewriter.h"

#include "book/next_page.h"
#include "core/uri.h"

namespace pagequilt::book {
namespace {

// Element and attribute are tested together, since the same name can mean something else or
// nothing on another element; a script's src, for one, stays as written.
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

std::optional<std::string> PageRewriter::renamed(html::Node element, const std::string& id) {
  // An <a name="x" id="x"> is one target: both attributes get one new name.
  if (!(element == claimedBy_ && id == claimedId_)) {
    // Kept so that the second attribute finds the name already claimed instead of claiming
    // another. This holds only while one element's attributes are rewritten in a row. With
    // name="x" and id="y" the values differ, and each is claimed by itself.
    claimedBy_ = element;
    claimedId_ = id;
    claimedName_ = links_.claimId(id);
  }
  if (claimedName_ == id) return std::nullopt;
  return escapeHtml(claimedName_);
}

std::optional<std::string> resourceReference(const BookLinks& links, BookResources& resources,
                                             const std::string& base, std::string_view reference) {
  // Asked first: without a value here the reference stays as written, and resources is not
  // involved.
  const std::optional<std::string> fallback = links.resourceValue(reference, base);
  if (!fallback) return std::nullopt;
  return resources.reference(resolveUri(base, reference), *fallback);
}

std::optional<std::string> PageRewriter::resource(std::string_view reference) {
  return resourceReference(links_, resources_, base_, reference);
}

std::optional<std::string> PageRewriter::sourceSet(std::string_view candidates) {
  std::string out;
  bool changed = false;
  std::size_t at = 0;
  while (at < candidates.size()) {
    std::size_t end = candidates.find(',', at);
    if (end == std::string_view::npos) end = candidates.size();
    std::string_view candidate = candidates.substr(at, end - at);
    while (!candidate.empty() && candidate.front() == ' ') candidate.remove_prefix(1);
    // Splits the URL from its descriptor: in "a.png 1x, b.png 2x" the second round sees "b.png 2x"
    // and resolves "b.png", with " 2x" added back. Without a space the whole candidate is the URL.
    const std::size_t urlEnd = std::min(candidate.find(' '), candidate.size());
    const std::optional<std::string> url = resource(candidate.substr(0, urlEnd));
    if (!out.empty()) out += ", ";
    if (url) {
      out += *url + std::string(candidate.substr(urlEnd));
      changed = true;
    } else {
      out += escapeHtml(candidate);
    }
    at = end + 1;
  }
  // If no candidate got a new URL, the text put together here is dropped and the attribute keeps
  // its own spacing.
  if (!changed) return std::nullopt;
  return out;
}

std::optional<std::string> PageRewriter::rewrite(html::Node element,
                                                 const html::Attribute& attribute) {
  const std::string_view name = attribute.name;
  if (name == "href" && (element.is("a") || element.is("area"))) {
    return links_.linkValue(attribute.value, base_);
  }
  // A name is a link target only on an a element; on form fields and others it means something
  // else and must stay.
  if (name == "id" || (name == "name" && element.is("a"))) {
    return renamed(element, std::string(attribute.value));
  }
  if (name == "srcset" && (element.is("img") || element.is("source"))) {
    return sourceSet(attribute.value);
  }
  if (isResourceAttribute(element, name)) return resource(attribute.value);
  return std::nullopt;
}

std::string stylesheetsOf(const html::Document& firstPage, const BookLinks& links,
                          BookResources& resources, const std::string& base) {
  std::string styles;
  auto resolve = [&](std::string_view reference) {
    return resourceReference(links, resources, base, reference);
  };
  html::walk(firstPage.head(), [&](html::Node node) {
    if (!node.isElement()) return false;
    const auto rel = node.attribute("rel");
    const auto href = node.attribute("href");
    if (node.is("link") && rel && hasToken(*rel, "stylesheet") && href) {
      // The new head needs a value in any case, so a reference that would stay as written is used
      // with its own text, escaped.
      const std::string fallback = links.resourceValue(*href, base).value_or(escapeHtml(*href));
      styles += resources.stylesheet(resolveUri(base, *href), fallback,
                                     std::string(node.attribute("media").value_or("")));
    } else if (node.is("style")) {
      std::string css;
      for (std::size_t i = 0; i < node.childCount(); ++i) css += node.child(i).text();
      // Added in the order of the head, as later rules win over earlier ones of equal weight in
      // CSS.
      styles += "<style>" + rewriteCssUrls(withoutMarkerBytes(css), resolve) + "</style>\n";
    }
    return false;
  });
  return styles;
}

}  // namespace pagequilt::book
