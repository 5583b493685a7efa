// The process's one connection to the audio device, shared by the media
// players: opened when the first player needs it, closed when the last one
// lets go. Everything here runs on the user-interface thread; the mixer's
// end-of-play callbacks come from the audio thread and are handed over with
// PostToMainThread.
#pragma once
#include <memory>
#include <string>
#include <vector>

struct _Mix_Music;
struct Mix_Chunk;

namespace tavlo::platform {

struct SdlMixerApi;

// Told when a play it started ends on its own or is taken over by another
// listener (only one music stream exists).
class AudioListener {
 public:
  virtual void PlaybackEnded() = 0;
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

  // The music stream (MIDI plays only here). Starting it takes it over from
  // its previous listener, which is told so.
  bool PlayMusic(_Mix_Music* music, AudioListener* listener);
  void HaltMusic(AudioListener* listener);  // only when `listener` owns it
  bool PlayChannel(int channel, Mix_Chunk* chunk, AudioListener* listener);
  void HaltChannel(int channel);

  // The General MIDI sound font chosen for MIDI (empty when left to the
  // environment or none is installed).
  static std::string ChosenSoundFont();

  // The loaded SDL2 and SDL2_mixer functions, valid while the session lives.
  const SdlMixerApi& Mixer() const;

 private:
  struct Device;
  explicit AudioSession(std::unique_ptr<Device> device);
  void Ended(int source, unsigned generation);
  static void PostEnd(int source, unsigned generation);
  static void OnMusicFinished();
  static void OnChannelFinished(int channel);

  struct Owner {
    AudioListener* listener = nullptr;
    unsigned generation = 0;
  };
  std::unique_ptr<Device> device_;
  Owner music_;
  std::vector<Owner> channels_;
  std::vector<bool> reserved_;
};

}  // namespace tavlo::platform
