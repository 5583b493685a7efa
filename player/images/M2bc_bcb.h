// TM2BC: MAG (MAKI02) pictures converted into Windows bitmaps in memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/Bitmap.h"

namespace tavlo::player {

// Values of a MAG header; positions are relative to the header's first byte.
struct TMagHeader {
  size_t HeaderPosition = 0;  // byte after the first 0x1A of the file
  bool Colors256 = false;
  uint32_t XStart = 0, YStart = 0, XEnd = 0, YEnd = 0;
  uint32_t FlagAOffset = 0;
  uint32_t FlagBOffset = 0, FlagBSize = 0;
  uint32_t PixelOffset = 0, PixelSize = 0;
  uint32_t AlignedXStart = 0, AlignedXEnd = 0;
  uint32_t BytesPerLine = 0;
  uint32_t Height = 0;

  uint32_t Width() const { return AlignedXEnd - AlignedXStart + 1; }
  uint32_t PaletteBytes() const { return Colors256 ? 1024 : 64; }
  uint64_t BitmapSize() const { return 54 + uint64_t{PaletteBytes()} + uint64_t{BytesPerLine} * Height; }
};

enum class TMagCheck {
  Refused,     // not a usable MAG header
  HeaderOnly,  // the header is fine, its data areas lie beyond the bytes given
  Complete,
};

// The converter. It keeps no state: one instance serves one load.
class TM2BC {
 public:
  // Size in bytes of the bitmap the file converts to, 0 when the file is not
  // usable. Reads the file only up to its header. CP932 path.
  uint32_t GetBmpSize(std::string_view fileName) const;
  // Writes the bitmap of the file into buffer (GetBmpSize bytes). 0 on
  // success, -1 on failure.
  int MMAG_MagtoBmp(std::string_view fileName, std::span<uint8_t> buffer) const;

  // The same on a file image in memory.
  static uint32_t GetBmpSizeFromMemory(std::string_view magBytes);
  static int MMAG_MagtoBmpFromMemory(std::string_view magBytes, std::span<uint8_t> buffer);

  // Header check on the first bytes of a file.
  static TMagCheck CheckHeader(std::string_view bytes, TMagHeader& header);
};

// Converts the MAG file into bitmap. False (without a message) when the file
// is not a usable MAG picture; false with the warning "Failed by
// MMAG_MagtoBmp" when its data is broken.
bool LoadMagPicture(TM2BC& converter, std::string_view fileName, platform::TBitmap& bitmap);

}  // namespace tavlo::player
