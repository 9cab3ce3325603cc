/*
 * Turns the links of a book into markers while its pages are added, and the markers into final
 * references afterwards. linkValue stores where a link leads as a record in links_ and returns a
 * marker with the record's index; settle reads the record back and looks its page up in
 * pageByIdentity_ and its id in ids_. beginPage must come before the claimId calls of its page,
 * and settling must wait until every page and id is claimed, or links to later ones would lead out
 * of the book. rewriteCssUrls stands apart and leaves the resolving to its caller.
 */
#include "book/book_links.h"

#include <filesystem>

#include "book/page_location.h"
#include "book/section_writer.h"
#include "core/text.h"
#include "core/uri.h"

namespace pagequilt::book {
namespace {

std::string nameWithSuffix(const std::string& name, std::uint32_t suffix) {
  return suffix == 0 ? name : name + "-" + std::to_string(suffix);
}

std::string percentEncodePath(std::string_view path) {
  // A file: URI of the path carries it encoded; its "file://" is dropped.
  return fileUriFromPath(path).substr(7);
}

}  // namespace

std::optional<std::size_t> markerIndex(std::string_view digits) {
  // Eighteen digits fit in 64 bits, so the sum below cannot overflow there.
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  std::size_t index = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<std::size_t>(c - '0');
  }
  return index;
}

std::string withoutMarkerBytes(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (c != kMarker && c != kPlaceholder) kept += c;
  }
  return kept;
}

BookLinks::BookLinks(std::string documentDirectory, std::string spillPath)
    : documentDirectory_(std::move(documentDirectory)), links_(std::move(spillPath)) {}

// Each name given out is itself recorded, renamed ones included. With "x" and "x-2" both claimed
// as wanted, another "x" starts at 2, finds "x-2" taken, gets 3, and 4 is remembered as the next
// to try. Two names that shared a fingerprint would only cost a needless suffix, never a repeated
// name.
std::uint32_t BookLinks::claimName(const std::string& wanted) {
  const std::uint64_t key = fingerprintOf(wanted);
  const std::optional<std::uint32_t> next = names_.find(key);
  if (!next) {
    names_.set(key, 2);
    return 0;
  }
  // Remembering where the search for a free suffix stopped keeps an id that
  // every page repeats from costing a walk over all its earlier suffixes.
  for (std::uint32_t n = *next;; ++n) {
    if (names_.add(fingerprintOf(wanted + "-" + std::to_string(n)), 2)) {
      names_.set(key, n + 1);
      return n;
    }
  }
}

std::string BookLinks::uniqueName(const std::string& wanted) {
  return nameWithSuffix(wanted, claimName(wanted));
}

std::string BookLinks::beginPage(const std::string& identity, const std::string& wantedAnchor) {
  anchors_.push_back(uniqueName(wantedAnchor));
  // The page number is the index in anchors_. When an identity comes twice, emplace keeps the
  // first page, and links lead there.
  pageByIdentity_.emplace(identity, anchors_.size() - 1);
  return anchors_.back();
}

std::optional<std::size_t> BookLinks::pageNumberOf(const std::string& identity) const {
  const auto page = pageByIdentity_.find(identity);
  if (page == pageByIdentity_.end()) return std::nullopt;
  return page->second;
}

std::string BookLinks::claimId(const std::string& id) {
  // The id's key below holds the count of pages begun, one more than the current page's number;
  // resolvedLink must add the same one to find it.
  const std::uint32_t suffix = claimName(id);
  // The first of a repeated id is the one links reach.
  ids_.add(fingerprintOf(id, anchors_.size()), suffix);
  return nameWithSuffix(id, suffix);
}

std::string BookLinks::identityOf(const std::string& uri) {
  // Enough recent pages for the links of any page; the oldest answers go
  // all at once, which is simpler than tracking their age.
  constexpr std::size_t kRememberedIdentities = 1024;
  const auto known = identityByUri_.find(uri);
  if (known != identityByUri_.end()) return known->second;
  if (identityByUri_.size() >= kRememberedIdentities) identityByUri_.clear();
  return identityByUri_.emplace(uri, pageIdentity(pageInDirectory(uri))).first->second;
}

std::string BookLinks::localPath(const std::string& fileUri) const {
  const std::filesystem::path target(pathFromFileUri(fileUri));
  // The path is worked out from the names alone, without the file system: from /home/u/work/out,
  // /home/u/docs/a.png becomes ../../docs/a.png. It is empty when no relative path exists, and the
  // full path is used.
  const std::string relative = target.lexically_relative(documentDirectory_).string();
  return percentEncodePath(relative.empty() ? target.string() : relative);
}

std::optional<std::string> BookLinks::linkValue(std::string_view href, const std::string& base) {
  const std::string resolved = resolveUri(base, href);
  if (!isPageUri(resolved)) return std::nullopt;
  const UriParts parts = splitUri(resolved);
  const bool writtenAbsolute = splitUri(href).scheme.has_value();
  // Where the link leads when no merged page answers it is worked out only
  // then: most links of a book lead to its own pages.
  const std::string fragment = parts.fragment ? "#" + *parts.fragment : "";
  // The fragment is stored with its "#", so that a link ending in a bare "#" differs from one with
  // no fragment; storedLink takes it off again. The last field tells it whether the target is kept
  // as written or was resolved.
  links_.append({identityOf(withoutFragment(resolved)), fragment,
                 writtenAbsolute ? href : std::string_view(resolved), writtenAbsolute ? "a" : "r"});
  return std::string(1, kMarker) + "L" + std::to_string(links_.count() - 1) + ";";
}

std::optional<BookLinks::Link> BookLinks::storedLink(std::size_t index) {
  std::optional<std::vector<std::string>> fields = links_.read(index);
  if (!fields || fields->size() != 4) return std::nullopt;
  Link link{std::move((*fields)[0]), std::nullopt, std::move((*fields)[2]), (*fields)[3] == "a"};
  if (!(*fields)[1].empty()) link.fragment = (*fields)[1].substr(1);
  return link;
}

std::optional<std::string> BookLinks::resourceValue(std::string_view reference,
                                                    const std::string& base) const {
  // Unlike a link, a resource does not depend on which pages the book will hold, so its value is
  // final at once.
  const std::string resolved = resolveUri(base, reference);
  if (isFileUri(resolved)) {
    const UriParts parts = splitUri(resolved);
    return escapeHtml(localPath(withoutFragment(resolved)) +
                      (parts.fragment ? "#" + *parts.fragment : ""));
  }
  if (isHttpUri(resolved)) return escapeHtml(resolved);
  return std::nullopt;
}

std::string BookLinks::fallbackOf(const Link& link) const {
  if (link.writtenAbsolute) return escapeHtml(link.target);
  const UriParts parts = splitUri(link.target);
  // A file URI that names a host cannot be written as a local path and keeps its resolved form.
  if (isFileUri(link.target) && parts.authority.value_or("").empty()) {
    return escapeHtml(localPath(withoutFragment(link.target)) +
                      (parts.fragment ? "#" + *parts.fragment : ""));
  }
  return escapeHtml(link.target);
}

std::string BookLinks::resolvedLink(const Link& link) const {
  const auto page = pageByIdentity_.find(link.identity);
  if (page == pageByIdentity_.end()) return fallbackOf(link);
  if (link.fragment && !link.fragment->empty()) {
    // Ids are recorded as the page wrote them, while a fragment may be percent-encoded. A fragment
    // that names no claimed id falls through to the anchor of the page's section.
    const std::string id = percentDecode(*link.fragment);
    const std::optional<std::uint32_t> suffix = ids_.find(fingerprintOf(id, page->second + 1));
    if (suffix) return std::string(1, '#').append(escapeHtml(nameWithSuffix(id, *suffix)));
  }
  return std::string(1, '#').append(escapeHtml(anchors_[page->second]));
}

// Consumes up to the end of the text, or up to a marker whose end is not there yet. The caller
// must then pass the bytes from that position again, with more text after them.
std::size_t BookLinks::settle(std::string_view text, std::string& out) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t marker = text.find(kMarker, at);
    if (marker == std::string_view::npos) {
      out.append(text.substr(at));
      return text.size();
    }
    out.append(text.substr(at, marker - at));
    if (marker + 1 >= text.size()) return marker;
    // A marker byte followed by "0" stands for that byte itself in the page's content.
    if (text[marker + 1] == '0') {
      out += kMarker;
      at = marker + 2;
      continue;
    }
    const std::size_t end = text.find(';', marker);
    if (end == std::string_view::npos) return marker;
    const char kind = text[marker + 1];
    // A marker with no readable index, or of a kind nobody settles, leaves nothing in the output.
    const std::optional<std::size_t> index = markerIndex(text.substr(marker + 2, end - marker - 2));
    if (index && kind == 'L') {
      if (const std::optional<Link> link = storedLink(*index)) out += resolvedLink(*link);
    } else if (index && kind != 'L' && settleOther_) {
      out += settleOther_(kind, *index);
    }
    at = end + 1;
  }
  return text.size();
}

std::string rewriteCssUrls(
    std::string_view css,
    const std::function<std::optional<std::string>(std::string_view)>& resolve) {
  std::string out;
  std::size_t copied = 0;
  // copied is where the part of the CSS not yet written out begins. When resolve gives nothing it
  // stays put, so the reference goes out unchanged with the text around it.
  auto replace = [&](std::size_t begin, std::size_t end, char quote) {
    const std::optional<std::string> value = resolve(css.substr(begin, end - begin));
    if (!value) return;
    out.append(css.substr(copied, begin - copied));
    // The value comes escaped for HTML; CSS wants it plain, quoted.
    std::string plain = *value;
    for (const auto& [entity, c] : {std::pair<std::string_view, char>{"&amp;", '&'},
                                    {"&quot;", '"'},
                                    {"&lt;", '<'},
                                    {"&gt;", '>'}}) {
      for (std::size_t at = plain.find(entity); at != std::string::npos;
           at = plain.find(entity, at)) {
        plain.replace(at, entity.size(), 1, c);
        // Steps past the character just put in, so that it cannot become the start of another
        // match for the same entity.
        ++at;
      }
    }
    const char q = quote == 0 ? '"' : quote;
    if (quote == 0) out += q;
    for (char c : plain) {
      if (c == q || c == '\\' || c == '\n') out += '\\';
      out += c;
    }
    if (quote == 0) out += q;
    copied = end;
  };
  for (std::size_t at = 0; at < css.size(); ++at) {
    if (hasAtIgnoringCase(css, at, "url(")) {
      std::size_t begin = at + 4;
      while (begin < css.size() && (css[begin] == ' ' || css[begin] == '\t')) ++begin;
      if (begin >= css.size()) break;
      const char quote = css[begin] == '"' || css[begin] == '\'' ? css[begin] : 0;
      if (quote != 0) ++begin;
      const std::size_t end =
          quote != 0 ? css.find(quote, begin) : css.find_first_of(") \t\n", begin);
      // A reference that never ends stops the scan; the rest is copied as it stands.
      if (end == std::string_view::npos) break;
      std::size_t valueEnd = end;
      if (quote == 0) {
        while (valueEnd > begin && (css[valueEnd - 1] == ' ')) --valueEnd;
      }
      replace(begin, valueEnd, quote);
      at = end;
    } else if (hasAtIgnoringCase(css, at, "@import")) {
      std::size_t begin = at + 7;
      while (begin < css.size() && (css[begin] == ' ' || css[begin] == '\t')) ++begin;
      // An @import with url(...) has no quote here and is left for the branch above to find.
      if (begin >= css.size() || (css[begin] != '"' && css[begin] != '\'')) continue;
      const char quote = css[begin];
      const std::size_t end = css.find(quote, begin + 1);
      if (end == std::string_view::npos) break;
      replace(begin + 1, end, quote);
      at = end;
    }
  }
  out.append(css.substr(copied));
  return out;
}

}  // namespace pagequilt::book
