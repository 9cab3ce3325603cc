// What a page, a server or a file name puts into book mode's messages
// reaches the terminal as text: no escape sequence, bell, carriage return or
// backspace of theirs gets through, whichever message carries it (the line
// per page, ERROR lines, the chain's end, coverage, -v, --list).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/latency_server.h"
#include "support/messages.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

// ESC [2J clears the screen, OSC 52 writes the clipboard, OSC 0 sets the
// window's title, CR and BS overwrite what a line showed.
const std::string kClear = "\x1b[2J";
const std::string kOverwrite = "\r\b";
// As a page writes them in its markup, and in a link.
const char kClipboardInMarkup[] = "&#27;]52;c;aGk=&#7;";
const char kTitleInMarkup[] = "&#27;]0;owned&#7;";
const char kClearInMarkup[] = "&#27;[2J";
const char kClearInLink[] = "%1B%5B2J%07%0D%08";

std::string page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body +
         "</body></html>";
}

// The terminal's bytes without the progress line's own: "\r", the line
// (printable ASCII), then "\x1b[K".
std::string withoutProgressLines(const std::string& terminal) {
  std::string rest;
  for (std::size_t at = 0; at < terminal.size();) {
    if (terminal[at] == '\r') {
      const std::size_t clear = terminal.find("\x1b[K", at);
      bool plain = clear != std::string::npos;
      for (std::size_t i = at + 1; plain && i < clear; ++i) {
        plain = terminal[i] >= 0x20 && terminal[i] < 0x7f;
      }
      if (plain) {
        at = clear + 3;
        continue;
      }
    }
    rest += terminal[at++];
  }
  return rest;
}

// The controls in the bytes, other than the line breaks and the tabs of --list.
std::string controlsIn(const std::string& bytes) {
  std::string found;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7f || (byte >= 0x80 && byte < 0xa0)) {
      found += "\\x" + std::to_string(byte);
    }
  }
  return found;
}

ToolOptions onTerminal() {
  ToolOptions options;
  options.stderrOnTerminal = true;
  options.environment = {"TERM=xterm"};
  return options;
}

struct EscapeRun {
  const char* what;
  std::vector<std::string> arguments;
  std::vector<std::string> shown;  // parts of what the terminal and standard output show
};

void expectInert(const std::string& workDir, const EscapeRun& run) {
  SCOPED_TRACE(run.what);
  const ToolRun tool = runTool(workDir, run.arguments, onTerminal());
  EXPECT_NE(-1, tool.exitStatus);
  const std::string terminal = withoutProgressLines(tool.err);
  EXPECT_EQ("", controlsIn(terminal)) << "on the terminal";
  EXPECT_EQ("", controlsIn(tool.out)) << "on standard output";
  for (const std::string& part : run.shown) {
    EXPECT_TRUE(contains(tool.out + terminal, part)) << part << "\n" << tool.out << terminal;
  }
}

TEST(ConsoleEscapesTest, NoPageWritesToTheTerminal) {
  ScopedTempDir dir;
  // A local manual: a page whose file name holds the escapes, a picture
  // that is missing, a title that sets the window's, and a link back.
  const std::string named = "p" + kClear + "\x07" + kOverwrite + ".html";
  writeFile(dir / "local/index.html",
            page("Start", "<h1>Start</h1><a rel=next href=\"p" + std::string(kClearInLink) +
                              ".html\">Next</a>"));
  writeFile(dir / ("local/" + named),
            page(std::string(kClipboardInMarkup) + " Two",
                 "<h1>Two</h1><img src=\"" + std::string(kClearInMarkup) +
                     ".png\" alt=\"\"><a rel=next href=\"index.html\">Next</a>"));

  // A remote manual whose contents lists a page that is missing, whose
  // picture and next page hold an OSC 52 write, the next one on another host.
  LatencyServer server;
  server.addFile("/m/index.html",
                 page("Contents",
                      "<h1>Contents</h1><ul class=\"toc\"><li><a href=\"a.html\">A</a>"
                      "<li><a href=\"gone" +
                          std::string(kClipboardInMarkup) + ".html\">Gone</a></ul>"),
                 "text/html");
  server.addFile(
      "/m/a.html",
      page(std::string(kTitleInMarkup) + "A",
           "<h1>A</h1><img src=\"pic" + std::string(kClipboardInMarkup) + ".png\" alt=\"\">"),
      "text/html");
  LatencyServer other(LatencyModel{}, std::chrono::seconds(120), "127.0.0.2");
  server.addFile("/far/index.html",
                 page("Far", "<h1>Far</h1><a rel=next href=\"" + other.url("x") +
                                 std::string(kClearInMarkup) + ".html\">Next</a>"),
                 "text/html");

  const EscapeRun runs[] = {
      {"a local page's name, its picture and a link back",
       {"--book", "-p", dir / "local/index.html"},
       {"p\\x1b[2J\\x07\\r\\x08.html", "[2J.png\" was not found", "leads back"}},
      {"the reading order", {"--list", dir / "local/index.html"}, {"\\x1b]52;c;aGk=\\x07 Two"}},
      {"a start page named with the escapes",
       {"--book", dir / ("local/" + named)},
       {"\"" + dir / "local/p\\x1b[2J\\x07\\r\\x08.html\""}},
      {"a missing page, a missing picture and the downloads shown",
       {"--book", "-p", "-v", server.url("m/index.html")},
       {"gone\\x1b]52;c;aGk=\\x07.html", "pic\\x1b]52;c;aGk=\\x07.png", ">> downloaded", "lacks"}},
      {"a next page on another host", {"--book", server.url("far/index.html")}, {"another host"}},
  };
  for (const EscapeRun& run : runs) {
    const std::string work = dir / ("work-" + std::string(run.what));
    writeFile(work + "/.keep", "");
    expectInert(work, run);
  }
}

}  // namespace
}  // namespace pagequilt::test
