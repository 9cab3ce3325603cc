/*
 * Writes a ZIP archive through minizip, compressing deflated entries here and handing them over
 * raw. An entry goes through beginEntry, write and endEntry, or arrives whole through addDeflated
 * with bytes that deflatedApart may have made on another thread; close then writes the central
 * directory. Because minizip does not see the plain bytes of a raw entry, their checksum and size
 * are counted here and passed when the entry closes. The first failure is kept, and later calls
 * for entries return false.
 */
#include "book/epub/zip_container.h"

#include <minizip/zip.h>

namespace pagequilt::book {
namespace {

zipFile asZip(void* zip) { return static_cast<zipFile>(zip); }

// Times are taken in UTC, so the same `modified` gives the same entry time in any time zone. A
// time before 1980, such as 0 (1970, tm_year 70), becomes midnight on 1 January 1980; tm_mon
// counts from 0.
zip_fileinfo fileInfoAt(std::time_t modified) {
  zip_fileinfo info{};
  std::tm utc{};
  gmtime_r(&modified, &utc);
  // ZIP times begin in 1980.
  info.tmz_date.tm_year = static_cast<uInt>(utc.tm_year < 80 ? 1980 : utc.tm_year + 1900);
  info.tmz_date.tm_mon = static_cast<uInt>(utc.tm_year < 80 ? 0 : utc.tm_mon);
  info.tmz_date.tm_mday = static_cast<uInt>(utc.tm_year < 80 ? 1 : utc.tm_mday);
  info.tmz_date.tm_hour = static_cast<uInt>(utc.tm_year < 80 ? 0 : utc.tm_hour);
  info.tmz_date.tm_min = static_cast<uInt>(utc.tm_year < 80 ? 0 : utc.tm_min);
  info.tmz_date.tm_sec = static_cast<uInt>(utc.tm_year < 80 ? 0 : utc.tm_sec);
  return info;
}

}  // namespace

ZipContainer::ZipContainer(const std::string& path, std::time_t modified)
    : zip_(zipOpen64(path.c_str(), APPEND_STATUS_CREATE)), modified_(modified), path_(path) {
  if (zip_ == nullptr) failure_ = "Could not open file \"" + path + "\" for writing";
}

// Finds an open archive only where close() was not called, since that clears zip_. Results are
// dropped here, so a caller that must know whether the archive is complete calls close().
ZipContainer::~ZipContainer() {
  if (zip_ != nullptr) {
    if (inEntry_) zipCloseFileInZip(asZip(zip_));
    zipClose(asZip(zip_), nullptr);
  }
}

ZipContainer::DeflateStream::~DeflateStream() {
  if (ready) deflateEnd(&stream);
}

bool ZipContainer::DeflateStream::reset() {
  if (ready) return deflateReset(&stream) == Z_OK;
  // The negative window size makes zlib leave out its own header and trailer, which a ZIP entry
  // does not have. deflateReset keeps these settings, so they are given once.
  ready = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                       Z_DEFAULT_STRATEGY) == Z_OK;
  return ready;
}

// Keeps the first failure, the one that explains those after it, and returns false so that callers
// can return its result directly.
bool ZipContainer::fail(const std::string& what) {
  if (failure_.empty()) failure_ = "Could not write " + what + " to file \"" + path_ + "\"";
  return false;
}

bool ZipContainer::beginEntry(const std::string& name, Method method) {
  if (!ok() || inEntry_) return false;
  deflating_ = method == Method::kDeflate;
  if (deflating_) {
    if (!deflater_.reset()) return fail("\"" + name + "\"");
    crc_ = static_cast<std::uint32_t>(crc32(0, Z_NULL, 0));
    size_ = 0;
  }
  if (!openEntry(name, deflating_)) return false;
  inEntry_ = true;
  return true;
}

// The deflated entries come deflated already (raw); no ZIP64 extra field:
// EPUB readers want the plain local headers, and no entry of a book comes
// near 4 GiB.
bool ZipContainer::openEntry(const std::string& name, bool deflated) {
  const zip_fileinfo info = fileInfoAt(modified_);
  // The raw flag keeps minizip from deflating a second time. A stored entry is not raw, so minizip
  // counts its checksum and size itself.
  if (zipOpenNewFileInZip2_64(asZip(zip_), name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              deflated ? Z_DEFLATED : 0, deflated ? Z_DEFAULT_COMPRESSION : 0,
                              deflated ? 1 : 0, 0) != ZIP_OK) {
    return fail("\"" + name + "\"");
  }
  return true;
}

ZipContainer::Deflated ZipContainer::deflatedApart(std::string_view bytes) {
  // Each thread keeps its stream for every entry it deflates (see the header).
  thread_local DeflateStream thread;
  Deflated entry;
  if (!thread.reset()) return entry;
  z_stream& stream = thread.stream;
  entry.size = bytes.size();
  // deflateBound gives room for the worst case, so a single Z_FINISH call must reach the end of
  // the stream; any other result leaves the entry not ok.
  entry.bytes.resize(deflateBound(&stream, static_cast<uLong>(bytes.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(entry.bytes.data());
  stream.avail_out = static_cast<uInt>(entry.bytes.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) return entry;
  entry.bytes.resize(entry.bytes.size() - stream.avail_out);
  entry.crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  entry.ok = true;
  return entry;
}

bool ZipContainer::addDeflated(const std::string& name, const Deflated& entry) {
  if (!ok() || inEntry_) return false;
  // deflatedApart knows no archive and can only mark its entry; here that becomes a failure of
  // this archive.
  if (!entry.ok) return fail("\"" + name + "\"");
  if (!openEntry(name, true)) return false;
  if (zipWriteInFileInZip(asZip(zip_), entry.bytes.data(),
                          static_cast<unsigned>(entry.bytes.size())) != ZIP_OK ||
      zipCloseFileInZipRaw64(asZip(zip_), entry.size, entry.crc) != ZIP_OK) {
    return fail("\"" + name + "\"");
  }
  return true;
}

bool ZipContainer::deflateInto(std::string_view bytes, int flush) {
  z_stream& stream = deflater_.stream;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  unsigned char out[1 << 16];
  while (true) {
    stream.next_out = out;
    stream.avail_out = sizeof out;
    const int deflated = deflate(&stream, flush);
    // Z_BUF_ERROR is no failure: when one pass fills the buffer exactly and nothing is left, the
    // next makes no output and the loop ends.
    if (deflated == Z_STREAM_ERROR) return fail("an entry");
    const auto made = static_cast<unsigned>(sizeof out - stream.avail_out);
    if (made > 0 && zipWriteInFileInZip(asZip(zip_), out, made) != ZIP_OK) {
      return fail("an entry");
    }
    // More output is pending while deflate filled the whole buffer; a
    // finishing stream is done at its end.
    if (flush == Z_FINISH ? deflated == Z_STREAM_END
                          : stream.avail_out != 0 && stream.avail_in == 0) {
      return true;
    }
  }
}

bool ZipContainer::write(std::string_view bytes) {
  if (!ok() || !inEntry_) return false;
  // Pieces of at most 1 MiB keep the lengths within zlib's 32-bit counts: 2.5 MiB go as 1, 1 and
  // 0.5.
  constexpr std::size_t kPiece = 1 << 20;
  while (!bytes.empty()) {
    const std::size_t size = std::min(bytes.size(), kPiece);
    if (deflating_) {
      crc_ = static_cast<std::uint32_t>(
          crc32(crc_, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(size)));
      size_ += size;
      if (!deflateInto(bytes.substr(0, size), Z_NO_FLUSH)) return false;
    } else if (zipWriteInFileInZip(asZip(zip_), bytes.data(), static_cast<unsigned>(size)) !=
               ZIP_OK) {
      return fail("an entry");
    }
    bytes.remove_prefix(size);
  }
  return true;
}

bool ZipContainer::endEntry() {
  if (!ok() || !inEntry_) return false;
  // Cleared before finishing, so that after a failure below neither close() nor the destructor
  // ends the entry again.
  inEntry_ = false;
  if (deflating_) {
    // deflate holds back input until it is told to finish, so even an entry without bytes needs
    // this call.
    if (!deflateInto({}, Z_FINISH)) return false;
    if (zipCloseFileInZipRaw64(asZip(zip_), size_, crc_) != ZIP_OK) return fail("an entry");
    return true;
  }
  if (zipCloseFileInZip(asZip(zip_)) != ZIP_OK) return fail("an entry");
  return true;
}

bool ZipContainer::addEntry(const std::string& name, std::string_view bytes, Method method) {
  return beginEntry(name, method) && write(bytes) && endEntry();
}

// Closes the archive even after an earlier failure, which frees minizip's state, but then still
// returns false through ok(). With zip_ cleared, a second call returns false and the destructor
// does nothing.
bool ZipContainer::close() {
  if (zip_ == nullptr) return false;
  if (inEntry_) endEntry();
  const int closed = zipClose(asZip(zip_), nullptr);
  zip_ = nullptr;
  if (closed != ZIP_OK) return fail("the directory");
  return ok();
}

}  // namespace pagequilt::book
