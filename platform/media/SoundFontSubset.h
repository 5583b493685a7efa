// A SoundFont 2 file cut down to the presets of a few MIDI programs, for a
// synthesizer that should hold only what a song uses. The cut file is the
// original up to its preset data (so the sample data keeps its place and can
// still be read lazily from the original), then preset data holding only
// the presets of those programs with their instruments, zones and samples,
// then whatever followed the preset data.
//
// Presets are chosen by program, in all melodic banks (below 128) together
// or in all percussion banks (128 and above) together: fonts cut for
// disjoint choices and stacked answer every lookup of a melodic channel (and
// with the percussion presets, of a drum channel) as the whole font does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/media/MidiFile.h"

namespace tavlo::platform {

// Programs of the melodic banks and of the percussion banks.
struct PresetPrograms {
  MidiPrograms melodic, percussion;

  bool None() const { return melodic.none() && percussion.none(); }
  PresetPrograms operator|(const PresetPrograms& o) const {
    return {melodic | o.melodic, percussion | o.percussion};
  }
  PresetPrograms operator&(const PresetPrograms& o) const {
    return {melodic & o.melodic, percussion & o.percussion};
  }
  PresetPrograms operator~() const { return {~melodic, ~percussion}; }
  bool operator==(const PresetPrograms&) const = default;
};

// Reads `size` bytes at `offset` of a file into `out`; false when it cannot.
using ReadAt = std::function<bool(uint64_t offset, size_t size, char* out)>;

// Where the preset data ("LIST" "pdta") of a SoundFont 2 file lies: from
// its chunk header to the end of the chunk with its pad byte, and where the
// RIFF form ends (at most the file's size).
struct PresetDataPlace {
  uint64_t begin = 0;
  uint64_t end = 0;
  uint64_t formEnd = 0;
};
std::optional<PresetDataPlace> FindPresetData(const ReadAt& read, uint64_t fileSize);

// A whole preset data chunk (header included) with only the presets whose
// program is in `programs`; nothing when the chunk is malformed where it is
// read, or when no preset has such a program.
std::optional<std::string> CutPresetData(std::string_view presetChunk, const PresetPrograms& programs);

// The programs that have at least one preset in a preset data chunk.
PresetPrograms ProgramsWithPresets(std::string_view presetChunk);

// The bytes of a cut file: the original's (through `original`) around the
// replaced preset data, and the RIFF header sized for the result.
class CutSoundFont {
 public:
  CutSoundFont(const PresetDataPlace& place, std::string presetData);

  uint64_t Size() const { return size_; }
  // Reads `size` bytes at `offset`; false past the end or when the original
  // cannot be read.
  bool Read(uint64_t offset, size_t size, char* out, const ReadAt& original) const;

 private:
  PresetDataPlace place_;
  std::string presetData_;
  uint64_t size_;
};

}  // namespace tavlo::platform
