// What the fuzz targets share: a broken property is reported with the input
// that broke it and ends the process the way a crash does, so that libFuzzer
// stops and keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pagequilt::fuzzing {

[[noreturn]] void reportBroken(std::string_view property, const std::string& details);

// Sends std::cout nowhere for the rest of the process: the operations' progress
// lines are noise here, and libFuzzer reports on standard error.
void silenceStdout();

inline std::string asText(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace pagequilt::fuzzing
