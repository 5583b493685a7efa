// Import plug-in for PNG, JPEG and GIF pictures held in memory. It decodes
// with QImage and needs no application object.
#include <QImage>

#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "plugins/common/SpiSupport.h"

namespace {

// Takes no length: data must have at least as many readable bytes as the prefix, up to eight for
// the PNG signature.
bool StartsWith(const void* data, std::string_view prefix) {
  return std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

bool KnownSignature(const void* head) {
  return StartsWith(head, "\x89PNG\r\n\x1A\n") || StartsWith(head, "\xFF\xD8\xFF") ||
         StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a");
}

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// Low half first, so 40 is stored as the hexadecimal bytes 28 00 00 00 on any machine.
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

QImage Decode(const char* buf, long len) {
  // Eight bytes cover the longest signature compared, and fromData is given an int, hence the
  // upper limit. The signature test also keeps out other formats that QImage could read. Each
  // failure comes back as a null image.
  if (buf == nullptr || len < 8 || len > INT_MAX || !KnownSignature(buf)) return {};
  return QImage::fromData(reinterpret_cast<const uchar*>(buf), static_cast<int>(len));
}

}  // namespace

extern "C" {

SPI_EXPORT int GetPluginInfo(int infono, char* buf, int buflen) {
  switch (infono) {
    case 0: return tavlo::spi::CopyInfo("00IN", buf, buflen);
    case 1: return tavlo::spi::CopyInfo("Tavlo Qt picture reader 1.0", buf, buflen);
    case 2: return tavlo::spi::CopyInfo("*.png;*.jpg;*.jpeg;*.gif", buf, buflen);
    case 3: return tavlo::spi::CopyInfo("PNG/JPEG/GIF picture", buf, buflen);
    default: return 0;
  }
}

SPI_EXPORT int IsSupported(const char*, const void* data) {
  return data != nullptr && KnownSignature(data);
}

SPI_EXPORT int GetPictureInfo(const char* buf, long len, unsigned int flag, TavloPictureInfo* lpInfo) {
  if (!tavlo::spi::FromMemory(flag)) return SPI_NOT_IMPLEMENTED;
  if (lpInfo == nullptr) return SPI_INTERNAL_ERROR;
  // The whole picture is decoded just to learn its size. The depth reported is that of the decoded
  // image, while GetPicture delivers 32 bits whatever the source.
  const QImage image = Decode(buf, len);
  if (image.isNull()) return SPI_UNKNOWN_FORMAT;
  *lpInfo = TavloPictureInfo{};
  lpInfo->width = image.width();
  lpInfo->height = image.height();
  lpInfo->colorDepth = static_cast<int16_t>(image.depth());
  return SPI_SUCCESS;
}

SPI_EXPORT int GetPicture(const char* buf, long len, unsigned int flag, TavloMemory* pHBInfo,
                          TavloMemory* pHBm, TavloProgressCallback progress, intptr_t lData) {
  if (!tavlo::spi::FromMemory(flag)) return SPI_NOT_IMPLEMENTED;
  if (progress != nullptr && progress(0, 1, lData) != 0) return SPI_ABORTED;
  QImage image = Decode(buf, len);
  if (image.isNull()) return SPI_UNKNOWN_FORMAT;
  // One fixed format spares the palette, and at four bytes per pixel the rows need no padding to a
  // multiple of four.
  image = image.convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) return SPI_NO_MEMORY;

  // 32 bits per pixel, bottom-up rows: QImage's RGB32 rows are already the
  // bytes blue, green, red, unused of a device-independent bitmap.
  const size_t width = static_cast<size_t>(image.width());
  const size_t height = static_cast<size_t>(image.height());
  const size_t stride = width * 4;
  // Zero in the fields not written below means uncompressed pixels and no palette. The positive
  // height declares the rows bottom-up.
  uint8_t info[40] = {};
  Put32(info, 40);
  Put32(info + 4, static_cast<uint32_t>(width));
  Put32(info + 8, static_cast<uint32_t>(height));
  Put16(info + 12, 1);
  Put16(info + 14, 32);
  Put32(info + 20, static_cast<uint32_t>(stride * height));
  std::vector<uint8_t> bits;
  try {
    bits.resize(stride * height);
  } catch (...) {
    return SPI_NO_MEMORY;
  }
  // Turns the row order round: with a height of 3, row 0 goes to row 2.
  for (size_t y = 0; y < height; ++y)
    std::memcpy(bits.data() + (height - 1 - y) * stride, image.constScanLine(static_cast<int>(y)), stride);
  // The last chance to stop comes before HandOver allocates, so an abort leaves no blocks to free.
  if (progress != nullptr && progress(1, 1, lData) != 0) return SPI_ABORTED;
  return tavlo::spi::HandOver(info, sizeof info, bits.data(), bits.size(), pHBInfo, pHBm);
}

SPI_EXPORT int GetPreview(const char*, long, unsigned int, TavloMemory*, TavloMemory*,
                          TavloProgressCallback, intptr_t) {
  return SPI_NOT_IMPLEMENTED;
}

}  // extern "C"
