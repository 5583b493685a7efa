/*
 * Wraps a stdio stream so that reads name their offset while writes follow the stream's own
 * position. The object remembers where the last read ended, and operations that move the stream
 * otherwise mark that position unknown, which makes the next read seek. After Close the object
 * holds no stream: reads give 0 bytes and writes fail.
 */
#include "linkage/LinkageFile.h"

#include <sys/types.h>

#include <cstdio>
#include <limits>

#include "platform/FileSystem.h"

namespace tavlo::linkage::detail {

std::string NativePath(std::string_view cp932Path) {
  // An existing file keeps its letter case, as on Windows.
  if (auto existing = platform::ResolveCaseInsensitive(cp932Path)) return *existing;
  return platform::ToNativePath(cp932Path);
}

bool RemoveFile(std::string_view cp932Path) {
  return std::remove(NativePath(cp932Path).c_str()) == 0;
}

std::unique_ptr<BinaryFile> BinaryFile::Open(std::string_view cp932Path, Access access) {
  const char* mode = access == Access::Read ? "rb" : access == Access::Create ? "wb" : "w+b";
  std::FILE* file = std::fopen(NativePath(cp932Path).c_str(), mode);
  if (!file) return nullptr;
  return std::unique_ptr<BinaryFile>(new BinaryFile(file));
}

std::unique_ptr<BinaryFile> BinaryFile::FromDescriptor(platform::TFileDescriptor fd, Access access) {
  if (!fd) return nullptr;
  std::FILE* file = ::fdopen(fd.Get(), access == Access::Read ? "rb" : "r+b");
  if (!file) return nullptr;
  fd.Release();  // closed with the stream
  return std::unique_ptr<BinaryFile>(new BinaryFile(file));
}

BinaryFile::~BinaryFile() = default;

size_t BinaryFile::ReadAt(uint64_t offset, void* buffer, size_t size) {
  if (!file_ || size == 0) return 0;
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return 0;
  // Consecutive reads skip the seek: after 100 bytes read at offset 0, a read at 100 goes straight
  // to fread.
  if (!positionKnown_ || offset != position_) {
    if (fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
      positionKnown_ = false;
      return 0;
    }
    position_ = offset;
    positionKnown_ = true;
  }
  const size_t got = std::fread(buffer, 1, size, file_.get());
  position_ += got;
  // Clears the end-of-file and error marks, so a short read does not make Close report failure.
  if (got < size) std::clearerr(file_.get());
  return got;
}

bool BinaryFile::Write(const void* data, size_t size) {
  if (!file_) return false;
  positionKnown_ = false;
  return size == 0 || std::fwrite(data, 1, size, file_.get()) == size;
}

bool BinaryFile::Rewind() {
  if (!file_ || std::fflush(file_.get()) != 0) return false;
  positionKnown_ = false;
  return fseeko(file_.get(), 0, SEEK_SET) == 0;
}

uint64_t BinaryFile::Size() {
  if (!file_) return 0;
  std::fflush(file_.get());
  // The stream is left at its end, so a following Write appends there.
  positionKnown_ = false;
  if (fseeko(file_.get(), 0, SEEK_END) != 0) return 0;
  const off_t end = ftello(file_.get());
  return end < 0 ? 0 : static_cast<uint64_t>(end);
}

bool BinaryFile::Close() {
  if (!file_) return true;
  // ferror catches an earlier failed write even when this flush succeeds. fclose stands first in
  // the return so that it runs either way.
  const bool flushed = std::fflush(file_.get()) == 0 && !std::ferror(file_.get());
  return std::fclose(file_.release()) == 0 && flushed;
}

}  // namespace tavlo::linkage::detail
