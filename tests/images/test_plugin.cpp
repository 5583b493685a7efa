// Plug-ins for the host's tests. They take pictures that start with
// "TSTPIC" and answer a 2 x 2 picture of TEST_COLOUR. TEST_VARIANT:
// 0 decodes, 1 fails to decode, 2 is an archive plug-in ("00AM"),
// 3 answers a broken bitmap header, 4 has only GetPluginInfo,
// 5 exports none of the entry points.
#include <cstdlib>
#include <cstring>

#include "player/images/TavloImagePlugin.h"

#if TEST_VARIANT == 5
extern "C" SPI_EXPORT int SomethingElse() { return 1; }
#else
extern "C" {

SPI_EXPORT int GetPluginInfo(int infono, char* buf, int buflen) {
  const char* texts[] = {TEST_VARIANT == 2 ? "00AM" : "00IN", "test plug-in", "*.tst", "Test picture"};
  if (infono < 0 || infono > 3 || buflen <= 0) return 0;
  std::strncpy(buf, texts[infono], static_cast<size_t>(buflen) - 1);
  buf[buflen - 1] = '\0';
  return static_cast<int>(std::strlen(buf));
}

#if TEST_VARIANT != 4
SPI_EXPORT int IsSupported(const char*, const void* data) {
  return std::memcmp(data, "TSTPIC", 6) == 0;
}

SPI_EXPORT int GetPicture(const char*, long, unsigned int flag, TavloMemory* pHBInfo,
                          TavloMemory* pHBm, TavloProgressCallback progress, intptr_t lData) {
  if (TEST_VARIANT == 1 || flag != SPI_INPUT_MEMORY) return SPI_BROKEN_DATA;
  if (progress) progress(1, 2, lData);
  unsigned char info[40] = {40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
  if (TEST_VARIANT == 3) info[0] = 7;
  unsigned char bits[16] = {};
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 2; ++x) {
      unsigned char* p = bits + row * 8 + x * 3;
      p[0] = TEST_COLOUR & 0xFF;
      p[1] = (TEST_COLOUR >> 8) & 0xFF;
      p[2] = (TEST_COLOUR >> 16) & 0xFF;
    }
  pHBInfo->data = std::malloc(sizeof info);
  pHBm->data = std::malloc(sizeof bits);
  std::memcpy(pHBInfo->data, info, sizeof info);
  std::memcpy(pHBm->data, bits, sizeof bits);
  pHBInfo->size = sizeof info;
  pHBm->size = sizeof bits;
  if (progress) progress(2, 2, lData);
  return SPI_SUCCESS;
}
#endif

}  // extern "C"
#endif
