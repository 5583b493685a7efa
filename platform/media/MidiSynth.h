// The process's MIDI synthesizer: one synthesizer with one General MIDI
// sound font, created by the first MIDI play of any player and kept for the
// rest of the process (a documented process-wide object: each part of the
// sound font is loaded once, and the audio thread may still render while
// the process exits). It holds only the presets of the programs its songs
// have used. It renders into the audio device's music hook; one song plays at
// a time.
//
// The end of a pass is the file's last event: with repeat on, the song
// starts again there at once (the notes still sounding ring on into the new
// pass); otherwise the notes are released and the pass ends when they have
// died away (at most kMaxReleaseMs later). Either end is reported to the
// end handler on the audio thread.
#pragma once
#include <SDL.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/media/FluidSynthLibrary.h"
#include "platform/media/SoundFontStack.h"

namespace tavlo::platform {

class MidiSynth {
 public:
  // Audio thread: the pass of play `generation` has ended; `continued`
  // when the song has started again at once.
  using EndHandler = void (*)(unsigned generation, bool continued);

  static constexpr int kMaxReleaseMs = 1500;

  // The synthesizer, created on the first call at the device's `frequency`;
  // null with `error` (CP932) when the library or the sound font cannot be
  // loaded (tried again by the next call). UI thread only.
  static MidiSynth* Shared(int frequency, std::string& error);
  // The sound font in use or to be used (empty when none is found). Named
  // by SDL_SOUNDFONTS when that is set, otherwise the distribution's
  // General MIDI font.
  static std::string ChosenSoundFont();
  // Whether the synthesizer accepts Standard MIDI data with something to
  // play; otherwise the reason (CP932). Uses a scratch synthesizer.
  static std::optional<std::string> Check(std::string_view smf, std::string& error);

  MidiSynth(const MidiSynth&) = delete;
  MidiSynth& operator=(const MidiSynth&) = delete;

  // Connects the synthesizer to an open device with `channels` interleaved
  // 16-bit channels; Detach halts any song.
  void Attach(int channels, EndHandler onEnd);
  void Detach();

  // UI thread. Start replaces any song; the data is copied. `volume` is 0..1.
  bool Start(std::string_view smf, unsigned generation, bool repeat, double volume);
  void Halt();
  void SetRepeat(bool repeat);
  void SetVolume(double volume);
  // Takes over the pass that started by itself after the end of play
  // `generation`; false when there is none.
  bool Adopt(unsigned generation);

  // The music hook (audio thread): fills `stream` with the song.
  static void Render(void* self, Uint8* stream, int len);

 private:
  enum class Phase { Idle, Playing, Releasing };
  MidiSynth(const FluidSynthApi& api, fluid_settings_t* settings, fluid_synth_t* synth,
            std::unique_ptr<SoundFontStack> fonts, int frequency);
  void RenderLocked(int16_t* out, int frames);
  void Advance(int frames, float peak);
  bool AtLastEvent() const;
  void DropPlayer();

  const FluidSynthApi& api_;
  fluid_settings_t* const settings_;
  fluid_synth_t* const synth_;
  const std::unique_ptr<SoundFontStack> fonts_;  // UI thread (Start)
  const int frequency_;
  std::mutex mutex_;
  // Guarded by mutex_:
  int channels_ = 0;
  EndHandler onEnd_ = nullptr;
  fluid_player_t* player_ = nullptr;
  Phase phase_ = Phase::Idle;
  unsigned generation_ = 0;
  bool repeat_ = false;
  bool continued_ = false;
  double volume_ = 1.0;
  long passFrames_ = 0;
  long releaseFrames_ = 0;
};

}  // namespace tavlo::platform
