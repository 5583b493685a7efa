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

// A Windows BMP file image (file header, info header, palette, bits).
bool LoadBitmapFromMemory(std::string_view fileBytes, TBitmap& out);
// A BMP file named by a CP932 path (case-insensitive lookup).
bool LoadBitmapFromFile(std::string_view cp932Path, TBitmap& out);
// A device-independent bitmap given as its info block (header and palette)
// and its pixel bits, as image plug-ins hand them over.
bool LoadDib(const void* info, size_t infoSize, const void* bits, size_t bitsSize, TBitmap& out);

}  // namespace tavlo::platform
