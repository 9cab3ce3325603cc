// Downloads with wget, for pages and pictures alike: the one place where a
// wget command line is built. It is handed to a CommandRunner, so a test can
// see it without running anything. What comes from a page (the URL, a file
// name) is quoted for the shell; the user's wget arguments are written as
// they were given, for the shell to split. A file saved under a name of ours
// is capped in size as book mode's HTTP client caps its downloads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/command.h"
#include "fetch/http_client.h"

namespace pagequilt {

class Wget {
 public:
  Wget(CommandRunner& runner, std::string arguments, std::int64_t maxFileBytes = kMaxDownloadBytes);

  // "wget -PDIRECTORY ARGUMENTS URL": saved in the directory under the name
  // wget gives it. The directory is a fixed name of ours, written unquoted; a
  // URL beginning with "-" gets "-- " before it so wget does not take it for
  // an option. Returns wget's exit status.
  int downloadInto(std::string_view directory, const std::string& url) const;

  // Starts downloadInto's command without waiting for it; waitForDownload
  // hands it over when it has ended, with what it wrote. Returns the
  // runner's id for it.
  size_t startDownloadInto(std::string_view directory, const std::string& url) const;
  FinishedCommand waitForDownload() const;

  // Whether downloads of files of different names may run side by side: not
  // when the user's arguments may make wget write one shared file (-O, a log
  // file), read a list of URLs, follow links, or take the file's name from
  // the server. Words that only resemble such an option count as one.
  bool downloadsMayOverlap() const;

  // "wget -O'FILE' ARGUMENTS -- URL": saved as the named file. Returns wget's
  // exit status, or kStatusFileTooLarge when wget was stopped because the
  // file grew past the cap.
  int downloadAs(const std::string& file, const std::string& url) const;

  // Why a download with that status failed, for a message: "wget ended with
  // status 8", or "larger than 1 GiB".
  std::string failureReason(int status) const;

 private:
  std::string commandLine(std::string_view destination, const std::string& url,
                          bool endOptions) const;

  CommandRunner& runner_;
  std::string arguments_;
  std::int64_t maxFileBytes_;
};

}  // namespace pagequilt
