// A theme that floats its content, as headless Chromium shows the book: each
// section holds its floats, so that a contents entry leads to its own page
// and not to the first. A screenshot at a contents entry is kept in the
// test's directory (PAGEQUILT_KEEP_SCREENSHOT names a file to copy it to).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

std::string chromium(const std::string& profile, const std::string& arguments) {
  const std::string command =
      "timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--hide-scrollbars --user-data-dir='" +
      profile + "' " + arguments + " 2>/dev/null";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

std::string floatedPage(int number, int pages) {
  const std::string next =
      number < pages ? "<link rel=\"next\" href=\"p" + std::to_string(number + 1) + ".html\">" : "";
  std::string text;
  for (int line = 0; line < 12; ++line) {
    text += "<p>Page " + std::to_string(number) + " says a good deal about seams, line " +
            std::to_string(line) + ".</p>";
  }
  return "<!DOCTYPE html><html><head><title>Seam " + std::to_string(number) +
         " - Floating Quilts</title><link rel=\"stylesheet\" href=\"theme.css\">" + next +
         "</head><body><div class=\"sidebar\"><p>Floating Quilts, the site</p></div>"
         "<div class=\"body\"><h1>Seam " +
         std::to_string(number) + "</h1>" + text + "</div></body></html>";
}

TEST(FloatedThemeBrowserTest, AContentsEntryLandsOnItsOwnPage) {
  ScopedTempDir dir;
  constexpr int kPages = 4;
  writeFile(dir / "site/theme.css",
            ".body { float: left; width: 60%; background: #eef; }\n"
            ".sidebar { float: right; width: 30%; }\n"
            "body { margin: 0; font: 16px/1.5 sans-serif; } h1 { margin: 0; }\n");
  for (int page = 1; page <= kPages; ++page) {
    writeFile(dir / ("site/p" + std::to_string(page) + ".html"), floatedPage(page, kPages));
  }
  writeFile(dir / "work/.keep", "");
  const ToolRun run = runTool(dir / "work", {"--book", dir / "site/p1.html"});
  ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
  const std::string book = dir / "work/out/out.html";

  // Where each section and its heading stand on the page Chromium lays out.
  const std::string probe = dir / "work/out/probe.html";
  writeFile(probe,
            readFile(book) +
                "<script>const rows = [...document.querySelectorAll('section.pagequilt-page')]"
                ".map(s => [s.id, Math.round(s.getBoundingClientRect().top + scrollY), "
                "Math.round(s.querySelector('h1').getBoundingClientRect().top + scrollY)]);"
                "const pre = document.createElement('pre'); pre.id = 'probe';"
                "pre.textContent = JSON.stringify(rows); document.body.append(pre);</script>");
  const std::string dom = chromium(dir / "profile", "--dump-dom 'file://" + probe + "'");
  const std::string marker = "<pre id=\"probe\">";
  const std::size_t open = dom.find(marker);
  const std::size_t close = dom.find("</pre>", open);
  ASSERT_TRUE(open != std::string::npos && close != std::string::npos) << "Chromium gave no result";
  // [["p1.html",12,30],...] read as words: a section's id, its top, its heading's top.
  std::string result = dom.substr(open + marker.size(), close - open - marker.size());
  for (std::size_t at; (at = result.find("&quot;")) != std::string::npos;) {
    result.replace(at, 6, " ");
  }
  for (char& c : result) {
    if (c == '[' || c == ']' || c == '"' || c == ',') c = ' ';
  }
  std::istringstream words(result);
  int seen = 0;
  int previousTop = -1;
  std::string id;
  int top = 0;
  int heading = 0;
  while (words >> id >> top >> heading) {
    SCOPED_TRACE(id);
    EXPECT_GE(heading - top, 0) << "the heading stands above its section";
    EXPECT_LE(heading - top, 100) << "the section's own heading stands at its top";
    EXPECT_GT(top, previousTop) << "each section stands below the one before";
    previousTop = top;
    ++seen;
  }
  EXPECT_EQ(kPages, seen) << result;

  // What a reader sees who follows the contents entry of the third page,
  // in a frame: headless Chromium paints a scrolled window blank.
  const std::string frame = dir / "work/out/frame.html";
  writeFile(frame,
            "<!DOCTYPE html><body style=\"margin:0\"><iframe src=\"out.html#p3.html\" "
            "style=\"width:900px;height:700px;border:0\"></iframe>");
  const std::string screenshot = dir / "work/seam3.png";
  chromium(dir / "profile-shot", "--virtual-time-budget=3000 --window-size=900,700 --screenshot='" +
                                     screenshot + "' 'file://" + frame + "'");
  ASSERT_TRUE(std::filesystem::exists(screenshot));
  EXPECT_GT(std::filesystem::file_size(screenshot), 1000u);
  if (const char* keep = std::getenv("PAGEQUILT_KEEP_SCREENSHOT")) {
    std::filesystem::copy_file(screenshot, keep, std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace
}  // namespace pagequilt::test
