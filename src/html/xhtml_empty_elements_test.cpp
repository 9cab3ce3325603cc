/*
 * Runs a table of small pages through withXhtmlEmptyElements and compares each result with the
 * expected text, so both the inserted end tags and the untouched bytes are checked.
 */
#include "html/xhtml_empty_elements.h"

#include <gtest/gtest.h>

namespace pagequilt::html {
namespace {

struct Case {
  const char* what;
  const char* page;
  const char* read;
};

// A bare "<?xml?>" is enough to make a row XHTML, since isXhtmlPage looks just for the "<?xml"
// prefix.
const Case kCases[] = {
    {"an XHTML page's empty anchor gets its end tag",
     "<?xml version='1.0'?><html><body><a id=\"x\"/><table></table></body></html>",
     "<?xml version='1.0'?><html><body><a id=\"x\"/></a><table></table></body></html>"},
    {"the XHTML namespace makes a page XHTML",
     "<html xmlns=\"http://www.w3.org/1999/xhtml\"><div/><br/>t",
     "<html xmlns=\"http://www.w3.org/1999/xhtml\"><div/></div><br/>t"},
    {"an HTML page stays as it is", "<html><body><a id=x/><p>t</p>",
     "<html><body><a id=x/><p>t</p>"},
    {"SVG and MathML close their own elements",
     "<?xml?><svg><path d='M0'/><g/></svg><math><mi/></math><span/>",
     "<?xml?><svg><path d='M0'/><g/></svg><math><mi/></math><span/></span>"},
    {"script and raw text are not read as tags",
     "<?xml?><script>x='<a/>'</script><style>/*<b/>*/</style><i/>",
     "<?xml?><script>x='<a/>'</script><style>/*<b/>*/</style><i/></i>"},
    {"a tag in an attribute value is no tag", "<?xml?><p title='<a/>'/>",
     "<?xml?><p title='<a/>'/></p>"},
};

// The trace names the failing row, and EXPECT_EQ lets the later rows still run. The result is a
// std::string, so contents are compared, not pointers.
TEST(XhtmlEmptyElementsTest, ClosesWhatTheXmlSyntaxClosed) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.read, withXhtmlEmptyElements(c.page));
  }
}

}  // namespace
}  // namespace pagequilt::html
