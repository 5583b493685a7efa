// Binary files for the archive code: CP932 paths, positioned reads and
// sequential writes, closed by the destructor.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace tavlo::linkage::detail {

// CP932 path ("\" or "/") -> native path; an existing file is found
// without regard to ASCII case.
std::string NativePath(std::string_view cp932Path);
bool RemoveFile(std::string_view cp932Path);

class BinaryFile {
 public:
  enum class Access { Read, Create, CreateReadWrite };

  // Nothing when the file cannot be opened or created.
  static std::unique_ptr<BinaryFile> Open(std::string_view cp932Path, Access access);
  // A file the caller opened (read-write for both create kinds).
  static std::unique_ptr<BinaryFile> FromDescriptor(platform::TFileDescriptor fd, Access access);
  ~BinaryFile();
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  // Reads up to size bytes at offset; answers how many it got (short at the
  // end of the file or on an error).
  size_t ReadAt(uint64_t offset, void* buffer, size_t size);
  bool Write(const void* data, size_t size);
  bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
  bool Rewind();
  uint64_t Size();
  // Flushes and closes; false when a buffered write failed.
  bool Close();

 private:
  explicit BinaryFile(std::FILE* file) : file_(file) {}
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  uint64_t position_ = 0;
  bool positionKnown_ = true;
};

inline uint32_t LoadLE32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void StoreLE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace tavlo::linkage::detail
