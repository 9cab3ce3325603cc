/*
 * Checks how the browser is found, which arguments and environment it is given, and what the
 * message says when it is missing. The lookup runs against scripts and files made in a temporary
 * directory; the other tests only compare returned strings, so the paths under /work need not
 * exist. runChromium is not called here.
 */
#include "book/pdf/chromium.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fake_program.h"
#include "support/temp_dir.h"

namespace pagequilt::book {
namespace {

TEST(ChromiumTest, TheSettingWinsThenChromiumThenChromiumBrowserOnThePath) {
  test::ScopedTempDir dir;
  test::writeScript(dir / "first/chromium-browser", "exit 0");
  test::writeScript(dir / "second/chromium", "exit 0");
  test::writeScript(dir / "own/printer", "exit 0");
  test::writeFile(dir / "plain/chromium", "not executable");
  // The directory that holds only chromium-browser stands before the one that holds chromium, and
  // still the first row expects second/chromium: the order of the names counts before the order of
  // the directories. The file in plain comes first of all and has to be passed over, because it
  // cannot be executed.
  const std::string path = dir / "plain:" + (dir / "first") + ":" + (dir / "second");
  const struct {
    const char* what;
    std::string setting;
    std::string searchPath;
    std::optional<std::string> found;
  } cases[] = {
      {"chromium before chromium-browser", "", path, dir / "second/chromium"},
      {"chromium-browser alone", "", dir / "first", dir / "first/chromium-browser"},
      {"a file that cannot run is passed over", "", dir / "plain", std::nullopt},
      {"nothing on the path", "", dir / "own", std::nullopt},
      {"the setting as a path", dir / "own/printer", path, dir / "own/printer"},
      {"the setting as a name", "printer", dir / "own", dir / "own/printer"},
      {"a setting that names nothing is not passed over", dir / "own/none", path, std::nullopt},
      {"a setting that names a directory", dir / "own", path, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.found, findChromium(c.setting.c_str(), c.searchPath.c_str()));
  }
}

TEST(ChromiumTest, TheBrowserPrintsOfflineWithItsOwnProfileAndSandboxedUnlessRoot) {
  PrintJob job;
  job.chromium = "/usr/bin/chromium";
  job.documentPath = "/work/tmp/print copy.html";
  job.pdfPath = "/work/out/.out.pdf.partial";
  job.profileDirectory = "/work/tmp/chromium-profile";
  for (bool root : {false, true}) {
    SCOPED_TRACE(root ? "as root" : "as a user");
    job.asRoot = root;
    const std::vector<std::string> arguments = chromiumArguments(job);
    // Compares whole arguments, so a flag with a different value does not count as present.
    const auto has = [&](const std::string& argument) {
      return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
    };
    EXPECT_EQ("/usr/bin/chromium", arguments.front());
    // The document goes last and as a file URL, so the space in "print copy.html" has to arrive as
    // %20.
    EXPECT_EQ("file:///work/tmp/print%20copy.html", arguments.back());
    // Equality checks both directions: the flag must be there for root and must be absent for a
    // user.
    EXPECT_EQ(root, has("--no-sandbox"));
    for (const char* argument :
         {"--headless", "--proxy-server=127.0.0.1:9", "--proxy-bypass-list=<-loopback>",
          "--disable-background-networking", "--no-pdf-header-footer",
          "--user-data-dir=/work/tmp/chromium-profile",
          "--print-to-pdf=/work/out/.out.pdf.partial"}) {
      EXPECT_TRUE(has(argument)) << argument;
    }
  }
}

TEST(ChromiumTest, ItsConfigurationAndCacheStayInItsProfile) {
  // Ends with nullptr, as the environ array does. The inherited XDG_CONFIG_HOME has to be dropped,
  // not just followed by a second one, and XDG_CACHE_HOME has to be added although it was not
  // inherited. The comparison also fixes the order: kept variables first, then the two new ones.
  const char* const environment[] = {"HOME=/home/me", "XDG_CONFIG_HOME=/home/me/.config",
                                     "PATH=/usr/bin", nullptr};
  EXPECT_EQ((std::vector<std::string>{"HOME=/home/me", "PATH=/usr/bin",
                                      "XDG_CONFIG_HOME=/work/tmp/profile/config",
                                      "XDG_CACHE_HOME=/work/tmp/profile/cache"}),
            chromiumEnvironment("/work/tmp/profile", environment));
}

TEST(ChromiumTest, TheMessageForAMissingBrowserNamesThePackageAndTheSetting) {
  EXPECT_NE(std::string::npos, chromiumMissing().find("Debian package \"chromium\""));
  EXPECT_NE(std::string::npos, chromiumMissing().find(kChromiumSetting));
}

}  // namespace
}  // namespace pagequilt::book
