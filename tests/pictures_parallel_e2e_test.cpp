// Pictures of a remote run with -p, against a server that models a network:
// each distinct picture is downloaded once, several at a time, and the files
// and messages are those of a sequential run without the repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/latency_server.h"
#include "support/messages.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A page of the chain at "/m/pN.html" (N from 1 to count) whose body shows
// the pictures; the last page has no next link.
std::string chainPage(const std::vector<std::string>& pictures, int number, int count) {
  // Each picture goes on its own line between the two hr tags, in the order of the vector, and a
  // repeated entry is shown again.
  std::string body;
  for (const std::string& picture : pictures) body += "<img src=\"" + picture + "\">\n";
  // The link is relative: page 2 of 5 at /m/p2.html points to p3.html beside it, while page 5 gets
  // an empty string.
  const std::string next =
      number < count ? "<a href=\"p" + std::to_string(number + 1) + ".html\">next</a>" : "";
  return "<body>head<hr>\n" + body + "<hr>" + next + "</body>";
}

// Page numbers start at 1 and the vector at 0, so pictures[0] is shown by /m/p1.html. The number
// of inner vectors is the length of the chain.
void addChain(LatencyServer& server, const std::vector<std::vector<std::string>>& pictures) {
  const int count = static_cast<int>(pictures.size());
  for (int number = 1; number <= count; ++number) {
    server.addFile("/m/p" + std::to_string(number) + ".html",
                   chainPage(pictures[number - 1], number, count));
  }
}

// Lists bare names, not paths. The directory must exist, since the iterator throws otherwise.
std::vector<std::string> filesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so only the sorted list can be compared.
  std::sort(names.begin(), names.end());
  return names;
}

// The content follows from the name, so a picture saved under another one's name shows up when its
// bytes are compared.
std::string pictureBytes(const std::string& name) { return "bytes of " + name; }

// Five pages with 38 references each make 190 references to only 14 distinct pictures.
TEST(ParallelPictures, EachDistinctPictureIsDownloadedOnceWithoutNumberedCopies) {
  LatencyServer server(LatencyModel{milliseconds(5), milliseconds(5)});
  std::vector<std::string> shown;
  for (int picture = 0; picture < 12; ++picture) {
    const std::string name = "p" + std::to_string(picture) + ".png";
    // The page refers to img/p0.png, which resolves against /m/ to the path registered here and
    // counted below.
    server.addFile("/m/img/" + name, pictureBytes(name));
    shown.push_back("img/" + name);
  }
  // Two pictures that wget saves under one name: numbered in reference order.
  server.addFile("/m/a/x.png", "first x");
  server.addFile("/m/b/x.png", "second x");
  std::vector<std::vector<std::string>> pages;
  for (int page = 0; page < 5; ++page) {
    // The first reference of the first page is a/x.png, which is why it is expected to keep the
    // plain name x.png and b/x.png to become x.png.1.
    std::vector<std::string> pictures = {"a/x.png"};
    for (int repeat = 0; repeat < 3; ++repeat) {
      pictures.insert(pictures.end(), shown.begin(), shown.end());
    }
    // Pages 0, 2 and 4 end with b/x.png, pages 1 and 3 with a second a/x.png. That makes seven
    // references to one and three to the other, across page borders.
    pictures.push_back(page % 2 ? "a/x.png" : "b/x.png");
    pages.push_back(pictures);
  }
  addChain(server, pages);

  ScopedTempDir dir;
  ToolRun run = runTool(dir.path(), {"-p", server.url("m/p1.html")});

  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("", run.err);
  // The blank line must follow the heading directly, so a message about a picture in between would
  // fail the test.
  EXPECT_TRUE(contains(run.out, ">> getting pictures...\n\n>> Merged 5 files.\n")) << run.out;
  std::vector<std::string> expectedFiles = {"x.png", "x.png.1"};
  for (int picture = 0; picture < 12; ++picture) {
    const std::string name = "p" + std::to_string(picture) + ".png";
    SCOPED_TRACE(name);
    // Each of these pictures is referenced 15 times, three times on each of five pages, yet may be
    // requested once.
    EXPECT_EQ(1, server.requestsFor("/m/img/" + name));
    EXPECT_EQ(pictureBytes(name), readFile(dir / "out/pictures" + "/" + name));
    expectedFiles.push_back(name);
  }
  // The names were added in numeric order, but filesIn sorts them as strings, which puts p10.png
  // before p2.png.
  std::sort(expectedFiles.begin(), expectedFiles.end());
  // Comparing the whole listing also catches stray files, such as a numbered copy p0.png.1.
  EXPECT_EQ(expectedFiles, filesIn(dir / "out/pictures"));
  EXPECT_EQ("first x", readFile(dir / "out/pictures/x.png"));
  EXPECT_EQ("second x", readFile(dir / "out/pictures/x.png.1"));
  EXPECT_EQ(1, server.requestsFor("/m/a/x.png"));
  EXPECT_EQ(1, server.requestsFor("/m/b/x.png"));
}

// One row of the table below: what labels a failed check, and path names both the failing picture
// and, with "good-" in front, its working neighbour.
struct Failing {
  const char* what;
  const char* path;  // below /m/img/
  Behaviour behaviour;
};

// Failing pictures among good ones, the first failure answering last: each is
// reported once, in the order of the references, and every good one arrives.
TEST(ParallelPictures, FailuresAreReportedOnceInReferenceOrder) {
  // The order of the rows is the order of the references and therefore that of the expected
  // messages.
  const Failing failing[] = {
      {"slow 404", "slow.png", Behaviour::kNotFound},
      {"500", "error.png", Behaviour::kServerError},
      {"connection reset", "reset.png", Behaviour::kReset},
      {"redirect loop", "loop.png", Behaviour::kRedirectLoop},
      {"stall", "stall.png", Behaviour::kStall},
      {"not on the server", "missing.png", Behaviour::kNotFound},
  };
  LatencyServer server(LatencyModel{milliseconds(2), milliseconds(2)});
  server.setBehaviour("/m/img/slow.png", Behaviour::kNotFound);
  // The delay puts this answer behind those of later pictures, but 600 ms stays below the
  // one-second timeout given to wget, so it is still a 404.
  server.setExtraDelay("/m/img/slow.png", milliseconds(600));
  std::vector<std::string> pictures;
  // Failing and good pictures alternate, so each failure has a good picture queued right behind
  // it.
  for (const Failing& f : failing) {
    server.setBehaviour(std::string("/m/img/") + f.path, f.behaviour);
    const std::string good = std::string("good-") + f.path;
    server.addFile("/m/img/" + good, pictureBytes(good));
    pictures.push_back(std::string("img/") + f.path);
    pictures.push_back("img/" + good);
  }
  // Both pages show the same pictures, so each failure is referenced twice but expected in the
  // messages once.
  addChain(server, {pictures, pictures});

  ScopedTempDir dir;
  // The timeout ends the stalled download after a second, and a single try keeps wget from
  // repeating failed requests, which would upset the request count.
  ToolRun run = runTool(dir.path(), {"-a--timeout=1 --tries=1", "-p", server.url("m/p1.html")});

  EXPECT_EQ(0, run.exitStatus);
  std::string expectedErrors;
  for (const Failing& f : failing) {
    SCOPED_TRACE(f.what);
    expectedErrors += pictureNotFound(server.url(std::string("m/img/") + f.path));
    const std::string good = std::string("good-") + f.path;
    EXPECT_EQ(pictureBytes(good), readFile(dir / "out/pictures/" + good));
    EXPECT_EQ(1, server.requestsFor("/m/img/" + good));
    // A failed download must not leave a file behind, not even an empty one.
    EXPECT_FALSE(exists(dir / "out/pictures/" + f.path));
  }
  // All of the error output is compared, so a repeated, reordered or additional message fails.
  EXPECT_EQ(expectedErrors, run.err);
  EXPECT_EQ(1, server.requestsFor("/m/img/slow.png"));
}

// With -v, what each wget writes is passed on whole and in reference order,
// each failure's message right behind its wget's own.
TEST(ParallelPictures, VerboseWgetMessagesStayInReferenceOrder) {
  LatencyServer server(LatencyModel{milliseconds(2), milliseconds(2)});
  server.setBehaviour("/m/img/first.png", Behaviour::kNotFound);
  // The first picture answers last, so output passed on in order of completion would start with
  // another picture.
  server.setExtraDelay("/m/img/first.png", milliseconds(400));
  server.addFile("/m/img/second.png", "second");
  server.setBehaviour("/m/img/third.png", Behaviour::kServerError);
  server.addFile("/m/img/fourth.png", "fourth");
  const std::vector<std::string> names = {"first.png", "second.png", "third.png", "fourth.png"};
  std::vector<std::string> pictures;
  for (const std::string& name : names) pictures.push_back("img/" + name);
  addChain(server, {pictures});

  ScopedTempDir dir;
  ToolRun run = runTool(dir.path(), {"-v", "-p", server.url("m/p1.html")});

  EXPECT_EQ(0, run.exitStatus);
  // The search position only moves forward, so each URL must be mentioned behind the part already
  // matched for the picture before it.
  size_t position = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string url = server.url("m/img/" + name);
    const size_t mentioned = run.err.find(url, position);
    // The test must stop here when nothing is found, because the next line calculates with the
    // result.
    ASSERT_NE(std::string::npos, mentioned) << run.err;
    position = mentioned + url.size();
    if (name == "first.png" || name == "third.png") {
      const size_t reported = run.err.find(pictureNotFound(url), position);
      ASSERT_NE(std::string::npos, reported) << run.err;
      // Nothing of another picture comes between.
      for (const std::string& other : names) {
        if (other == name) continue;
        // The text checked runs from the end of the URL's first mention to the start of the
        // failure message.
        EXPECT_FALSE(
            contains(run.err.substr(position, reported - position), server.url("m/img/" + other)));
      }
      position = reported;
    }
  }
  EXPECT_EQ("second", readFile(dir / "out/pictures/second.png"));
  EXPECT_EQ("fourth", readFile(dir / "out/pictures/fourth.png"));
}

TEST(ParallelPictures, LocalRepeatsAreCopiedOnceAndReportedOnce) {
  ScopedTempDir dir;
  writeFile(dir / "docs/img/a.png", "a");
  std::string body;
  // This gives 100 references to two pictures, of which only img/a.png was written.
  for (int repeat = 0; repeat < 50; ++repeat)
    body += "<img src=\"img/a.png\"><img src=\"gone.png\">";
  writeFile(dir / "docs/p1.html", "<body><hr>" + body + "<hr></body>");

  ToolRun run = runTool(dir.path(), {"-p", "docs/p1.html"});

  EXPECT_EQ(0, run.exitStatus);
  // The message names the path joined with the page's directory: gone.png in docs/p1.html becomes
  // docs/gone.png.
  EXPECT_EQ(pictureNotFound("docs/gone.png"), run.err);
  EXPECT_EQ("a", readFile(dir / "out/pictures/a.png"));
  // The extra parentheses keep the macro from splitting its arguments at a comma inside the
  // braces, should more names be added.
  EXPECT_EQ((std::vector<std::string>{"a.png"}), filesIn(dir / "out/pictures"));
}

}  // namespace
}  // namespace pagequilt::test
