// Small helpers shared by the plug-ins: information texts and the blocks
// handed to the host.
#pragma once
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "player/images/TavloImagePlugin.h"

namespace tavlo::spi {

// Copies text into buf (NUL-terminated, at most buflen bytes); answers the
// bytes written without the NUL.
inline int CopyInfo(std::string_view text, char* buf, int buflen) {
  if (buf == nullptr || buflen <= 0) return 0;
  const size_t n = std::min(text.size(), static_cast<size_t>(buflen - 1));
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
  return static_cast<int>(n);
}

// A malloc'd block with the given bytes; false when memory runs out.
inline bool MakeBlock(const void* bytes, size_t size, TavloMemory& block) {
  block = {nullptr, 0};
  void* data = std::malloc(size == 0 ? 1 : size);
  if (data == nullptr) return false;
  if (size != 0) std::memcpy(data, bytes, size);
  block = {data, size};
  return true;
}

inline void FreeBlock(TavloMemory& block) {
  std::free(block.data);
  block = {nullptr, 0};
}

// Hands info and bits over as two blocks, or neither.
inline int HandOver(const void* info, size_t infoSize, const void* bits, size_t bitsSize,
                    TavloMemory* pHBInfo, TavloMemory* pHBm) {
  if (pHBInfo == nullptr || pHBm == nullptr) return SPI_INTERNAL_ERROR;
  if (!MakeBlock(info, infoSize, *pHBInfo)) return SPI_NO_MEMORY;
  if (!MakeBlock(bits, bitsSize, *pHBm)) {
    FreeBlock(*pHBInfo);
    return SPI_NO_MEMORY;
  }
  return SPI_SUCCESS;
}

inline bool FromMemory(unsigned int flag) { return (flag & 7u) == SPI_INPUT_MEMORY; }

}  // namespace tavlo::spi
