// The sound font of a synthesizer, loaded piece by piece: a font cut to the
// programs the first song needs, and for each later song that needs more a
// further small cut stacked above, each loaded once. The synthesizer reads
// the cuts through a loader of ours (samples lazily from the original
// file); a font that cannot be cut is loaded whole instead.
#pragma once
#include <string>
#include <string_view>

#include "platform/media/FluidSynthLibrary.h"
#include "platform/media/MidiFile.h"
#include "platform/media/SoundFontSubset.h"

namespace tavlo::platform {

// The presets a song needs: those of its programs and of program 0 (which
// every channel starts with), the percussion ones only when it may play
// drums.
PresetPrograms PresetsOfSong(std::string_view smf);

class SoundFontStack {
 public:
  // Adds the loader to `synth`, which must outlive the stack.
  SoundFontStack(const FluidSynthApi& api, fluid_settings_t* settings, fluid_synth_t* synth,
                 std::string path);
  SoundFontStack(const SoundFontStack&) = delete;
  SoundFontStack& operator=(const SoundFontStack&) = delete;

  // Loads what `programs` still need, without changing the presets of the
  // channels; false when the font could not be loaded at all.
  bool Cover(const PresetPrograms& programs);

  // How many fonts are loaded, and whether one is the whole font.
  int Loaded() const { return loaded_; }
  bool Whole() const { return whole_; }

 private:
  bool LoadWhole();

  const FluidSynthApi& api_;
  fluid_synth_t* const synth_;
  const std::string path_;
  PresetPrograms covered_;
  int loaded_ = 0;
  bool whole_ = false;
};

}  // namespace tavlo::platform
