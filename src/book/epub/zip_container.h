// A ZIP archive written front to back, one entry after the other, by
// minizip (zlib's own ZIP code): nothing of an entry is kept in memory
// beyond the piece being written, so an archive of any size costs little.
// An entry is either stored as it is (EPUB wants its "mimetype" so) or
// deflated. Failures are returned; after one, the archive is unusable.
//
// One deflate stream serves every deflated entry, reset between them:
// minizip would set up and free a stream of about 270 KB for each, which
// for a book of a thousand small entries made the heap grow and shrink
// four times an entry (a system call and fresh pages each time).
#pragma once

#include <zlib.h>

#include <cstdint>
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

  // An entry's bytes deflated apart from any archive, on any thread, then
  // added whole with addDeflated: the e-book deflates its chapters side by
  // side. Each thread keeps one stream for all the entries it deflates.
  struct Deflated {
    std::string bytes;      // raw deflate, as the archive holds them
    std::uint32_t crc = 0;  // of the bytes before
    std::uint64_t size = 0;
    bool ok = false;
  };
  static Deflated deflatedApart(std::string_view bytes);
  bool addDeflated(const std::string& name, const Deflated& entry);
  // Writes the central directory; the archive is complete when this says so.
  bool close();

 private:
  bool fail(const std::string& what);
  // A raw deflate stream as minizip makes one (no zlib header, a 32 KB
  // window), set up once and reset for each entry.
  struct DeflateStream {
    z_stream stream{};
    bool ready = false;
    DeflateStream() = default;
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;
    ~DeflateStream();
    bool reset();
  };

  bool openEntry(const std::string& name, bool deflated);
  // Deflates the bytes (or finishes the entry's stream) into the entry.
  bool deflateInto(std::string_view bytes, int flush);

  void* zip_ = nullptr;
  DeflateStream deflater_;
  bool deflating_ = false;  // the open entry is deflated here
  std::uint32_t crc_ = 0;   // of the open entry's bytes
  std::uint64_t size_ = 0;  // the open entry's bytes
  std::time_t modified_;
  std::string path_;
  std::string failure_;
  bool inEntry_ = false;
};

}  // namespace pagequilt::book
