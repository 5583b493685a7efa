// Sound font cutting from arbitrary bytes. The first 32 bytes choose the
// melodic and percussion programs, the rest is both a whole font file and, on its own, a preset
// data chunk: finding the preset data and cutting it never read outside the
// bytes, a cut holds only presets of the chosen programs and stays as it is
// when cut again, and the cut file shows the cut where the original had its
// preset data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "tests/fuzz/FuzzSupport.h"
#include "platform/media/SoundFontSubset.h"

namespace {

using namespace tavlo::platform;

ReadAt Reader(const std::string& bytes) {
  return [&bytes](uint64_t offset, size_t size, char* out) {
    if (offset > bytes.size() || size > bytes.size() - offset) return false;
    std::memcpy(out, bytes.data() + offset, size);
    return true;
  };
}

void CheckCut(std::string_view chunk, const PresetPrograms& programs) {
  const auto cut = CutPresetData(chunk, programs);
  if (!cut) return;
  const PresetPrograms kept = ProgramsWithPresets(*cut);
  fuzz::Require(!kept.None() && (kept & ~programs).None());
  fuzz::Require(CutPresetData(*cut, programs) == cut);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kChoice = 32;
  PresetPrograms programs;
  for (size_t i = 0; i < std::min(size, kChoice) * 8; ++i)
    if (data[i / 8] & (1u << (i % 8))) (i < 128 ? programs.melodic : programs.percussion).set(i % 128);
  const size_t skip = std::min(size, kChoice);
  // A copy of its own size, so that a read past the end is caught.
  const std::string file(reinterpret_cast<const char*>(data) + skip, size - skip);

  CheckCut(file, programs);

  const ReadAt original = Reader(file);
  const auto place = FindPresetData(original, file.size());
  if (!place) return 0;
  fuzz::Require(place->begin >= 12 && place->begin < place->end && place->end <= place->formEnd &&
                place->formEnd <= file.size());
  const std::string chunk = file.substr(size_t(place->begin), size_t(place->end - place->begin));
  CheckCut(chunk, programs);
  const auto cut = CutPresetData(chunk, programs);
  if (!cut) return 0;
  const CutSoundFont font(*place, *cut);
  std::string bytes(size_t(font.Size()), '\0');
  fuzz::Require(font.Read(0, bytes.size(), bytes.data(), original));
  const auto again = FindPresetData(Reader(bytes), bytes.size());
  fuzz::Require(again && again->begin == place->begin);
  fuzz::Require(bytes.compare(size_t(again->begin), cut->size(), *cut) == 0);
  return 0;
}
