/*
 * Writes the book as one HTML copy in the temporary directory, has Chromium print that copy, then
 * checks the PDF and appends the outline to it. Each step needs the finished result of the one
 * before, so print stops at the first failure and returns its reason. The PDF is changed only by
 * the last step, the append.
 */
#include "book/pdf/pdf_book.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "book/pdf/chromium.h"
#include "book/pdf/pdf_outline.h"
#include "core/constants.h"
#include "core/file_io.h"
#include "core/url.h"

namespace pagequilt::book {
namespace {

std::string inTmp(const PdfSettings& settings, const char* name) {
  return joinPath(settings.tmpDirectory, name, kPathSeparator);
}

BookSettings printedCopy(const PdfSettings& settings) {
  // The values go in by position, so they must follow the order in which BookSettings takes them.
  return {settings.start,
          settings.tmpDirectory,
          inTmp(settings, "pictures"),
          settings.tmpDirectory,
          ResourceMode::kEmbed,
          PrintCopy{printContentSecurityPolicy(), printStylesheet(settings.paper)}};
}

// Reads the PDF by ranges, so that even a long book's PDF is never held whole.
class PdfFile {
 public:
  explicit PdfFile(const std::string& path) : opened_(openRegularFile(path)) {}
  bool isOpen() const { return opened_.error == 0; }
  std::uint64_t size() const { return static_cast<std::uint64_t>(opened_.info.st_size); }
  // The returned function keeps a pointer to this PdfFile, so it must not be used after the object
  // is gone. Check isOpen before size or reader.
  PdfReader reader() const {
    return [this](std::uint64_t offset, std::size_t size) {
      std::string bytes;
      readAt(opened_.file.get(), offset, size, bytes);
      return bytes;
    };
  }

 private:
  OpenedFile opened_;
};

}  // namespace

// The base class is built before settings_, so printedCopy has to read the constructor's argument
// and not the member.
PdfBook::PdfBook(const PdfSettings& settings) : Book(printedCopy(settings)), settings_(settings) {}

std::optional<std::string> PdfBook::print(const std::string& pdfPath) {
  const std::string copyPath = inTmp(settings_, "pagequilt-print.html");
  {
    std::ofstream copy(copyPath, std::ios::binary);
    if (!copy) return "Could not open file \"" + copyPath + "\" for writing";
    if (std::optional<std::string> failure = write(copy, copyPath)) return failure;
    // Closing flushes what is still buffered. The check after it catches a write that fails only
    // then, such as on a full disk, before Chromium gets to read a shortened copy.
    copy.close();
    if (!copy) return "Could not write to file \"" + copyPath + "\"";
  }
  PrintJob job;
  job.chromium = settings_.chromium;
  job.documentPath = copyPath;
  job.pdfPath = pdfPath;
  job.profileDirectory = inTmp(settings_, "chromium-profile");
  job.logPath = inTmp(settings_, "chromium.log");
  job.asRoot = ::geteuid() == 0;
  job.timeLimit = settings_.timeLimit;
  if (std::optional<std::string> failure = runChromium(job)) {
    return *failure + " (its messages are in " +
           joinPath(kTempDir, "chromium.log", kPathSeparator) + ")";
  }

  std::string update;
  {
    // The scope closes the PDF before it is appended to. The update holds offsets counted from the
    // size seen here, so nothing else may change the file's length in between.
    const PdfFile pdf(pdfPath);
    if (!pdf.isOpen()) return std::string("Chromium wrote no PDF");
    if (std::optional<std::string> failure = notAPdf(pdf.reader(), pdf.size())) {
      return "Chromium's output is no PDF: " + *failure;
    }
    PdfUpdate outline = outlineUpdate(pdf.reader(), pdf.size(), contentsEntries());
    if (!outline.failure.empty()) return "Could not add the bookmarks: " + outline.failure;
    update = std::move(outline.bytes);
  }
  if (appendToFile(pdfPath, update) != 0) return "Could not write to file \"" + pdfPath + "\"";
  return std::nullopt;
}

}  // namespace pagequilt::book
