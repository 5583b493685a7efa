// Import plug-in for MAG (MAKI02) pictures held in memory.
#include <climits>
#include <string_view>
#include <vector>

#include "player/images/M2bc_bcb.h"
#include "plugins/common/SpiSupport.h"

namespace {

constexpr std::string_view kSignature = "MAKI02  ";
// Bytes of the BMP file header, which the host does not get: its info block starts right after it.
constexpr size_t kFileHeaderSize = 14;

// Builds the value byte by byte, so p needs no alignment and the machine's byte order does not
// matter.
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

extern "C" {

SPI_EXPORT int GetPluginInfo(int infono, char* buf, int buflen) {
  switch (infono) {
    case 0: return tavlo::spi::CopyInfo("00IN", buf, buflen);
    case 1: return tavlo::spi::CopyInfo("Tavlo MAG reader 1.0", buf, buflen);
    case 2: return tavlo::spi::CopyInfo("*.mag", buf, buflen);
    case 3: return tavlo::spi::CopyInfo("MAG picture", buf, buflen);
    default: return 0;
  }
}

// Reads eight bytes without knowing the length, so the caller must supply at least that many. Only
// the signature counts here; the header itself is checked by the picture calls.
SPI_EXPORT int IsSupported(const char*, const void* data) {
  return data != nullptr && std::string_view(static_cast<const char*>(data), kSignature.size()) == kSignature;
}

SPI_EXPORT int GetPictureInfo(const char* buf, long len, unsigned int flag, TavloPictureInfo* lpInfo) {
  if (!tavlo::spi::FromMemory(flag)) return SPI_NOT_IMPLEMENTED;
  if (buf == nullptr || len < 0 || lpInfo == nullptr) return SPI_INTERNAL_ERROR;
  tavlo::player::TMagHeader h;
  // Anything short of a complete header counts as an unknown format, and lpInfo stays untouched
  // then.
  if (tavlo::player::TM2BC::CheckHeader(std::string_view(buf, static_cast<size_t>(len)), h) !=
      tavlo::player::TMagCheck::Complete)
    return SPI_UNKNOWN_FORMAT;
  *lpInfo = TavloPictureInfo{};
  lpInfo->left = static_cast<int32_t>(h.AlignedXStart);
  lpInfo->top = static_cast<int32_t>(h.YStart);
  lpInfo->width = static_cast<int32_t>(h.Width());
  lpInfo->height = static_cast<int32_t>(h.Height);
  lpInfo->colorDepth = h.Colors256 ? 8 : 4;
  return SPI_SUCCESS;
}

SPI_EXPORT int GetPicture(const char* buf, long len, unsigned int flag, TavloMemory* pHBInfo,
                          TavloMemory* pHBm, TavloProgressCallback progress, intptr_t lData) {
  if (!tavlo::spi::FromMemory(flag)) return SPI_NOT_IMPLEMENTED;
  if (buf == nullptr || len < 0) return SPI_INTERNAL_ERROR;
  const std::string_view bytes(buf, static_cast<size_t>(len));
  const uint32_t size = tavlo::player::TM2BC::GetBmpSizeFromMemory(bytes);
  tavlo::player::TMagHeader h;
  if (size == 0 || tavlo::player::TM2BC::CheckHeader(bytes, h) != tavlo::player::TMagCheck::Complete)
    return SPI_UNKNOWN_FORMAT;
  // A non-zero answer from the callback stops the work, here before the bitmap is allocated.
  if (progress != nullptr && progress(0, 1, lData) != 0) return SPI_ABORTED;
  std::vector<uint8_t> bmp;
  try {
    // An allocation failure must become an error code, since no exception may leave through the C
    // interface.
    bmp.resize(size);
  } catch (...) {
    return SPI_NO_MEMORY;
  }
  if (tavlo::player::TM2BC::MMAG_MagtoBmpFromMemory(bytes, bmp) != 0) return SPI_BROKEN_DATA;
  if (progress != nullptr && progress(1, 1, lData) != 0) return SPI_ABORTED;
  // Bytes 10 to 13 of a BMP hold the offset of its pixels. What lies between the file header and
  // that offset is the info header with any palette: an offset of 118 gives an info block of 104
  // bytes.
  const uint32_t bitsOffset = Le32(bmp.data() + 10);
  return tavlo::spi::HandOver(bmp.data() + kFileHeaderSize, bitsOffset - kFileHeaderSize,
                              bmp.data() + bitsOffset, bmp.size() - bitsOffset, pHBInfo, pHBm);
}

SPI_EXPORT int GetPreview(const char*, long, unsigned int, TavloMemory*, TavloMemory*,
                          TavloProgressCallback, intptr_t) {
  return SPI_NOT_IMPLEMENTED;
}

}  // extern "C"
