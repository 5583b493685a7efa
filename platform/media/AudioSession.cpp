/*
 * Shares one SDL2_mixer device among players and routes the end of a play back to the listener
 * that started it. Acquire hands out the living session or builds a new one; its users' shared
 * pointers keep it alive. A play gets a generation number, and the audio thread's callbacks post
 * source and generation to the UI thread, where Ended compares them with the current owner, so
 * late ends of replaced plays are dropped. These numbers run on across sessions.
 */
#include "platform/media/AudioSession.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>

#include "platform/EventPump.h"
#include "platform/media/MidiSynth.h"
#include "platform/media/SdlMixerLibrary.h"

namespace tavlo::platform {
namespace {

constexpr int kChannels = 8;
constexpr int kMusicSource = -1;
constexpr int kFrequency = 44100;
constexpr int kChunkFrames = 1024;

// Written on the UI thread only after the channel has been halted, read by
// the mixer's callbacks on the audio thread.
std::array<std::atomic<unsigned>, kChannels> g_channelGeneration{};

// Weak, so this static does not keep the device open after the last player has let go.
std::weak_ptr<AudioSession>& Current() {
  static std::weak_ptr<AudioSession> current;
  return current;
}

// Maps percent to the mixer's scale of 0 to 128, rounding down: 50 gives 64, 33 gives 42, and 150
// counts as 100.
int MixerVolume(int percent) { return std::clamp(percent, 0, 100) * MIX_MAX_VOLUME / 100; }

// The steps of bringing the device up, each undone by its destructor.
struct SdlAudio {
  explicit SdlAudio(const SdlMixerApi& sdl)
      : api(sdl), ok(api.SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {}
  ~SdlAudio() {
    if (ok) api.SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;
  const SdlMixerApi& api;
  const bool ok;
};
struct MixerDevice {
  explicit MixerDevice(const SdlMixerApi& mixer)
      : api(mixer), ok(api.Mix_OpenAudio(kFrequency, AUDIO_S16SYS, 2, kChunkFrames) == 0) {}
  ~MixerDevice() {
    if (ok) api.Mix_CloseAudio();
  }
  MixerDevice(const MixerDevice&) = delete;
  MixerDevice& operator=(const MixerDevice&) = delete;
  const SdlMixerApi& api;
  const bool ok;
};

}  // namespace

// Members are destroyed in reverse order: the mixer closes before the SDL audio subsystem quits,
// and api, which both refer to, goes last.
struct AudioSession::Device {
  explicit Device(const SdlMixerApi& loaded) : api(loaded), sdl(api) {}
  // A copy: the session needs nothing of the loader once it runs.
  const SdlMixerApi api;
  SdlAudio sdl;
  std::optional<MixerDevice> mixer;
  int frequency = kFrequency;
  int channels = 2;
};

AudioSession::AudioSession(std::unique_ptr<Device> device)
    : device_(std::move(device)), channels_(kChannels), reserved_(kChannels, false) {
  const SdlMixerApi& api = device_->api;
  api.Mix_AllocateChannels(kChannels);
  api.Mix_ChannelFinished(&AudioSession::OnChannelFinished);
}

std::shared_ptr<AudioSession> AudioSession::Acquire(std::string& error) {
  if (auto session = Current().lock()) return session;
  const SdlMixerApi* const api = LoadSdlMixer(error);
  if (!api) return nullptr;
  // Ctrl+C and friends belong to the application, not to SDL.
  api->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  auto device = std::make_unique<Device>(*api);
  if (!device->sdl.ok) {
    // The text is copied before the return destroys device, which undoes the steps that succeeded.
    error = api->SDL_GetError();
    return nullptr;
  }
  if (!device->mixer.emplace(device->api).ok) {
    error = api->SDL_GetError();
    return nullptr;
  }
  Uint16 format = 0;
  // The device may run at another rate or channel count than asked for; EnsureSynth sets up the
  // synthesizer with the values stored here.
  api->Mix_QuerySpec(&device->frequency, &format, &device->channels);
  std::shared_ptr<AudioSession> session(new AudioSession(std::move(device)));
  Current() = session;
  return session;
}

AudioSession::~AudioSession() {
  const SdlMixerApi& api = device_->api;
  // With the callback gone first, the halt below posts no ends. The music hook is likewise removed
  // before Detach, so Render is no longer called when the synthesizer lets go.
  api.Mix_ChannelFinished(nullptr);
  api.Mix_HaltChannel(-1);
  if (synth_) {
    api.Mix_HookMusic(nullptr, nullptr);
    synth_->Detach();
  }
}

std::string AudioSession::ChosenSoundFont() { return MidiSynth::ChosenSoundFont(); }

const SdlMixerApi& AudioSession::Mixer() const { return device_->api; }

// The lowest free channel is taken. When all eight are reserved the caller gets -1, which the
// other channel methods ignore or refuse.
int AudioSession::ReserveChannel() {
  for (int i = 0; i < kChannels; ++i)
    if (!reserved_[i]) {
      reserved_[i] = true;
      return i;
    }
  return -1;
}

void AudioSession::ReleaseChannel(int channel) {
  if (channel < 0 || channel >= kChannels) return;
  // Halted before it is freed, so the next owner does not inherit a running sound.
  HaltChannel(channel);
  reserved_[channel] = false;
}

bool AudioSession::EnsureSynth(std::string& error) {
  if (synth_) return true;
  synth_ = MidiSynth::Shared(device_->frequency, error);
  // synth_ stays null after a failure, so the next MIDI request tries again.
  if (!synth_) return false;
  synth_->Attach(device_->channels, &AudioSession::OnMusicEnded);
  device_->api.Mix_HookMusic(&MidiSynth::Render, synth_);
  return true;
}

std::optional<std::string> AudioSession::CheckMidi(std::string_view smf) {
  std::string error;
  if (!EnsureSynth(error)) return error;
  if (MidiSynth::Check(smf, error)) return error;
  return std::nullopt;
}

bool AudioSession::PlayMusic(std::string_view smf, AudioListener* listener, bool repeat,
                             int volume) {
  AudioListener* previous = music_.listener;
  // The stream has no owner until the start succeeds. The previous listener is told last, and also
  // when the start fails, unless it is the caller itself.
  music_.listener = nullptr;
  std::string error;
  bool started = false;
  if (EnsureSynth(error)) {
    // Counted over the whole process: the synthesizer outlives sessions.
    static unsigned serial = 0;
    music_.generation = ++serial;
    started = synth_->Start(smf, music_.generation, repeat, std::clamp(volume, 0, 100) / 100.0);
  }
  if (started) music_.listener = listener;
  if (previous && previous != listener) previous->PlaybackTakenOver();
  return started;
}

void AudioSession::HaltMusic(AudioListener* listener) {
  if (music_.listener != listener) return;
  music_.listener = nullptr;
  if (synth_) synth_->Halt();
}

bool AudioSession::AdoptMusic(AudioListener* listener) {
  return music_.listener == listener && synth_ && synth_->Adopt(music_.generation);
}

void AudioSession::SetMusicRepeat(AudioListener* listener, bool repeat) {
  if (music_.listener == listener && synth_) synth_->SetRepeat(repeat);
}

void AudioSession::SetMusicVolume(AudioListener* listener, int volume) {
  if (music_.listener == listener && synth_) synth_->SetVolume(std::clamp(volume, 0, 100) / 100.0);
}

// Halting comes before the number is raised, so the old sound's callback still posts the old one.
// If the channel stands at 4, the halt posts an end for 4, the new play becomes 5, and Ended
// ignores the 4.
bool AudioSession::PlayChannel(int channel, Mix_Chunk* chunk, AudioListener* listener, int volume) {
  if (channel < 0 || channel >= kChannels) return false;
  HaltChannel(channel);
  SetChannelVolume(channel, volume);
  channels_[channel].generation = ++g_channelGeneration[channel];
  const bool started = device_->api.Mix_PlayChannel(channel, chunk, 0) == channel;
  // A very short sound may finish before this line, but its end is only posted to this thread, so
  // Ended still finds the listener.
  if (started) channels_[channel].listener = listener;
  return started;
}

void AudioSession::HaltChannel(int channel) {
  if (channel < 0 || channel >= kChannels) return;
  // Cleared before the halt, so the end that the halt itself reports finds no owner.
  channels_[channel].listener = nullptr;
  device_->api.Mix_HaltChannel(channel);
}

void AudioSession::SetChannelVolume(int channel, int volume) {
  if (channel < 0 || channel >= kChannels) return;
  device_->api.Mix_Volume(channel, MixerVolume(volume));
}

void AudioSession::Ended(int source, unsigned generation, bool continuing) {
  Owner& owner = source == kMusicSource ? music_ : channels_[source];
  if (!owner.listener || owner.generation != generation) return;
  AudioListener* listener = owner.listener;
  // Released before the call, while a continuing song keeps its owner so that the listener can
  // still halt or adopt the next pass.
  if (!continuing) owner.listener = nullptr;
  listener->PlaybackEnded(continuing);
}

// Audio thread (or inside a halt): only posts.
void AudioSession::PostEnd(int source, unsigned generation, bool continuing) {
  // An exception must not escape into the mixer's C code, which called this.
  try {
    PostToMainThread([source, generation, continuing] {
      // Looked up again when the task runs, since the session may be gone by then or replaced by a
      // newer one.
      if (auto session = Current().lock()) session->Ended(source, generation, continuing);
    });
  } catch (...) {
    // Out of memory on the audio thread: the end goes unreported.
  }
}

void AudioSession::OnMusicEnded(unsigned generation, bool continuing) {
  PostEnd(kMusicSource, generation, continuing);
}

void AudioSession::OnChannelFinished(int channel) {
  if (channel < 0 || channel >= kChannels) return;
  PostEnd(channel, g_channelGeneration[channel].load(), false);
}

}  // namespace tavlo::platform
