/*
 * Reports go to std::cerr and then abort, so they stay visible after std::cout is switched to a
 * buffer that discards its output.
 */
#include "fuzz_check.h"

#include <cstdlib>
#include <iostream>
#include <streambuf>

namespace pagequilt::fuzzing {
namespace {

class NullBuffer : public std::streambuf {
 protected:
  // not_eof never returns the failure value, so the stream stays good.
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

}  // namespace

void reportBroken(std::string_view property, const std::string& details) {
  std::cerr << "\nBROKEN: " << property << "\n" << details << "\n";
  std::abort();
}

void silenceStdout() {
  static NullBuffer nowhere;
  std::cout.rdbuf(&nowhere);
}

}  // namespace pagequilt::fuzzing
