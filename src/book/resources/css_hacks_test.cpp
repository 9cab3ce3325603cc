/*
 * Checks the CSS adaptation through its two public functions, one for whole stylesheets and one
 * for the declarations of a style attribute, by comparing output with written expectations. Two
 * constant tables hold inputs and results, and a loop over each table feeds its rows to the
 * matching function, so a new row needs no other change. Stylesheet rows go through twice, the
 * second time starting from the expected output. The last test builds inputs nested far past the
 * depth limit and checks what is left of them.
 */
#include "book/resources/css_hacks.h"

#include <gtest/gtest.h>

#include <string>

namespace pagequilt::book {
namespace {

// Serves both tables: css is a whole stylesheet in the first and bare declarations in the second.
// The comparison is exact, so whitespace around a dropped declaration belongs in epub: dropping
// the "// top left" line with its margin leaves "\n  \n  " before color.
struct CssCase {
  const char* what;
  const char* css;
  const char* epub;  // what the e-book keeps
};

// An expected output here must also come through unchanged as an input. The moved font size does:
// "medium" is a size the shorthand may keep, and "font-size:1rem" holds no keyword to replace.
const CssCase kStylesheetCases[] = {
    // Nothing to mend: every byte stays.
    {"plain rules stay", "a{color:red}\n@media print { p.x > b ~ i + u { margin : 0 } }",
     "a{color:red}\n@media print { p.x > b ~ i + u { margin : 0 } }"},
    {"universal selectors stay", "* html a{x:1}@media print{*{color:red}}",
     "* html a{x:1}@media print{*{color:red}}"},
    {"strings and comments stay", "a{content:\";*zoom:1\"}/* *zoom:1; */",
     "a{content:\";*zoom:1\"}/* *zoom:1; */"},
    {"Selectors Level 3 stays",
     "a:not(.x):not([href]):not(:first-child)::before,svg|a,*|*,[a|=b],[a='b'],"
     "li:nth-child(2n+1),p:lang(en),.\\31 0:hover{x:1}",
     "a:not(.x):not([href]):not(:first-child)::before,svg|a,*|*,[a|=b],[a='b'],"
     "li:nth-child(2n+1),p:lang(en),.\\31 0:hover{x:1}"},
    {"keyframes, font faces and pages stay",
     "@keyframes k{from{opacity:0}50%{opacity:1}}@font-face{font-family:x;src:url(x.woff2)}"
     "@page :first{margin:1cm}",
     "@keyframes k{from{opacity:0}50%{opacity:1}}@font-face{font-family:x;src:url(x.woff2)}"
     "@page :first{margin:1cm}"},
    {"old browsers' value hacks stay (the validator reads them)",
     "a{filter:progid:DXImageTransform.Microsoft.gradient(startColorstr='#80000000');"
     "zoom:1\\9}",
     "a{filter:progid:DXImageTransform.Microsoft.gradient(startColorstr='#80000000');"
     "zoom:1\\9}"},
    {"comment markers around a stylesheet stay", "<!-- a{color:red} -->", "<!-- a{color:red} -->"},

    // Declarations.
    {"star and underscore hacks go", "a{display:inline;*zoom:1;_height:1px}", "a{display:inline;}"},
    {"direction is the markup's", "p{direction:rtl;color:red;unicode-bidi:embed}", "p{color:red;}"},
    {"a line comment goes with the declaration it hides",
     "html{\n  // top left\n  margin: 1pt;\n  color: red;\n}", "html{\n  \n  color: red;\n}"},
    {"stray semicolons go", "a{;color:red;;color:blue;}", "a{color:red;color:blue;}"},
    {"an empty value goes (a template's unset variable)", "body{font-family: ;font-size:100%}",
     "body{font-size:100%}"},
    {"an empty custom property stays empty", ":root{--x: ;--y:1px}",
     ":root{--x:var(--pagequilt-empty,) ;--y:1px}"},
    {"a nested rule goes, its parent's declarations stay",
     "a{color:red;& b{color:blue}font-weight:bold}:not(.d){pre code{x:1}}",
     "a{color:red;font-weight:bold}:not(.d){}"},

    // font-size and font.
    {"font-size initial is medium", "p{font-size:initial}h1{font-size: INITIAL !important}",
     "p{font-size:medium}h1{font-size: medium !important}"},
    {"font-size unset, revert and revert-layer inherit",
     "a{font-size:unset}b{font-size:revert}c{font-size:revert-layer!important}",
     "a{font-size:inherit}b{font-size:inherit}c{font-size:inherit!important}"},
    {"other font sizes stay",
     "a{font-size:inherit}b{font-size:1.2rem}c{font-size:calc(1em + 1px)}d{font-size:initial x}",
     "a{font-size:inherit}b{font-size:1.2rem}c{font-size:calc(1em + 1px)}d{font-size:initial x}"},
    {"a rem size leaves the font shorthand", "body{font:1rem/1.5 var(--font-family);margin:0}",
     "body{font:medium/1.5 var(--font-family);font-size:1rem;margin:0}"},
    {"a computed size leaves the shorthand, important with it",
     "a{font:italic bold calc(1em + 2px) Lato, serif !important}",
     "a{font:italic bold medium Lato, serif !important;font-size:calc(1em + 2px) !important}"},
    {"sizes the validator takes in the shorthand stay",
     "a{font:bold 12px/1.5 serif}b{font:90% x}c{font:x-large y}d{font:caption}e{font:var(--f)}",
     "a{font:bold 12px/1.5 serif}b{font:90% x}c{font:x-large y}d{font:caption}e{font:var(--f)}"},

    // Selectors.
    {"a compound selector in :not() goes, its list's others stay",
     "dl:not(.a),dl:not(dl.option-list) dt,\ndd{x:1}", "dl:not(.a),\ndd{x:1}"},
    {"a rule whose every selector is unreadable goes, the comment before it stays",
     "a{x:1}\n/* note */\n:is(h1,h2) a, p:where(.x){y:2}\nb{z:3}", "a{x:1}\n/* note */\n\nb{z:3}"},
    {"selectors of Level 4 go",
     ".rule:has(+ h1:target),[type=a i],a:not(.x, .y),a >> b,li:nth-child(2n of .x),"
     "::slotted(.x),ok{x:1}",
     "ok{x:1}"},
    {"names as arguments stay", "a:has(b c),a:is(b),a:nth-child(-n+3){x:1}",
     "a:has(b c),a:is(b),a:nth-child(-n+3){x:1}"},
    {"inside group rules too", "@media screen{@supports (x:y){a:is(.x){x:1}b{x:2}}}",
     "@media screen{@supports (x:y){b{x:2}}}"},

    // What is not finished is left as it is.
    {"an unclosed rule", "a{color:red;direction:rtl", "a{color:red;"},
    {"an unclosed string", "a{content:\"x;}", "a{content:\"x;}"},
    {"a stray brace", "}a{x:1}", "}a{x:1}"},
};

TEST(CssHacksTest, MakesEachStylesheetFitForAnEbook) {
  for (const CssCase& c : kStylesheetCases) {
    // Names the row in a failure of either expectation below; neither stops the loop, so one run
    // reports all failing rows.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.epub, epubStylesheet(c.css));
    // What comes out needs nothing more.
    EXPECT_EQ(c.epub, epubStylesheet(c.epub));
  }
}

// In the last row the "{" makes the whole text a nested rule before its value is looked at; that
// block never closes, so everything to the end is dropped.
const CssCase kDeclarationCases[] = {
    {"plain declarations stay", "color: red; margin:0 ", "color: red; margin:0 "},
    {"forbidden and hacks go", "direction:rtl;*zoom:1; color:red", " color:red"},
    {"font-size keywords are mapped", "font-size:initial", "font-size:medium"},
    {"a brace is no value", "color:red} a{x:1", ""},
};

TEST(CssHacksTest, MakesEachStyleAttributeFitForAnEbook) {
  for (const CssCase& c : kDeclarationCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.epub, epubDeclarations(c.css));
  }
}

// The input is about a megabyte with 100000 levels, enough to make recursion without a limit run
// out of stack.
TEST(CssHacksTest, DeepNestingEndsWithoutExhaustingTheStack) {
  constexpr int kDeep = 100000;
  std::string media;
  for (int i = 0; i < kDeep; ++i) media += "@media x{";
  media += "a{x:1}" + std::string(kDeep, '}');
  std::string kept;  // the group rules to the depth kept, the rest dropped
  // The 32 must match kMaxDepth, which is local to css_hacks.cpp. Depths 0 to 31 write their
  // "@media x{"; the rule met at depth 32 is skipped with all it holds, a{x:1} included, so the
  // innermost kept block is empty.
  for (int i = 0; i < 32; ++i) kept += "@media x{";
  kept += std::string(32, '}');
  // A failure here prints just the expression, not the long strings.
  EXPECT_TRUE(epubStylesheet(media) == kept);
  std::string negation = "a";
  for (int i = 0; i < kDeep; ++i) negation += ":not(";
  negation += "b" + std::string(kDeep, ')') + "{x:1}c{x:1}";
  // Unlike group rules, a selector nested too deep isn't cut short: it counts as unreadable, its
  // rule goes whole, and reading resumes at c.
  EXPECT_TRUE(epubStylesheet(negation) == "c{x:1}");
}

}  // namespace
}  // namespace pagequilt::book
