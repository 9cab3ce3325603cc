// What a page's attributes say in the book: links go through the book's link
// settling, ids are made unique, and pictures and other resources point
// where they pointed from the page.
#pragma once

#include <string>

#include "book/book_pages.h"
#include "book/content/book_links.h"
#include "book/content/section_writer.h"
#include "book/resources/resources.h"

namespace pagequilt::book {

class PageRewriter : public AttributeRewriter {
 public:
  // from: the page, by the URI its references resolve against.
  PageRewriter(BookPages& pages, BookLinks& links, BookResources& resources, Referrer from)
      : pages_(pages), links_(links), resources_(resources), from_(std::move(from)) {}

  std::optional<Value> rewrite(html::Node element, const html::Attribute& attribute) override;
  std::optional<std::string> styleText(std::string_view css) override {
    return resources_.remotePageCss(css, from_);
  }
  bool remotePage() const override { return from_.remote; }

 private:
  std::optional<Value> renamed(html::Node element, const std::string& id);
  std::optional<Value> sourceSet(std::string_view candidates);

  BookPages& pages_;
  BookLinks& links_;
  BookResources& resources_;
  Referrer from_;
  html::Node claimedBy_;
  std::string claimedId_;
  std::string claimedName_;
};

// Writes the first page's stylesheets (<link rel="stylesheet"> and <style>
// of its head) into the book's head, their references pointing where they
// pointed.
void writeStylesheetsOf(const html::Document& firstPage, BookResources& resources,
                        const Referrer& from, BookWriter& head);

}  // namespace pagequilt::book
