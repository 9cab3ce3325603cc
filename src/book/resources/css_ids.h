// Id selectors for a book whose ids are made unique: a later page's repeat
// of an id is renamed ("bd-2"), and the element keeps the name its page gave
// it in data-pagequilt-id. A theme that styles its wrappers by id (#bd,
// #hd) then styles every page's, not the first page's alone, once each id
// selector of its stylesheets also matches that attribute.
#pragma once

#include <string>
#include <string_view>

namespace pagequilt::book {

inline constexpr std::string_view kRenamedIdAttribute = "data-pagequilt-id";

// The CSS with every id selector "#name" of its rules' selectors written as
// ":is(#name,[data-pagequilt-id="name"])", which keeps its specificity;
// declarations ("color: #fff"), strings, comments and at-rules' preludes
// stay as written, and so does a name that holds an escape.
std::string withRenamedIdSelectors(std::string_view css);

}  // namespace pagequilt::book
