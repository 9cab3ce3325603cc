#include "book/order/page_cache.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "core/constants.h"
#include "core/file_io.h"
#include "core/text.h"
#include "core/url.h"

namespace pagequilt::book {
namespace {

// A record: "page", then the URL and the Page's fields in their order, each
// escaped, separated by tabs, ended by a line feed.
constexpr std::string_view kPageRecord = "page";
// The bodies are spread over directories of their own inside the cache's:
// the files of one directory are made and removed one at a time (it is
// locked meanwhile), those of several side by side.
constexpr unsigned kSubdirectories = 4;

// A file as the index names it: a name in one of the cache's subdirectories
// ("3/page-19.html"), or in the cache's directory itself (as runs of earlier
// versions kept them); nothing that could lead elsewhere.
bool isCachedFileName(std::string_view file) {
  const std::size_t separator = file.find(kPathSeparator);
  const std::string_view name =
      separator == std::string_view::npos ? file : file.substr(separator + 1);
  if (separator != std::string_view::npos && !allDigits(file.substr(0, separator))) return false;
  return !name.empty() && name != "." && name != ".." &&
         name.find(kPathSeparator) == std::string_view::npos;
}
enum class Field {
  kUrl,
  kFile,
  kEtag,
  kLastModified,
  kContentType,
  kRedirectedTo,
  kServer,
  kCount
};

// Tab, line feed and "%" as %09, %0A and %25, so that no field holds a separator.
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\t') {
      out += "%09";
    } else if (c == '\n') {
      out += "%0A";
    } else if (c == '%') {
      out += "%25";
    } else {
      out += c;
    }
  }
  return out;
}

std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view code = text.substr(i, 3);
    if (code == "%09" || code == "%0A" || code == "%25") {
      out += code == "%09" ? '\t' : code == "%0A" ? '\n' : '%';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> fieldsOf(std::string_view line) {
  std::vector<std::string> fields;
  while (true) {
    const std::size_t tab = line.find('\t');
    fields.push_back(unescaped(line.substr(0, tab)));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

std::string recordOf(const std::string& url, const PageCache::Page& page) {
  const std::array<const std::string*, static_cast<std::size_t>(Field::kCount)> fields = {
      &url,
      &page.file,
      &page.etag,
      &page.lastModified,
      &page.contentType,
      &page.redirectedTo,
      &page.serverAddress};
  std::string record(kPageRecord);
  for (const std::string* field : fields) record += "\t" + escaped(*field);
  return record + "\n";
}

const std::string& at(const std::vector<std::string>& fields, Field field) {
  return fields[1 + static_cast<std::size_t>(field)];
}

}  // namespace

PageCache::PageCache(std::string directory)
    : directory_(std::move(directory)),
      indexPath_(joinPath(directory_, "index", kPathSeparator)),
      subdirectoriesMade_(kSubdirectories) {
  const FileBytes index = readRegularFile(indexPath_);
  if (!index.bytes) return;
  std::string_view rest = *index.bytes;
  // A record cut short ends here, so that the next one starts a line.
  if (!rest.empty() && rest.back() != '\n') writeFile(indexPath_, std::string(rest) + "\n");
  // Only whole records: the last one may have been cut.
  while (true) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) break;
    const std::vector<std::string> fields = fieldsOf(rest.substr(0, end));
    rest.remove_prefix(end + 1);
    if (fields.size() != 1 + static_cast<std::size_t>(Field::kCount) || fields[0] != kPageRecord) {
      continue;
    }
    const std::string& file = at(fields, Field::kFile);
    // Only files of this directory, and only those still there.
    if (!isCachedFileName(file)) continue;
    Page page{joinPath(directory_, file, kPathSeparator), at(fields, Field::kEtag),
              at(fields, Field::kLastModified),           at(fields, Field::kContentType),
              at(fields, Field::kRedirectedTo),           at(fields, Field::kServer)};
    if (!pathExists(page.file)) continue;
    pages_[at(fields, Field::kUrl)] = std::move(page);
  }
  files_ = static_cast<unsigned>(pages_.size());
}

const PageCache::Page* PageCache::find(const std::string& url) const {
  const auto found = pages_.find(url);
  return found == pages_.end() ? nullptr : &found->second;
}

std::string PageCache::newFile() {
  while (true) {
    const unsigned number = ++files_;
    const std::string subdirectory =
        joinPath(directory_, std::to_string(number % kSubdirectories), kPathSeparator);
    // Made when first wanted (an interrupted run may have made it); one that
    // cannot be made fails the download that writes into it, with the reason.
    if (!subdirectoriesMade_[number % kSubdirectories]) {
      makeDirectory(subdirectory);
      subdirectoriesMade_[number % kSubdirectories] = true;
    }
    std::string file =
        joinPath(subdirectory, "page-" + std::to_string(number) + ".html", kPathSeparator);
    if (!pathExists(file)) return file;
  }
}

bool PageCache::keep(const std::string& url, Page page) {
  Page recorded = page;
  recorded.file = page.file.substr(directory_.size() + 1);
  const std::string record = recordOf(url, recorded);
  std::FILE* index = std::fopen(indexPath_.c_str(), "ae");
  if (index == nullptr) return false;
  const bool written = std::fwrite(record.data(), 1, record.size(), index) == record.size();
  if (std::fclose(index) != 0 || !written) return false;
  const auto before = pages_.find(url);
  if (before != pages_.end() && before->second.file != page.file) removeFile(before->second.file);
  pages_[url] = std::move(page);
  return true;
}

}  // namespace pagequilt::book
