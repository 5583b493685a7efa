// What a plug-in may hand back: an info block and a bits block of any
// content. The first two input bytes give the info block's length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t infoSize = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
  const size_t bitsSize = size - 2 - infoSize;
  // Separate blocks, so that reading past either one is caught.
  std::unique_ptr<uint8_t[]> info(new uint8_t[infoSize + 1]);
  std::unique_ptr<uint8_t[]> bits(new uint8_t[bitsSize + 1]);
  std::memcpy(info.get(), data + 2, infoSize);
  std::memcpy(bits.get(), data + 2 + infoSize, bitsSize);
  tavlo::platform::TBitmap bitmap;
  tavlo::platform::LoadDib(info.get(), infoSize, bits.get(), bitsSize, bitmap);
  return 0;
}
