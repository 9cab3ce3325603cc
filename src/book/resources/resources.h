// The pictures, media and stylesheets a book shows. Without -p each keeps
// pointing at its file where it is. With -p each distinct source is fetched
// once into the pictures directory beside the book, under a name of its own
// (sources that share a file name get "name-2.png", ...); with
// --single-file each is embedded in the book as a data: URI, stylesheets as
// <style> elements. Stylesheets bring what they refer to (url(...),
// @import) along the same way; a stylesheet that imports itself is fetched
// once. A source that cannot be had keeps pointing at its original location;
// gather() says which. An embedded picture shown in several places is held
// once, in a custom property of the book's head that the stylesheets' url()
// functions become and that a rule matching each of its <img> shows, so that
// the book grows with the distinct pictures rather than with their uses.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "book/book_writer.h"
#include "book/order/page_fetch.h"
#include "book/page_location.h"

namespace pagequilt::book {

enum class ResourceMode { kPointAtOriginal, kGather, kEmbed };

// A page or stylesheet that refers to resources: the URI its references
// resolve against, and whether it came from the web. What came from the web
// may refer only to the web, as in a browser: never to a local file, which
// the book would otherwise carry along.
struct Referrer {
  std::string base;
  bool remote = false;
};

class BookResources {
 public:
  // picturesDir: where gathered files go; tmpDir: where embedded ones wait.
  BookResources(ResourceMode mode, const BookDirectory& directory, std::string picturesDir,
                std::string tmpDir);

  // What a page's reference to a resource becomes in an attribute of the
  // book; nothing keeps it as written, an empty value leaves it out.
  std::optional<Value> reference(std::string_view reference, const Referrer& from);
  // The same for the picture an <img> shows (its src).
  std::optional<Value> picture(std::string_view reference, const Referrer& from);

  // A remote page's reference that the book keeps rather than gathers (a
  // <link> of its body, an SVG <use>, a form's action), for the book read
  // from a local directory: it leads to the web, resolved against the
  // page's address, and one to a local file is left out (an empty value),
  // as the page's own references are. Nothing keeps it as written: a local
  // page's, one to the page's own ids, or one that is no web or file
  // address (data:).
  std::optional<Value> remotePageReference(std::string_view reference, const Referrer& from);
  // The same for CSS in a remote page's body (a style attribute or element,
  // an SVG attribute that takes url()): nothing when it keeps every
  // reference as written. Marked text, for markedStyleText or
  // Value::ofMarkedText.
  std::optional<std::string> remotePageCss(std::string_view css, const Referrer& from);

  // The first page's stylesheets for the book's head: a <link>, or a
  // marker that becomes the <style> holding it; and a <style> of its own.
  void writeStylesheetLink(BookWriter& head, std::string_view href, const Referrer& from,
                           std::string_view media);
  // A stylesheet for some media only (media="print") stays for them alone.
  // The stylesheets the book holds select renamed ids as the pages' own
  // (css_ids); the HTML book's, whose ids are unique across its pages.
  void matchRenamedIds() { matchRenamedIds_ = true; }
  void writeStyleElement(BookWriter& head, std::string_view css, const Referrer& from,
                         std::string_view media = {});

  // A sentence for each reference left out because a remote page or
  // stylesheet named a local file, once each; taken, they are forgotten.
  std::vector<std::string> takeRefusals();

  // Whether gather() has anything to fetch.
  bool anyToGather() const;
  // Fetches every resource once, in the order first referred to, with the
  // stylesheets' own references (several at a time where the fetcher can).
  // Returns a sentence for each source that could not be had.
  std::vector<std::string> gather(PageFetcher& fetcher);

  // Appends what a marker of kResource, kPicture, kCssPicture,
  // kResourceInStyle or kStylesheet becomes.
  void settle(MarkerKind kind, std::size_t index, std::string& out) const;

  // Writes the <style> that holds the embedded pictures shown in several
  // places, if there are any.
  void writeSharedPictures(BookWriter& head) const;

 private:
  struct Resource {
    std::string uri;
    std::string fallback;  // where it is found from the book
    bool stylesheet = false;
    std::string media;
    std::string name;  // in the pictures directory
    bool fetched = false;
    std::string css;                      // a stylesheet's text, its references as markers
    std::vector<std::size_t> references;  // a stylesheet's, in the order written
    // A stylesheet's imports that apply to some media only, with their media.
    std::vector<std::pair<std::size_t, std::string>> importMedia;
    std::size_t pictureUses = 0;  // by the src of an <img>
    std::size_t cssUses = 0;      // by url() in CSS, when embedded
    bool picture = false;         // its bytes are a picture's
  };
  enum class Context { kAttribute, kHeadStyle, kStylesheetFile };

  std::optional<Value> inContext(std::string_view reference, const Referrer& from, MarkerKind kind);
  // Whether the reference may be followed; notes the refusal when not.
  bool mayFollow(const std::string& resolved, const Referrer& from);
  std::size_t add(const std::string& uri, const std::string& fallback, bool stylesheet);
  std::string uniqueName(const std::string& uri);
  std::string filePath(const Resource& resource) const;
  std::optional<std::string> keep(std::size_t index, FetchResult fetched,
                                  const std::string& location);
  void keepStylesheet(std::size_t index, std::string_view text, const std::string& base);
  std::string settledCss(std::size_t index) const;
  bool isEmbeddedStylesheet(std::size_t index) const;
  bool isSharedPicture(std::size_t index) const;
  // What a url() function of CSS becomes, or nothing for the usual rewriting.
  std::optional<Value> cssPicture(std::string_view reference, const Referrer& from);
  void writeCssPicture(std::size_t index, std::string& out) const;
  std::string flattenedCss(std::size_t index) const;
  std::optional<std::string> importMediaOf(std::size_t sheet, std::size_t imported) const;
  std::string dataUri(std::size_t index) const;
  std::string valueIn(std::size_t index, Context context) const;
  void writeStylesheetElement(std::size_t index, std::string& out) const;

  ResourceMode mode_;
  const BookDirectory& directory_;
  std::string picturesDir_;
  std::string tmpDir_;
  std::vector<Resource> resources_;
  std::unordered_map<std::string, std::size_t> byUri_;
  std::unordered_map<std::string, int> namesTaken_;
  std::unordered_set<std::string> refused_;
  std::vector<std::string> refusals_;
  bool matchRenamedIds_ = false;
};

// A data: URI of the bytes, with a media type from the name's extension.
std::string dataUriOf(const std::string& name, std::string_view bytes);

}  // namespace pagequilt::book
