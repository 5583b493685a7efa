// MAG file images of any content through the converter.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "player/images/M2bc_bcb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tavlo::player::TMagHeader header;
  // Only files holding all their data get a buffer, as the loader does.
  if (tavlo::player::TM2BC::CheckHeader(bytes, header) != tavlo::player::TMagCheck::Complete) {
    std::vector<uint8_t> small(64);
    tavlo::player::TM2BC::MMAG_MagtoBmpFromMemory(bytes, small);
    return 0;
  }
  std::vector<uint8_t> buffer(tavlo::player::TM2BC::GetBmpSizeFromMemory(bytes));
  tavlo::player::TM2BC::MMAG_MagtoBmpFromMemory(bytes, buffer);
  return 0;
}
