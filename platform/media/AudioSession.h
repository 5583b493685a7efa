// The process's one connection to the audio device, shared by the media
// players: opened when the first player needs it, closed when the last one
// lets go. Wave files play on mixing channels of SDL2_mixer; MIDI plays on
// the one music stream, which the process's synthesizer renders into the
// mixer's music hook. Everything here runs on the user-interface thread; the
// ends of plays are detected on the audio thread and handed over with
// PostToMainThread.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Mix_Chunk;

namespace tavlo::platform {

struct SdlMixerApi;
class MidiSynth;

// Told when a play it started ends on its own or is taken over by another
// listener (only one music stream exists). `continuing`: the MIDI song
// started its next pass by itself (repeat was on); the listener keeps the
// stream until it adopts that pass or halts it.
class AudioListener {
 public:
  virtual void PlaybackEnded(bool continuing) = 0;
  virtual void PlaybackTakenOver() = 0;

 protected:
  ~AudioListener() = default;
};

class AudioSession {
 public:
  // The running session, or a new one. Without any usable audio device, or
  // when SDL2 or SDL2_mixer cannot be loaded, the answer is null and `error`
  // says why (ASCII).
  static std::shared_ptr<AudioSession> Acquire(std::string& error);
  ~AudioSession();
  AudioSession(const AudioSession&) = delete;
  AudioSession& operator=(const AudioSession&) = delete;

  // A mixing channel of one's own (-1 when none is free).
  int ReserveChannel();
  void ReleaseChannel(int channel);

  // Whether the synthesizer can play this Standard MIDI data; otherwise the
  // reason (CP932): no synthesizer, no sound font, or data it refuses. The
  // first call loads the synthesizer and its sound font.
  std::optional<std::string> CheckMidi(std::string_view smf);

  // The music stream. Starting it takes it over from its previous listener,
  // which is told so. `volume` is in percent.
  bool PlayMusic(std::string_view smf, AudioListener* listener, bool repeat, int volume);
  void HaltMusic(AudioListener* listener);  // these only when `listener` owns it
  bool AdoptMusic(AudioListener* listener);
  void SetMusicRepeat(AudioListener* listener, bool repeat);
  void SetMusicVolume(AudioListener* listener, int volume);

  bool PlayChannel(int channel, Mix_Chunk* chunk, AudioListener* listener, int volume);
  void HaltChannel(int channel);
  void SetChannelVolume(int channel, int volume);

  // The General MIDI sound font chosen for MIDI (empty when none is found).
  static std::string ChosenSoundFont();

  // The loaded SDL2 and SDL2_mixer functions, valid while the session lives.
  const SdlMixerApi& Mixer() const;

 private:
  struct Device;
  explicit AudioSession(std::unique_ptr<Device> device);
  bool EnsureSynth(std::string& error);
  void Ended(int source, unsigned generation, bool continuing);
  static void PostEnd(int source, unsigned generation, bool continuing);
  static void OnMusicEnded(unsigned generation, bool continuing);
  static void OnChannelFinished(int channel);

  struct Owner {
    AudioListener* listener = nullptr;
    unsigned generation = 0;
  };
  std::unique_ptr<Device> device_;
  MidiSynth* synth_ = nullptr;
  Owner music_;
  std::vector<Owner> channels_;
  std::vector<bool> reserved_;
};

}  // namespace tavlo::platform
