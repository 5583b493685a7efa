// BMP file images of any content through the platform's decoder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tavlo::platform::TBitmap bitmap;
  if (tavlo::platform::LoadBitmapFromMemory(std::string_view(reinterpret_cast<const char*>(data), size), bitmap)) {
    volatile uint32_t sink = bitmap.Pixels.empty() ? 0 : bitmap.Pixels.back();
    (void)sink;
  }
  return 0;
}
