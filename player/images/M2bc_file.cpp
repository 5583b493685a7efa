// MAG files on the file system and their loading into platform bitmaps.
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/FileSystem.h"
#include "player/images/M2bc_bcb.h"
#include "platform/MessageBox.h"

namespace tavlo::player {
namespace {

constexpr size_t kHeaderSize = 32;

// The first bytes of the file up to its MAG header (the first 0x1A and the
// 32 bytes after it), or fewer when the file ends before.
std::optional<std::string> ReadUpToHeader(std::string_view fileName) {
  const std::optional<std::string> path = platform::ResolveCaseInsensitive(fileName);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  size_t want = std::string::npos;
  char chunk[4096];
  while (bytes.size() < want && in) {
    in.read(chunk, sizeof chunk);
    const size_t got = static_cast<size_t>(in.gcount());
    const size_t before = bytes.size();
    bytes.append(chunk, got);
    if (want == std::string::npos) {
      const size_t eof = bytes.find('\x1A', before);
      if (eof != std::string::npos) want = eof + 1 + kHeaderSize;
    }
  }
  if (bytes.size() > want) bytes.resize(want);
  return bytes;
}

}  // namespace

uint32_t TM2BC::GetBmpSize(std::string_view fileName) const {
  const std::optional<std::string> head = ReadUpToHeader(fileName);
  return head ? GetBmpSizeFromMemory(*head) : 0;
}

int TM2BC::MMAG_MagtoBmp(std::string_view fileName, std::span<uint8_t> buffer) const {
  const std::optional<std::string> bytes = platform::ReadWholeFile(fileName);
  return bytes ? MMAG_MagtoBmpFromMemory(*bytes, buffer) : -1;
}

bool LoadMagPicture(TM2BC& converter, std::string_view fileName, platform::TBitmap& bitmap) {
  const uint32_t size = converter.GetBmpSize(fileName);
  if (size == 0) return false;
  const auto fail = [] {
    platform::ShowWarning("Failed by MMAG_MagtoBmp");
    return false;
  };
  const std::optional<std::string> bytes = platform::ReadWholeFile(fileName);
  if (!bytes) return fail();
  // The buffer is only allocated for a file that holds all its data, so a
  // header alone cannot ask for a huge block.
  TMagHeader header;
  if (TM2BC::CheckHeader(*bytes, header) != TMagCheck::Complete || header.BitmapSize() != size ||
      !platform::PictureSizeAllowed(header.Width(), header.Height))
    return fail();
  try {
    std::vector<uint8_t> buffer(size);
    if (TM2BC::MMAG_MagtoBmpFromMemory(*bytes, buffer) != 0) return fail();
    platform::TBitmap loaded;
    if (!platform::LoadBitmapFromMemory(
            std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()), loaded))
      return fail();
    bitmap = std::move(loaded);
    return true;
  } catch (const std::bad_alloc&) {
    return fail();
  }
}

}  // namespace tavlo::player
