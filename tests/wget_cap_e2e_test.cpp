// A file that wget saves under a name of ours is capped as libcurl's
// downloads are: the real wget, fed an endless body by a server on
// 127.0.0.1, is stopped once its file passes the cap, and nothing of it
// keeps running; a file of exactly the cap is kept whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/command.h"
#include "fetch/wget.h"
#include "support/latency_server.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

namespace fs = std::filesystem;

// Whether a live process holds the text in its command line, after waiting
// a bounded time for a killed one to go.
bool processLeftHolding(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    bool found = false;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      if (readFile((entry.path() / "cmdline").string()).find(text) != std::string::npos) {
        found = true;
      }
    }
    if (!found) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(WgetCapTest, ADownloadPastTheCapIsStoppedAndNamed) {
  constexpr std::int64_t kCap = 64 << 10;
  struct Case {
    const char* what;
    const char* path;
    int status;
    std::string reason;
  };
  const Case cases[] = {
      {"a body without end is cut off", "endless", kStatusFileTooLarge, "larger than 64 KiB"},
      {"a body of exactly the cap is kept", "at-cap", 0, ""},
  };
  LatencyServer server;
  server.setBehaviour("/endless", Behaviour::kEndlessBody);
  server.addFile("/at-cap", std::string(kCap, 'c'));
  ShellCommandRunner shell;
  const Wget wget(shell, "-q", kCap);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    const std::string file = dir / "page.html";
    const int status = wget.downloadAs(file, server.url(c.path));
    EXPECT_EQ(c.status, status);
    if (status == 0) {
      EXPECT_EQ(std::string(kCap, 'c'), readFile(file));
    } else {
      EXPECT_EQ(c.reason, wget.failureReason(status));
    }
    EXPECT_FALSE(processLeftHolding(server.url(c.path)));
  }
}

}  // namespace
}  // namespace pagequilt::test
