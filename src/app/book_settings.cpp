/*
 * Translates the command line's settings into what the book types, the PDF browser lookup and the
 * resuming of a run need. The functions keep no state of their own; they read the settings, the
 * environment, the clock and the working directory when called. Paths made absolute here thus
 * depend on the directory the run was started in.
 */
#include "app/book_settings.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "book/pdf/chromium.h"
#include "core/constants.h"
#include "core/uri.h"
#include "core/url.h"

namespace pagequilt {
namespace {

book::ResourceMode resourceModeOf(const RunSettings& settings) {
  // A single file takes precedence: with singleFile set, resources are embedded whatever
  // getPictures says.
  if (settings.singleFile) return book::ResourceMode::kEmbed;
  return settings.getPictures ? book::ResourceMode::kGather : book::ResourceMode::kPointAtOriginal;
}

std::string absolute(const std::string& directory) {
  // The error code overload reports a failure without throwing; the path is then empty.
  std::error_code error;
  return std::filesystem::absolute(directory, error).string();
}

std::string yesOrNo(bool given) { return given ? "yes" : "no"; }

}  // namespace

book::PageAddress startPageOf(const std::string& reference) {
  // Only a file URI is turned into a path; an http(s) URL or a plain path goes through as given.
  return book::PageAddress::ofStart(isFileUri(reference) ? pathFromFileUri(reference) : reference);
}

book::BookSettings htmlBookSettingsOf(const RunSettings& settings, const book::PageAddress& start) {
  return {start, absolute(kOutputDir), joinPath(kOutputDir, kPicturesDir, kPathSeparator), kTempDir,
          resourceModeOf(settings)};
}

book::EpubSettings epubSettingsOf(const RunSettings& settings, const book::PageAddress& start) {
  return {start,
          absolute(kOutputDir),
          kTempDir,
          std::time(nullptr),
          settings.bookTitle,
          settings.bookAuthor,
          settings.bookLanguage};
}

book::PdfSettings pdfSettingsOf(const RunSettings& settings, const book::PageAddress& start,
                                const std::string& chromium) {
  return {start, absolute(kTempDir), chromium,
          settings.letterPaper ? book::PaperSize::kLetter : book::PaperSize::kA4,
          settings.downloadTimeout.value_or(kDownloadDeadline)};
}

PdfEngine findPdfEngine() {
  PdfEngine engine;
  engine.program = book::findChromium(std::getenv(book::kChromiumSetting), std::getenv("PATH"));
  // The reason is filled in only when no program was found, so callers test program before reading
  // missing.
  if (!engine.program) engine.missing = book::chromiumMissing();
  return engine;
}

std::string resumeKeyOf(const RunSettings& settings, const std::string& startReference) {
  // Each value has its own labelled line, so two runs that differ only in --whole, "whole yes"
  // against "whole no", get different keys. An option added here separates runs that used to count
  // as the same.
  return "pagequilt book run\nstart " + startReference + "\noutput " + settings.outputFileName +
         "\npictures " + yesOrNo(settings.getPictures) + "\nsingle file " +
         yesOrNo(settings.singleFile) + "\nepub " + yesOrNo(settings.epub) + "\npdf " +
         yesOrNo(settings.pdf) + "\nwhole " + yesOrNo(settings.whole) + "\n";
}

}  // namespace pagequilt
