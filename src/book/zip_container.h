// A ZIP archive written front to back, one entry after the other, by
// minizip (zlib's own ZIP code): nothing of an entry is kept in memory
// beyond the piece being written, so an archive of any size costs little.
// An entry is either stored as it is (EPUB wants its "mimetype" so) or
// deflated. Failures are returned; after one, the archive is unusable.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace pagequilt::book {

class ZipContainer {
 public:
  enum class Method { kStore, kDeflate };

  // Creates (or empties) the archive at path; every entry gets the time `modified`.
  ZipContainer(const std::string& path, std::time_t modified);
  ~ZipContainer();
  ZipContainer(const ZipContainer&) = delete;
  ZipContainer& operator=(const ZipContainer&) = delete;

  // Whether the archive could be created and nothing failed since.
  bool ok() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }

  // An entry begins; its bytes follow through write(), then endEntry().
  bool beginEntry(const std::string& name, Method method);
  bool write(std::string_view bytes);
  bool endEntry();
  // A whole entry at once.
  bool addEntry(const std::string& name, std::string_view bytes, Method method);
  // Writes the central directory; the archive is complete when this says so.
  bool close();

 private:
  bool fail(const std::string& what);

  void* zip_ = nullptr;
  std::time_t modified_;
  std::string path_;
  std::string failure_;
  bool inEntry_ = false;
};

}  // namespace pagequilt::book
