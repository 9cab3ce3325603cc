// What a page's attributes say in the book: links go through the book's link
// settling, ids are made unique, and pictures and other resources point
// where they pointed from the page.
#pragma once

#include <string>

#include "book/book_links.h"
#include "book/resources.h"
#include "book/section_writer.h"

namespace pagequilt::book {

class PageRewriter : public AttributeRewriter {
 public:
  // base: the URI the page's references resolve against.
  PageRewriter(BookLinks& links, BookResources& resources, std::string base)
      : links_(links), resources_(resources), base_(std::move(base)) {}

  std::optional<std::string> rewrite(html::Node element, const html::Attribute& attribute) override;

 private:
  std::optional<std::string> renamed(html::Node element, const std::string& id);
  std::optional<std::string> sourceSet(std::string_view candidates);
  std::optional<std::string> resource(std::string_view reference);

  BookLinks& links_;
  BookResources& resources_;
  std::string base_;
  html::Node claimedBy_;
  std::string claimedId_;
  std::string claimedName_;
};

// The value a resource reference of a page (resolved against base) takes in
// the book; nothing when it stays as written.
std::optional<std::string> resourceReference(const BookLinks& links, BookResources& resources,
                                             const std::string& base, std::string_view reference);

// The first page's stylesheets (<link rel="stylesheet"> and <style> of its
// head) for the book's head, their references pointing where they pointed.
std::string stylesheetsOf(const html::Document& firstPage, const BookLinks& links,
                          BookResources& resources, const std::string& base);

}  // namespace pagequilt::book
