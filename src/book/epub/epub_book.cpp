#include "book/epub/epub_book.h"

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <memory>

#include "book/content/content.h"
#include "book/epub/svg_picture.h"
#include "book/epub/xhtml_content.h"
#include "book/epub/xml_writer.h"
#include "book/html/book_document.h"
#include "book/markers.h"
#include "book/order/next_page.h"
#include "book/resources/css_hacks.h"
#include "book/resources/css_urls.h"
#include "book/resources/media_type.h"
#include "book/resources/resource_names.h"
#include "core/constants.h"
#include "core/file_io.h"
#include "core/fingerprints.h"
#include "core/text.h"
#include "core/uri.h"
#include "core/url.h"
#include "core/worker_pool.h"

namespace pagequilt::book {
namespace {

constexpr std::ios::openmode kReadWrite =
    std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc;
constexpr std::string_view kXhtmlNamespace = "http://www.w3.org/1999/xhtml";
constexpr std::string_view kOpsNamespace = "http://www.idpf.org/2007/ops";
constexpr std::string_view kNcxNamespace = "http://www.daisy.org/z3986/2005/ncx/";
constexpr char kPackageDirectory[] = "OEBPS/";
// Shown in place of a picture that could not be had or that e-readers need
// not show: a reference to a file outside the container would make the
// book invalid.
constexpr char kPlaceholder[] = "missing-picture.svg";

std::string tmpFile(const std::string& tmpDirectory, const char* name) {
  return joinPath(tmpDirectory, name, kPathSeparator);
}

// What a reader calls the page: its <title>, else its first heading, as text.
std::string plainTitle(const html::Document& page) { return xmlCharacters(pageTitleText(page)); }

// The opening of an XHTML document up to the end of its <title>.
void writeXhtmlOpening(XmlWriter& writer, const std::string& language, const std::string& title) {
  writer.declaration().markup("<!DOCTYPE html>\n");
  writer.startTag("html")
      .attribute("xmlns", kXhtmlNamespace)
      .attribute("xmlns:epub", kOpsNamespace);
  writer.attribute("lang", language).attribute("xml:lang", language).endStartTag().lineBreak();
  writer.startTag("head").endStartTag().lineBreak();
  writer.startTag("meta").attribute("charset", "UTF-8").endEmptyTag().lineBreak();
  writer.startTag("title").endStartTag().text(title).endTag("title").lineBreak();
}

// An SVG file's document type declaration names a DTD outside the
// container, which EPUB forbids; without it the picture is the same. The
// bytes after the declaration, or nothing when it declares entities of its
// own, which the picture could need.
std::optional<std::string_view> withoutDoctype(std::string_view svg) {
  const std::size_t doctype = findIgnoringCase(svg.substr(0, 4096), "<!doctype");
  if (doctype == std::string_view::npos) return svg;
  const std::size_t end = svg.find('>', doctype);
  const std::size_t subset = svg.find('[', doctype);
  if (end == std::string_view::npos || subset < end) return std::nullopt;
  return svg.substr(end + 1);
}

// An SVG picture an e-reader can show: in the SVG namespace, with no
// entities of its own (SVG fonts of old web font kits are neither).
bool isUsableSvg(std::string_view svg) {
  const std::optional<std::string_view> body = withoutDoctype(svg);
  if (!body) return false;
  const std::size_t root = body->find("<svg");
  const std::size_t rootEnd = body->find('>', root);
  return root != std::string_view::npos &&
         body->substr(root, rootEnd - root).find("http://www.w3.org/2000/svg") !=
             std::string_view::npos;
}

// The container's name of each kept file, by its name in the resources' directory.
using EntryNames = std::map<std::string, std::string, std::less<>>;

// A stylesheet whose references to files that are not in the container
// (a font of a kind e-readers need not read, a file that could not be had)
// lead nowhere instead, so that nothing points outside the book.
std::string cssWithinContainer(std::string_view css, const EntryNames& entries) {
  std::string settled;
  class Plain : public MarkerResolver {
    void resolve(MarkerKind, std::size_t, std::string&) override {}
  } plain;
  const std::string marked = rewriteCssUrls(css, [&](std::string_view reference) {
    std::string target = withoutFragment(std::string(reference));
    target = target.substr(0, target.find('?'));
    const bool local = !splitUri(target).scheme && target.find('/') == std::string::npos;
    const auto kept = local ? entries.find(percentDecode(target)) : entries.end();
    if (kept != entries.end()) return std::optional<Value>(Value(percentEncodedPath(kept->second)));
    return std::optional<Value>(Value("data:,"));
  });
  settleMarkers(marked, settled, plain);
  return settled;
}

// The links and resources of the content documents, settled.
class EpubRewriter : public AttributeRewriter {
 public:
  EpubRewriter(BookPages& pages, BookLinks& links, BookResources& resources, Referrer from)
      : pages_(pages), links_(links), resources_(resources), from_(std::move(from)) {}

  std::optional<Value> rewrite(html::Node element, const html::Attribute& attribute) override {
    const std::string_view name = attribute.name;
    if (name == "href" && (element.is("a") || element.is("area"))) {
      return links_.linkValue(attribute.value, from_.base);
    }
    if (name == "id") return Value(pages_.claimId(xmlId(attribute.value)));
    if (name == "src" && (element.is("img") || element.is("input"))) {
      return picture(attribute.value);
    }
    if (name == "data" && element.is("object")) return picture(attribute.value);
    // An SVG <image> or <feImage> shows a file of its own, stored as a picture.
    const bool svg = element.elementNamespace() == html::ElementNamespace::kSvg;
    if (svg && name == "href" && !attribute.value.starts_with('#') &&
        (element.is("image") || element.tagName() == "feImage")) {
      return picture(attribute.value);
    }
    return std::nullopt;
  }

  bool remotePage() const override { return from_.remote; }

 private:
  // A picture's reference; one that may not be followed (a remote page's
  // local file) shows the placeholder, as a picture that could not be had.
  std::optional<Value> picture(std::string_view reference) {
    std::optional<Value> value = resources_.reference(reference, from_);
    if (value && value->empty()) return Value::ofMarker(MarkerKind::kResource, kNoResource);
    return value;
  }

  // An index beyond every resource: settled, it names no file.
  static constexpr std::size_t kNoResource = 999999999999999999;

  BookPages& pages_;
  BookLinks& links_;
  BookResources& resources_;
  Referrer from_;
};

// Settles the titles of the contents' entries.
class TitleResolver : public MarkerResolver {
 public:
  explicit TitleResolver(const PageTitles& titles) : titles_(titles) {}
  void resolve(MarkerKind kind, std::size_t index, std::string& out) override {
    if (kind == MarkerKind::kTitle) appendEscapedXml(out, titles_.entryTitle(index));
  }

 private:
  const PageTitles& titles_;
};

// Copies the bytes of a contents file from begin to end into the open
// entry, the entries' titles settled.
bool copyWithTitles(std::fstream& file, std::uint64_t begin, std::uint64_t end,
                    TitleResolver& resolver, ZipContainer& zip) {
  return settleMarkersOf(file, begin, end, resolver,
                         [&](std::string_view settled) { return zip.write(settled); });
}

// Whether a link that leaves the book leads to a web address a reader can
// open: http or https, with a host.
bool isWebAddress(const std::string& uri) {
  const UriParts parts = splitUri(uri);
  return (parts.scheme == "http" || parts.scheme == "https") && parts.authority &&
         !parts.authority->empty();
}

}  // namespace

// Settles the markers of the content documents: links to the documents of
// their pages, resources to their entries in the container. The book's
// resolver settles in the book's order; a settler's, on a thread of its own,
// only reads the book and the book's resolver, and settles only text that
// does not wait for the book's order.
class EpubBook::Resolver : public MarkerResolver {
 public:
  Resolver(EpubBook& book, const std::vector<Resource>& kept)
      : book_(book), omission_(book.templates_), own_(std::make_unique<Entries>()) {
    for (const Resource& resource : kept) {
      own_->kept.emplace(
          escapeHtml(std::string(kPicturesDir) + "/" + percentEncodedPath(resource.name)),
          Kept{escapeHtml(std::string(kPicturesDir) + "/" + percentEncodedPath(resource.entry)),
               resource.mediaType});
      own_->types.emplace(
          escapeHtml(std::string(kPicturesDir) + "/" + percentEncodedPath(resource.entry)),
          resource.mediaType);
    }
    entries_ = own_.get();
  }
  Resolver(const Resolver& bookResolver, BookLinks::Settler& links)
      : book_(bookResolver.book_),
        omission_(book_.templates_),
        entries_(bookResolver.entries_),
        settler_(&links) {}

  void resolve(MarkerKind kind, std::size_t index, std::string& out) override {
    if (kind == MarkerKind::kLink) {
      resolveLink(index, out);
      return;
    }
    if (kind == MarkerKind::kLinkAttribute) {
      resolveLinkAttribute(index, out);
      return;
    }
    std::string value;
    book_.resources_.settle(kind, index, value);
    if (kind == MarkerKind::kResource || kind == MarkerKind::kPicture) {
      const std::size_t hash = value.find('#');
      const auto kept = entries_->kept.find(std::string_view(value).substr(0, hash));
      // Text (a stylesheet, a page) that content shows as a picture is no
      // picture a reader can show: it shows the placeholder.
      if (kept == entries_->kept.end() ||
          (!settlingStylesheet_ && kept->second.mediaType.starts_with("text/"))) {
        placeholderUsed = true;
        value = kPlaceholder;
      } else {
        value = kept->second.href + (hash == std::string::npos ? "" : value.substr(hash));
      }
    }
    out += value;
  }

  bool omitsBlock(std::size_t index) override {
    if (settler_ != nullptr) return book_.templates_.omitsAnywhere(index).value_or(false);
    return omission_.omits(index);
  }

  // Where a stylesheet link of the head leads, or nothing when the
  // container holds no stylesheet for it.
  std::optional<std::string> stylesheetHref(const Value& href) {
    std::string marked;
    href.writeInAttribute(marked);
    std::string value;
    const bool placeholder = placeholderUsed;
    settlingStylesheet_ = true;
    settleMarkers(marked, value, *this);
    settlingStylesheet_ = false;
    placeholderUsed = placeholder;
    const auto type = entries_->types.find(std::string_view(value).substr(0, value.find('#')));
    if (type == entries_->types.end() || type->second != "text/css") return std::nullopt;
    return value;
  }

  bool placeholderUsed = false;

 private:
  struct Kept {
    std::string href;  // escaped for an attribute
    std::string mediaType;
  };
  struct Entries {
    std::map<std::string, Kept, std::less<>> kept;          // by the href the resources settle to
    std::map<std::string, std::string, std::less<>> types;  // by the entry's href
  };

  std::optional<BookLinks::Destination> destination(std::size_t index) {
    return settler_ != nullptr ? settler_->destination(index) : book_.links_.destination(index);
  }

  // A link as a whole attribute: into the book, to a web address, or
  // nothing, so that it is text (a page of a local manual that is not in
  // the book, or a link that leads nowhere a reader can go).
  void resolveLinkAttribute(std::size_t index, std::string& out) {
    const std::optional<BookLinks::Destination> destination = this->destination(index);
    if (!destination || (!destination->page && !isWebAddress(destination->elsewhere))) return;
    out += " href=\"";
    resolveLink(index, *destination, out);
    out += '"';
  }

  void resolveLink(std::size_t index, std::string& out) {
    const std::optional<BookLinks::Destination> destination = this->destination(index);
    if (destination) resolveLink(index, *destination, out);
  }

  void resolveLink(std::size_t, const BookLinks::Destination& destination, std::string& out) {
    if (!destination.page) {
      if (!isWebAddress(destination.elsewhere)) {
        out += '#';
        return;
      }
      appendEscapedXml(out, withInvalidBytesEscaped(destination.elsewhere));
      return;
    }
    std::string target = chapterName(*destination.page);
    if (destination.fragment) {
      if (auto id = book_.pages_.idName(*destination.page, xmlId(*destination.fragment))) {
        target += "#" + *id;
      }
    }
    appendEscapedXml(out, target);
  }

  EpubBook& book_;
  bool settlingStylesheet_ = false;  // a stylesheet link of the head, not content
  TemplateOmission omission_;        // the book's resolver's
  std::unique_ptr<Entries> own_;     // the book's resolver's
  const Entries* entries_ = nullptr;
  BookLinks::Settler* settler_ = nullptr;  // a settler's
};

// Deflates the chapter on a worker, while the caller settles the next ones.
std::future<ZipContainer::Deflated> deflateAside(WorkerPool& workers, std::string bytes) {
  auto job = std::make_shared<std::packaged_task<ZipContainer::Deflated()>>(
      [bytes = std::move(bytes)] { return ZipContainer::deflatedApart(bytes); });
  std::future<ZipContainer::Deflated> deflated = job->get_future();
  workers.run([job] { (*job)(); });
  return deflated;
}

// The chapters read and not yet written, at most this many bytes of them as
// they were written (one chapter larger than that waits alone).
constexpr std::size_t kChapterBytesInFlight = std::size_t{1} << 20;

std::string chapterName(std::size_t page) {
  char name[32];
  std::snprintf(name, sizeof name, "ch%04zu.xhtml", page + 1);
  return name;
}

std::string bookIdentifier(const std::string& startUri) {
  const std::uint64_t high = fingerprintOf(startUri, 1);
  const std::uint64_t low = fingerprintOf(startUri, 2);
  // Version 8 (made by the application) and the RFC's variant.
  const std::uint64_t versioned = (high & ~std::uint64_t{0xF000}) | 0x8000;
  const std::uint64_t variant = (low & ~(std::uint64_t{3} << 62)) | (std::uint64_t{2} << 62);
  char uuid[64];
  std::snprintf(uuid, sizeof uuid, "urn:uuid:%08llx-%04llx-%04llx-%04llx-%012llx",
                static_cast<unsigned long long>(versioned >> 32),
                static_cast<unsigned long long>(versioned >> 16 & 0xFFFF),
                static_cast<unsigned long long>(versioned & 0xFFFF),
                static_cast<unsigned long long>(variant >> 48),
                static_cast<unsigned long long>(variant & 0xFFFFFFFFFFFFULL));
  return uuid;
}

std::string languageTag(std::string_view lang) {
  std::string tag;
  std::size_t subtagLength = 0;
  for (char c : lang) {
    if (c == '_' || c == '-') {
      if (subtagLength == 0) return "en";
      tag += '-';
      subtagLength = 0;
      continue;
    }
    const bool letter = isAsciiLetter(c);
    if (!(letter || (c >= '0' && c <= '9' && !tag.empty() && tag.find('-') != std::string::npos)) ||
        ++subtagLength > 8) {
      return "en";
    }
    tag += c;
  }
  return tag.empty() || subtagLength == 0 ? "en" : tag;
}

EpubBook::EpubBook(const EpubSettings& settings)
    : BookCore(settings.start, settings.documentDirectory,
               tmpFile(settings.tmpDirectory, "epub-links"), ResourceMode::kGather,
               tmpFile(settings.tmpDirectory, "epub-resources"), settings.tmpDirectory),
      startUri_(settings.start.uri()),
      modified_(settings.modified),
      documentsPath_(tmpFile(settings.tmpDirectory, "epub-documents.xhtml")),
      navigationPath_(tmpFile(settings.tmpDirectory, "epub-navigation.xhtml")),
      resourcesDir_(tmpFile(settings.tmpDirectory, "epub-resources")),
      documents_(documentsPath_, kReadWrite),
      navigation_(navigationPath_, kReadWrite),
      ncxPath_(tmpFile(settings.tmpDirectory, "epub-navigation.ncx")),
      ncx_(ncxPath_, kReadWrite) {
  givenTitle_ = xmlCharacters(settings.title);
  author_ = xmlCharacters(settings.author);
  if (!settings.language.empty()) givenLanguage_ = languageTag(settings.language);
}

void EpubBook::addPage(const ReadPage& read, const PageAddress& address, const std::string& base,
                       std::optional<std::size_t> contentsParent) {
  const html::Document& page = read.document;
  const std::string title = plainTitle(page);
  if (pages_.pageCount() == 0) {
    title_ = title;
    language_ = givenLanguage_.empty() ? languageTag(bookHead(page).lang) : givenLanguage_;
    writeHeadStyles(page, {base, address.isRemote()});
  }
  const std::string& identity = address.identity();
  std::optional<std::size_t> parent =
      parentPageIn(pages_, read.neighbours.parentCandidates, base, identity);
  if (!parent) parent = contentsParent;
  pages_.beginPage(identity, anchors_.anchorFor(address));
  if (title.empty()) {
    writeContentsEntry(chapterName(pages_.pageCount() - 1), std::nullopt, parent);
  } else {
    writeContentsEntry(title, titles_.add(title), parent);
  }
  writeChapter(read.content, title, {base, address.isRemote()});
}

// The first page's stylesheets, as every content document's: its
// <link rel="stylesheet"> and <style> elements.
void EpubBook::writeHeadStyles(const html::Document& firstPage, const Referrer& from) {
  html::walk(firstPage.head(), [&](html::Node node) {
    if (!node.isElement()) return false;
    const auto rel = node.attribute("rel");
    const auto href = node.attribute("href");
    if (node.is("link") && rel && hasToken(*rel, "stylesheet") && href) {
      std::optional<Value> value = resources_.reference(*href, from);
      // A print stylesheet stays print-only (e-readers show the screen's).
      const auto media = node.attribute("media");
      if (value && !value->empty()) {
        styles_.push_back({std::move(value), media ? std::string(*media) : std::string(), {}});
      }
    } else if (node.is("style")) {
      std::string css;
      for (std::size_t i = 0; i < node.childCount(); ++i) css += node.child(i).text();
      // Cleaned as the linked stylesheets are.
      const std::string marked =
          rewriteCssUrls(epubStylesheet(xmlCharacters(css)), [&](std::string_view reference) {
            std::optional<Value> value = resources_.reference(reference, from);
            // Left out, it leads nowhere: an empty url() is no reference at all.
            if (value && value->empty()) return std::optional<Value>(Value("data:,"));
            return value;
          });
      std::string escaped;
      appendEscapedXml(escaped, marked);
      std::string style;
      XmlWriter writer(style);
      writer.startTag("style").attribute("type", "text/css");
      if (const auto media = node.attribute("media"); media && !media->empty()) {
        writer.attribute("media", *media);
      }
      writer.endStartTag();
      writer.markup(escaped).endTag("style").lineBreak();
      styles_.push_back({std::nullopt, {}, std::move(style)});
    }
    return false;
  });
}

// The head's stylesheets settled: a link only to a stylesheet the
// container holds.
std::string EpubBook::settledStyles(Resolver& resolver) {
  std::string settled;
  XmlWriter writer(settled);
  for (const HeadStyle& style : styles_) {
    if (!style.href) {
      settleMarkers(style.style, settled, resolver);
      continue;
    }
    if (const std::optional<std::string> href = resolver.stylesheetHref(*style.href)) {
      writer.startTag("link").attribute("rel", "stylesheet").attribute("type", "text/css");
      if (!style.media.empty()) writer.attribute("media", style.media);
      writer.markup(" href=\"").markup(*href).markup("\"").endEmptyTag().lineBreak();
    }
  }
  return settled;
}

// The entry of the page in the navigation document and in the NCX; the
// lists that nest them as in the HTML book's table of contents are written
// around them once the book's order is known.
void EpubBook::writeContentsEntry(const std::string& title, std::optional<std::size_t> titleNumber,
                                  std::optional<std::size_t> parent) {
  std::string entry;
  XmlWriter writer(entry);
  std::string point;
  XmlWriter ncx(point);
  ncx.startTag("navLabel").endStartTag().startTag("text").endStartTag();
  if (titleNumber) {
    appendMarker(point, MarkerKind::kTitle, *titleNumber);
  } else {
    ncx.text(title);
  }
  ncx.endTag("text").endTag("navLabel").startTag("content");
  ncx.attribute("src", chapterName(pages_.pageCount() - 1)).endEmptyTag().lineBreak();
  ncx_ << point;
  writer.startTag("li").endStartTag().startTag("a");
  writer.attribute("href", chapterName(pages_.pageCount() - 1)).endStartTag();
  if (titleNumber) {
    appendMarker(entry, MarkerKind::kTitle, *titleNumber);
  } else {
    writer.text(title);
  }
  writer.endTag("a");
  navigation_ << entry;
  const EntryEnds before = entries_.empty() ? EntryEnds{} : entries_.back();
  entries_.push_back({before.navigation + entry.size(), before.ncx + point.size()});
  contents_.addEntry(parent);
}

void EpubBook::writeChapter(const PageContent& content, const std::string& title,
                            const Referrer& from) {
  Chapter chapter;
  chapter.begin = chapters_.empty() ? 0 : chapters_.back().end;
  std::string document;
  XmlWriter writer(document);
  std::string shownTitle = title.empty() ? title_ : title;
  if (shownTitle.empty()) shownTitle = givenTitle_;
  // A page with neither title nor heading is named by its place.
  if (shownTitle.empty()) shownTitle = "Page " + std::to_string(pages_.pageCount());
  writeXhtmlOpening(writer, language_, shownTitle);
  chapter.headEnd = chapter.begin + document.size();
  writer.endTag("head").lineBreak().startTag("body").endStartTag().lineBreak();
  templates_.countPage(content, from.base);
  const ContentFrame frame = contentFrame(content);
  writer.markup(xmlCharacters(frame.opening));
  EpubRewriter rewriter(pages_, links_, resources_, from);
  const XhtmlFeatures features = writeXhtmlContent(content, &rewriter, writer);
  writer.markup(xmlCharacters(frame.closing)).lineBreak();
  writer.endTag("body").lineBreak().endTag("html").lineBreak();
  chapter.end = chapter.begin + document.size();
  chapter.svg = features.svg;
  chapter.mathml = features.mathml;
  chapters_.push_back(chapter);
  documents_ << document;
}

// The files the container holds, by their bytes: each of a type every
// reader shows, an SVG picture cleaned (written back in place), under a
// name that is safe and unique ignoring case.
std::vector<EpubBook::Resource> EpubBook::keptResources(std::vector<std::string>& leftOut) const {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(resourcesDir_, error)) {
    if (entry.is_regular_file(error)) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::vector<Resource> kept;
  ResourceNames entries;
  for (const std::string& name : names) {
    const std::string path = joinPath(resourcesDir_, name, kPathSeparator);
    const FileBytes read = readRegularFile(path);
    if (!read.bytes) continue;
    const std::string type = sniffMediaType(name, *read.bytes);
    const std::string shown = "\"" + xmlCharacters(name) + "\" (" + type + ")";
    if (!isCoreMediaType(type)) {
      leftOut.push_back("The file " + shown +
                        " is of a kind e-readers need not show; it is left out of the e-book.");
      continue;
    }
    if (type == "image/svg+xml") {
      const std::optional<std::string> cleaned =
          isUsableSvg(*read.bytes) ? cleanSvg(*read.bytes) : std::nullopt;
      if (!cleaned || writeFile(path, *cleaned) != 0) {
        leftOut.push_back("The picture " + shown +
                          " could not be read as an SVG picture; it is left out of the e-book.");
        continue;
      }
    }
    kept.push_back({name, entries.nameFor(name, type), type});
  }
  return kept;
}

// Streams the bytes of the documents' file from begin to end into the open
// entry, every marker settled.
// Whether settled markup holds an SVG or MathML element, read piece by
// piece. The XML writer escapes every '<' of text and attribute values, so
// "<svg" or "<math" and a character no name goes on with is a start tag.
class EpubBook::ForeignSeen {
 public:
  void scan(std::string_view settled) {
    // A start tag cut between pieces: the end of the last one and the start of this.
    std::string seam = tail_;
    seam.append(settled.substr(0, std::min(settled.size(), kLongest)));
    look(seam);
    look(settled);
    tail_.append(settled.substr(settled.size() - std::min(settled.size(), kLongest)));
    if (tail_.size() > kLongest) tail_.erase(0, tail_.size() - kLongest);
  }

  bool svg = false;
  bool mathml = false;

 private:
  static constexpr std::size_t kLongest = 6;  // "<math" and the character after it

  static bool startTag(std::string_view text, std::string_view open) {
    for (std::size_t at = text.find(open); at != std::string_view::npos;
         at = text.find(open, at + 1)) {
      if (at + open.size() >= text.size()) return false;
      const char next = text[at + open.size()];
      if (next == ' ' || next == '>' || next == '/') return true;
    }
    return false;
  }

  void look(std::string_view text) {
    svg = svg || startTag(text, "<svg");
    mathml = mathml || startTag(text, "<math");
  }

  std::string tail_;
};

EpubBook::ReadChapter EpubBook::readChapter(std::size_t page, int documents,
                                            const Resolver& bookResolver,
                                            const std::string& styles) const {
  const Chapter& chapter = chapters_[page];
  ReadChapter read;
  const std::size_t headSize = chapter.headEnd - chapter.begin;
  const std::size_t bodySize = chapter.end - chapter.headEnd;
  if (readAt(documents, chapter.begin, headSize, read.head) != 0 || read.head.size() != headSize ||
      readAt(documents, chapter.headEnd, bodySize, read.body) != 0 ||
      read.body.size() != bodySize) {
    return read;
  }
  read.read = true;
  read.waits = templates_.waitsForOrder(read.head) || templates_.waitsForOrder(read.body);
  if (read.waits) return read;
  BookLinks::Settler links(links_);
  Resolver resolver(bookResolver, links);
  read.document = settleDocument(read, chapter, resolver, styles, read.svg, read.mathml);
  read.placeholderUsed = resolver.placeholderUsed;
  read.linksRead = !links.failed();
  read.head = std::string();
  read.body = std::string();
  return read;
}

// A document holds SVG or MathML only if what settling keeps does: the
// package must not say it does when a template block took it along.
std::string EpubBook::settleInOrder(ReadChapter& read, Chapter& chapter, Resolver& resolver,
                                    const std::string& styles) {
  if (!read.waits) {
    chapter.svg = chapter.svg && read.svg;
    chapter.mathml = chapter.mathml && read.mathml;
    return std::move(read.document);
  }
  bool svg = false;
  bool mathml = false;
  std::string document = settleDocument(read, chapter, resolver, styles, svg, mathml);
  chapter.svg = chapter.svg && svg;
  chapter.mathml = chapter.mathml && mathml;
  return document;
}

std::string EpubBook::settleDocument(const ReadChapter& read, const Chapter& chapter,
                                     Resolver& resolver, const std::string& styles, bool& svg,
                                     bool& mathml) {
  std::string document;
  settleMarkers(read.head, document, resolver);
  document += styles;
  const std::size_t body = document.size();
  settleMarkers(read.body, document, resolver);
  if (chapter.svg || chapter.mathml) {
    ForeignSeen seen;
    seen.scan(std::string_view(document).substr(body));
    svg = seen.svg;
    mathml = seen.mathml;
  }
  return document;
}

// Each chapter is read and settled on a helper thread, unless a template
// block in it waits for the book's order (a block with words is kept where
// it first stands), and then settled here, in that order; it is deflated
// on a helper, and the chapters go into the archive in their order.
bool EpubBook::writeChapters(ZipContainer& zip, Resolver& resolver,
                             const std::vector<std::size_t>& order) {
  const std::string styles = settledStyles(resolver);
  if (!links_.readyForSettlers()) return false;
  templates_.countSightings();
  const FileDescriptor documents(::open(documentsPath_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!documents.isOpen()) return false;
  // The chain's parsers are done: the helpers may take the machine's cores.
  WorkerPool helpers(wideHelperThreads());
  std::deque<std::pair<std::size_t, std::future<ReadChapter>>> reading;
  std::deque<std::pair<std::size_t, std::future<ZipContainer::Deflated>>> deflating;
  std::uint64_t bytesInFlight = 0;
  const auto bytesOf = [&](std::size_t page) {
    return chapters_[page].end - chapters_[page].begin;
  };
  const auto settleFirst = [&] {
    const std::size_t page = reading.front().first;
    ReadChapter read = reading.front().second.get();
    reading.pop_front();
    if (!read.read) return false;
    linksUnread_ |= !read.linksRead;
    resolver.placeholderUsed |= read.placeholderUsed;
    std::string document = settleInOrder(read, chapters_[page], resolver, styles);
    deflating.emplace_back(page, deflateAside(helpers, std::move(document)));
    return true;
  };
  const auto writeFirst = [&] {
    const std::size_t page = deflating.front().first;
    const ZipContainer::Deflated deflated = deflating.front().second.get();
    deflating.pop_front();
    bytesInFlight -= bytesOf(page);
    return zip.addDeflated(kPackageDirectory + chapterName(page), deflated);
  };
  const auto ready = [](const auto& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  for (const std::size_t page : order) {
    bytesInFlight += bytesOf(page);
    auto job = std::make_shared<std::packaged_task<ReadChapter()>>(
        [this, page, fd = documents.get(), &resolver, &styles] {
          return readChapter(page, fd, resolver, styles);
        });
    reading.emplace_back(page, job->get_future());
    helpers.run([job] { (*job)(); });
    while (!reading.empty() && ready(reading.front().second)) {
      if (!settleFirst()) return false;
    }
    while (bytesInFlight > kChapterBytesInFlight && !(reading.empty() && deflating.empty())) {
      if (!(deflating.empty() ? settleFirst() : writeFirst())) return false;
    }
  }
  while (!reading.empty()) {
    if (!settleFirst()) return false;
  }
  while (!deflating.empty()) {
    if (!writeFirst()) return false;
  }
  return true;
}

bool EpubBook::writeNavigation(ZipContainer& zip, const std::vector<std::size_t>& order) {
  std::string opening;
  XmlWriter writer(opening);
  writeXhtmlOpening(writer, language_, title_);
  writer.endTag("head").lineBreak().startTag("body").endStartTag().lineBreak();
  writer.startTag("nav").attribute("epub:type", "toc").attribute("id", "toc").endStartTag();
  writer.lineBreak().startTag("h1").endStartTag().text(title_.empty() ? "Contents" : title_);
  writer.endTag("h1").lineBreak().startTag("ol").endStartTag().lineBreak();
  if (!zip.beginEntry(std::string(kPackageDirectory) + "nav.xhtml",
                      ZipContainer::Method::kDeflate) ||
      !zip.write(opening)) {
    return false;
  }
  TitleResolver titles(titles_);
  std::optional<std::size_t> before;
  for (const std::size_t page : order) {
    std::string between;
    XmlWriter betweenWriter(between);
    if (before && contents_.depthOf(page) > contents_.depthOf(*before)) {
      betweenWriter.lineBreak().startTag("ol").endStartTag().lineBreak();
    } else if (before) {
      betweenWriter.endTag("li").lineBreak();
      for (std::size_t level = contents_.depthOf(*before); level > contents_.depthOf(page);
           --level) {
        betweenWriter.endTag("ol").lineBreak().endTag("li").lineBreak();
      }
    }
    const std::uint64_t begin = page == 0 ? 0 : entries_[page - 1].navigation;
    if (!zip.write(between) ||
        !copyWithTitles(navigation_, begin, entries_[page].navigation, titles, zip)) {
      return false;
    }
    before = page;
  }
  std::string closing;
  XmlWriter closingWriter(closing);
  if (before) {
    closingWriter.endTag("li").lineBreak();
    for (std::size_t level = contents_.depthOf(*before); level > 0; --level) {
      closingWriter.endTag("ol").lineBreak().endTag("li").lineBreak();
    }
  }
  closingWriter.endTag("ol").lineBreak().endTag("nav").lineBreak();
  closingWriter.endTag("body").lineBreak().endTag("html").lineBreak();
  return zip.write(closing) && zip.endEntry();
}

// The NCX, the table of contents of EPUB 2 readers: the same entries as
// the navigation document, nested alike, numbered in the book's order.
bool EpubBook::writeNcx(ZipContainer& zip, const std::vector<std::size_t>& order) {
  std::size_t depth = 1;
  for (const std::size_t page : order) depth = std::max(depth, contents_.depthOf(page) + 1);
  std::string opening;
  XmlWriter writer(opening);
  writer.declaration().startTag("ncx").attribute("xmlns", kNcxNamespace);
  writer.attribute("version", "2005-1").attribute("xml:lang", language_).endStartTag().lineBreak();
  writer.startTag("head").endStartTag().lineBreak();
  const std::pair<const char*, std::string> metadata[] = {{"dtb:uid", bookIdentifier(startUri_)},
                                                          {"dtb:depth", std::to_string(depth)},
                                                          {"dtb:totalPageCount", "0"},
                                                          {"dtb:maxPageNumber", "0"}};
  for (const auto& [name, content] : metadata) {
    writer.startTag("meta").attribute("name", name).attribute("content", content);
    writer.endEmptyTag().lineBreak();
  }
  writer.endTag("head").lineBreak().startTag("docTitle").endStartTag().startTag("text");
  writer.endStartTag().text(title_.empty() ? "Untitled" : title_).endTag("text");
  writer.endTag("docTitle").lineBreak().startTag("navMap").endStartTag().lineBreak();
  if (!zip.beginEntry(std::string(kPackageDirectory) + "toc.ncx", ZipContainer::Method::kDeflate) ||
      !zip.write(opening)) {
    return false;
  }
  TitleResolver titles(titles_);
  std::optional<std::size_t> before;
  std::size_t played = 0;
  for (const std::size_t page : order) {
    std::string between;
    XmlWriter betweenWriter(between);
    if (before && contents_.depthOf(page) <= contents_.depthOf(*before)) {
      betweenWriter.endTag("navPoint").lineBreak();
      for (std::size_t level = contents_.depthOf(*before); level > contents_.depthOf(page);
           --level) {
        betweenWriter.endTag("navPoint").lineBreak();
      }
    }
    const std::string playOrder = std::to_string(++played);
    betweenWriter.startTag("navPoint").attribute("id", "point" + playOrder);
    betweenWriter.attribute("playOrder", playOrder).endStartTag();
    const std::uint64_t begin = page == 0 ? 0 : entries_[page - 1].ncx;
    if (!zip.write(between) || !copyWithTitles(ncx_, begin, entries_[page].ncx, titles, zip)) {
      return false;
    }
    before = page;
  }
  std::string closing;
  XmlWriter closingWriter(closing);
  if (before) {
    for (std::size_t level = contents_.depthOf(*before) + 1; level > 0; --level) {
      closingWriter.endTag("navPoint").lineBreak();
    }
  }
  closingWriter.endTag("navMap").lineBreak().endTag("ncx").lineBreak();
  return zip.write(closing) && zip.endEntry();
}

bool EpubBook::writeResources(ZipContainer& zip, const std::vector<Resource>& resources,
                              bool placeholder) {
  EntryNames entries;
  for (const Resource& resource : resources) entries.emplace(resource.name, resource.entry);
  for (const Resource& resource : resources) {
    FileBytes read = readRegularFile(joinPath(resourcesDir_, resource.name, kPathSeparator));
    if (!read.bytes) return false;
    if (resource.mediaType == "text/css") {
      read.bytes = cssWithinContainer(epubStylesheet(*read.bytes), entries);
    }
    // Pictures and web fonts are compressed already.
    const bool compressed =
        resource.mediaType.starts_with("image/") && resource.mediaType != "image/svg+xml";
    const auto method = compressed || resource.mediaType.starts_with("font/woff")
                            ? ZipContainer::Method::kStore
                            : ZipContainer::Method::kDeflate;
    if (!zip.addEntry(std::string(kPackageDirectory) + kPicturesDir + "/" + resource.entry,
                      *read.bytes, method)) {
      return false;
    }
  }
  if (!placeholder) return true;
  std::string svg;
  XmlWriter writer(svg);
  writer.declaration().startTag("svg").attribute("xmlns", "http://www.w3.org/2000/svg");
  writer.attribute("width", "32").attribute("height", "32").endStartTag();
  writer.startTag("rect").attribute("width", "32").attribute("height", "32");
  writer.attribute("fill", "#ccc").endEmptyTag().endTag("svg").lineBreak();
  return zip.addEntry(std::string(kPackageDirectory) + kPlaceholder, svg,
                      ZipContainer::Method::kDeflate);
}

std::string EpubBook::packageDocument(const std::vector<Resource>& resources, bool placeholder,
                                      const std::vector<std::size_t>& order) const {
  std::string opf;
  XmlWriter writer(opf);
  writer.declaration().startTag("package").attribute("xmlns", "http://www.idpf.org/2007/opf");
  writer.attribute("version", "3.0").attribute("unique-identifier", "book-id");
  writer.attribute("xml:lang", language_).endStartTag().lineBreak();
  writer.startTag("metadata").attribute("xmlns:dc", "http://purl.org/dc/elements/1.1/");
  writer.endStartTag().lineBreak();
  writer.startTag("dc:identifier").attribute("id", "book-id").endStartTag();
  writer.text(bookIdentifier(startUri_)).endTag("dc:identifier").lineBreak();
  writer.startTag("dc:title").endStartTag().text(title_.empty() ? "Untitled" : title_);
  writer.endTag("dc:title").lineBreak();
  writer.startTag("dc:language").endStartTag().text(language_).endTag("dc:language").lineBreak();
  if (!author_.empty()) {
    writer.startTag("dc:creator").endStartTag().text(author_).endTag("dc:creator").lineBreak();
  }
  // A local manual's path is the machine's own, no source a reader can have.
  if (isHttpUri(startUri_)) {
    writer.startTag("dc:source").endStartTag().text(startUri_).endTag("dc:source").lineBreak();
  }
  char modified[32];
  std::tm utc{};
  gmtime_r(&modified_, &utc);
  std::strftime(modified, sizeof modified, "%Y-%m-%dT%H:%M:%SZ", &utc);
  writer.startTag("meta").attribute("property", "dcterms:modified").endStartTag();
  writer.text(modified).endTag("meta").lineBreak().endTag("metadata").lineBreak();
  writer.startTag("manifest").endStartTag().lineBreak();
  writer.startTag("item").attribute("id", "nav").attribute("href", "nav.xhtml");
  writer.attribute("media-type", "application/xhtml+xml").attribute("properties", "nav");
  writer.endEmptyTag().lineBreak();
  writer.startTag("item").attribute("id", "ncx").attribute("href", "toc.ncx");
  writer.attribute("media-type", "application/x-dtbncx+xml").endEmptyTag().lineBreak();
  for (std::size_t page = 0; page < chapters_.size(); ++page) {
    const Chapter& chapter = chapters_[page];
    const std::string name = chapterName(page);
    writer.startTag("item").attribute("id", name.substr(0, name.find('.')));
    writer.attribute("href", name).attribute("media-type", "application/xhtml+xml");
    const std::string properties = std::string(chapter.svg ? "svg" : "") +
                                   (chapter.svg && chapter.mathml ? " " : "") +
                                   (chapter.mathml ? "mathml" : "");
    if (!properties.empty()) writer.attribute("properties", properties);
    writer.endEmptyTag().lineBreak();
  }
  for (std::size_t i = 0; i < resources.size(); ++i) {
    writer.startTag("item").attribute("id", "file" + std::to_string(i + 1));
    writer.attribute("href",
                     std::string(kPicturesDir) + "/" + percentEncodedPath(resources[i].entry));
    writer.attribute("media-type", resources[i].mediaType).endEmptyTag().lineBreak();
  }
  if (placeholder) {
    writer.startTag("item").attribute("id", "missing-picture").attribute("href", kPlaceholder);
    writer.attribute("media-type", "image/svg+xml").endEmptyTag().lineBreak();
  }
  writer.endTag("manifest").lineBreak().startTag("spine").attribute("toc", "ncx");
  writer.endStartTag().lineBreak();
  for (const std::size_t page : order) {
    const std::string name = chapterName(page);
    writer.startTag("itemref").attribute("idref", name.substr(0, name.find('.'))).endEmptyTag();
    writer.lineBreak();
  }
  writer.endTag("spine").lineBreak().endTag("package").lineBreak();
  return opf;
}

EpubBook::Written EpubBook::write(const std::string& path) {
  Written written = writeWhole(path);
  // Let go now, the space the files hold comes back when the temporary
  // directory is removed, on the threads that remove it, not when the book
  // goes after the run's last message.
  documents_.close();
  navigation_.close();
  ncx_.close();
  links_.letGo();
  return written;
}

EpubBook::Written EpubBook::writeWhole(const std::string& path) {
  Written written;
  documents_.flush();
  navigation_.flush();
  ncx_.flush();
  if (!documents_ || !navigation_ || !ncx_) {
    written.failure = "Could not write to file \"" +
                      (!documents_    ? documentsPath_
                       : !navigation_ ? navigationPath_
                                      : ncxPath_) +
                      "\"";
    return written;
  }
  if (const std::optional<std::string> manual = titles_.manualTitle()) title_ = *manual;
  if (!givenTitle_.empty()) title_ = givenTitle_;
  const std::vector<Resource> kept = keptResources(written.leftOut);
  const std::vector<std::size_t> order = pages_.order();
  contents_.placeInOrder(order);
  ZipContainer zip(path, modified_);
  Resolver resolver(*this, kept);
  std::string container;
  XmlWriter writer(container);
  writer.declaration().startTag("container").attribute("version", "1.0");
  writer.attribute("xmlns", "urn:oasis:names:tc:opendocument:xmlns:container").endStartTag();
  writer.startTag("rootfiles").endStartTag().startTag("rootfile");
  writer.attribute("full-path", std::string(kPackageDirectory) + "content.opf");
  writer.attribute("media-type", "application/oebps-package+xml").endEmptyTag();
  writer.endTag("rootfiles").endTag("container").lineBreak();
  // The "mimetype" entry first and stored, so that its bytes stand at a
  // fixed place at the start of the file, where tools look for them.
  const bool complete =
      zip.addEntry("mimetype", "application/epub+zip", ZipContainer::Method::kStore) &&
      zip.addEntry("META-INF/container.xml", container, ZipContainer::Method::kDeflate) &&
      writeChapters(zip, resolver, order) && writeNavigation(zip, order) && writeNcx(zip, order) &&
      writeResources(zip, kept, resolver.placeholderUsed) &&
      zip.addEntry(std::string(kPackageDirectory) + "content.opf",
                   packageDocument(kept, resolver.placeholderUsed, order),
                   ZipContainer::Method::kDeflate) &&
      zip.close();
  if (!zip.ok()) {
    written.failure = zip.failure();
  } else if (links_.failed() || linksUnread_) {
    written.failure = "Could not read the links back from the temporary directory";
  } else if (!complete) {
    written.failure = "Could not read \"" + documentsPath_ + "\" back";
  }
  return written;
}

}  // namespace pagequilt::book
