// Helpers for the archive tests: scratch folders, raw archive bytes and a
// recorder for message boxes.
#pragma once
#include <stdlib.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MessageBox.h"

namespace tavlo::test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "linkage-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Paths below the folder (ASCII, so valid as CP932 too).
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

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

// Records every message box while it lives; the boxes are not shown.
class BoxRecorder {
 public:
  BoxRecorder() { platform::SetBoxObserver(&BoxRecorder::Observe, this); }
  ~BoxRecorder() { platform::SetBoxObserver(nullptr, nullptr); }
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;
  struct Box {
    platform::BoxKind kind;
    platform::BoxButtons buttons;
    std::string text;
  };
  const std::vector<Box>& Boxes() const { return boxes_; }

 private:
  static bool Observe(void* self, platform::BoxKind kind, platform::BoxButtons buttons,
                      std::string_view text, platform::BoxAnswer&) {
    static_cast<BoxRecorder*>(self)->boxes_.push_back({kind, buttons, std::string(text)});
    return true;
  }
  std::vector<Box> boxes_;
};

}  // namespace tavlo::test
