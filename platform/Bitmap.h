// Decoded pictures and the platform's BMP loading. A TBitmap holds top-down
// rows of 0x00RRGGBB pixels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tavlo::platform {

struct TBitmap {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;  // Width * Height, row 0 at the top

  bool Empty() const { return Width <= 0 || Height <= 0; }
  uint32_t* Row(int y) { return Pixels.data() + static_cast<size_t>(y) * Width; }
  const uint32_t* Row(int y) const { return Pixels.data() + static_cast<size_t>(y) * Width; }
};

// The largest picture any loader makes: no window shows more than the
// pixels of an 8K screen, and no side is longer than a 16K one. At 4 bytes a
// pixel such a picture takes about 127 MiB.
inline constexpr int64_t kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = int64_t{7680} * 4320;
bool PictureSizeAllowed(int64_t width, int64_t height);

// A Windows BMP file image (file header, info header, palette, bits).
bool LoadBitmapFromMemory(std::string_view fileBytes, TBitmap& out);
// A BMP file named by a CP932 path (case-insensitive lookup).
bool LoadBitmapFromFile(std::string_view cp932Path, TBitmap& out);
// A device-independent bitmap given as its info block (header and palette)
// and its pixel bits, as image plug-ins hand them over.
bool LoadDib(const void* info, size_t infoSize, const void* bits, size_t bitsSize, TBitmap& out);

}  // namespace tavlo::platform
