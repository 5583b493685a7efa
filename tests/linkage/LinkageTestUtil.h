// Helpers for the archive tests: raw archive bytes, with the shared scratch
// folders and box recorder.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/BoxRecorder.h"
#include "tests/support/TempDir.h"

namespace tavlo::test {

inline uint32_t LE32(std::string_view bytes, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void PutLE32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Bytes that compress somewhat: words with a running counter and noise.
inline std::string SampleBytes(size_t size, uint32_t seed = 1) {
  std::string out;
  out.reserve(size);
  uint32_t state = seed;
  while (out.size() < size) {
    state = state * 1664525u + 1013904223u;
    if ((state >> 28) < 4) {
      out.push_back(static_cast<char>(state >> 16));
    } else {
      out.append("page ");
      out.append(std::to_string(state >> 20));
      out.push_back('\n');
    }
  }
  out.resize(size);
  return out;
}

inline std::string ZlibCompress(std::string_view bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
            Z_DEFAULT_COMPRESSION);
  out.resize(size);
  return out;
}

struct RawEntry {
  std::string name;  // written as is, at most 256 bytes (no zero byte when 256)
  uint32_t flags = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t reserved = 0;
};

// Archive bytes put together by hand, for layouts the writer never makes.
inline std::string RawArchive(std::string_view signature, uint32_t count,
                              const std::vector<RawEntry>& entries, std::string_view data,
                              std::string_view comment = "c") {
  std::string out(signature.substr(0, 8));
  out.resize(8, '\0');
  std::string commentField(comment.substr(0, 256));
  commentField.resize(256, '\0');
  out += commentField;
  PutLE32(out, count);
  for (const auto& e : entries) {
    std::string name = e.name.substr(0, 256);
    name.resize(256, '\0');
    out += name;
    PutLE32(out, e.flags);
    PutLE32(out, e.reserved);
    PutLE32(out, e.offset);
    PutLE32(out, e.size);
  }
  out += data;
  return out;
}

}  // namespace tavlo::test
