#include "AudioSession.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "EventPump.h"
#include "SdlMixerLibrary.h"

namespace tavlo::platform {
namespace {

constexpr int kChannels = 8;
constexpr int kMusicSource = -1;
constexpr int kFrequency = 44100;
constexpr int kChunkFrames = 1024;

// Written on the UI thread only after the source has been halted, read by
// the mixer's callbacks on the audio thread.
std::atomic<unsigned> g_musicGeneration{0};
std::array<std::atomic<unsigned>, kChannels> g_channelGeneration{};

std::weak_ptr<AudioSession>& Current() {
  static std::weak_ptr<AudioSession> current;
  return current;
}

std::string& SoundFontChoice() {
  static std::string chosen;
  return chosen;
}

bool IsFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The sound font for MIDI: the small General MIDI font of the distribution
// first, then the system's default, then any other installed one.
std::string FindSoundFont() {
  static const char* const kPreferred[] = {
      "/usr/share/sounds/sf2/TimGM6mb.sf2",
      "/usr/share/sounds/sf2/default-GM.sf2",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2",
      "/usr/share/soundfonts/default.sf2",
      "/usr/share/soundfonts/FluidR3_GM.sf2",
  };
  for (const char* path : kPreferred)
    if (IsFile(path)) return path;
  static const char* const kFolders[] = {
      "/usr/share/sounds/sf2", "/usr/share/soundfonts", "/usr/local/share/soundfonts",
      "/usr/local/share/sounds/sf2"};
  for (const char* folder : kFolders) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      const auto ext = entry.path().extension().string();
      if ((ext == ".sf2" || ext == ".SF2") && IsFile(entry.path())) return entry.path().string();
    }
  }
  return {};
}

bool EnvironmentNamesSoundFonts() {
  for (const char* name : {"SDL_SOUNDFONTS", "SDL_FORCE_SOUNDFONTS"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

void ConfigureSoundFonts(const SdlMixerApi& api) {
  if (EnvironmentNamesSoundFonts()) return;
  SoundFontChoice() = FindSoundFont();
  if (!SoundFontChoice().empty()) api.Mix_SetSoundFonts(SoundFontChoice().c_str());
}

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
struct MixerLibrary {
  explicit MixerLibrary(const SdlMixerApi& mixer) : api(mixer) { api.Mix_Init(MIX_INIT_MID); }
  ~MixerLibrary() { api.Mix_Quit(); }
  MixerLibrary(const MixerLibrary&) = delete;
  MixerLibrary& operator=(const MixerLibrary&) = delete;
  const SdlMixerApi& api;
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

struct AudioSession::Device {
  explicit Device(const SdlMixerApi& loaded) : api(loaded), sdl(api) {}
  // A copy: the session needs nothing of the loader once it runs.
  const SdlMixerApi api;
  SdlAudio sdl;
  std::optional<MixerLibrary> library;
  std::optional<MixerDevice> mixer;
};

AudioSession::AudioSession(std::unique_ptr<Device> device)
    : device_(std::move(device)), channels_(kChannels), reserved_(kChannels, false) {
  const SdlMixerApi& api = device_->api;
  api.Mix_AllocateChannels(kChannels);
  api.Mix_HookMusicFinished(&AudioSession::OnMusicFinished);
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
    error = api->SDL_GetError();
    return nullptr;
  }
  ConfigureSoundFonts(*api);
  device->library.emplace(device->api);
  if (!device->mixer.emplace(device->api).ok) {
    error = api->SDL_GetError();
    return nullptr;
  }
  std::shared_ptr<AudioSession> session(new AudioSession(std::move(device)));
  Current() = session;
  return session;
}

AudioSession::~AudioSession() {
  const SdlMixerApi& api = device_->api;
  api.Mix_HookMusicFinished(nullptr);
  api.Mix_ChannelFinished(nullptr);
  api.Mix_HaltMusic();
  api.Mix_HaltChannel(-1);
}

std::string AudioSession::ChosenSoundFont() { return SoundFontChoice(); }

const SdlMixerApi& AudioSession::Mixer() const { return device_->api; }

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
  HaltChannel(channel);
  reserved_[channel] = false;
}

bool AudioSession::PlayMusic(Mix_Music* music, AudioListener* listener) {
  AudioListener* previous = music_.listener;
  music_.listener = nullptr;
  device_->api.Mix_HaltMusic();
  music_.generation = ++g_musicGeneration;
  const bool started = device_->api.Mix_PlayMusic(music, 0) == 0;
  if (started) music_.listener = listener;
  if (previous && previous != listener) previous->PlaybackTakenOver();
  return started;
}

void AudioSession::HaltMusic(AudioListener* listener) {
  if (music_.listener != listener) return;
  music_.listener = nullptr;
  device_->api.Mix_HaltMusic();
}

bool AudioSession::PlayChannel(int channel, Mix_Chunk* chunk, AudioListener* listener) {
  if (channel < 0 || channel >= kChannels) return false;
  HaltChannel(channel);
  channels_[channel].generation = ++g_channelGeneration[channel];
  const bool started = device_->api.Mix_PlayChannel(channel, chunk, 0) == channel;
  if (started) channels_[channel].listener = listener;
  return started;
}

void AudioSession::HaltChannel(int channel) {
  if (channel < 0 || channel >= kChannels) return;
  channels_[channel].listener = nullptr;
  device_->api.Mix_HaltChannel(channel);
}

void AudioSession::Ended(int source, unsigned generation) {
  Owner& owner = source == kMusicSource ? music_ : channels_[source];
  if (!owner.listener || owner.generation != generation) return;
  AudioListener* listener = owner.listener;
  owner.listener = nullptr;
  listener->PlaybackEnded();
}

// Audio thread (or inside a halt): only reads the generation and posts.
void AudioSession::PostEnd(int source, unsigned generation) {
  try {
    PostToMainThread([source, generation] {
      if (auto session = Current().lock()) session->Ended(source, generation);
    });
  } catch (...) {
    // Out of memory on the audio thread: the end goes unreported.
  }
}

void AudioSession::OnMusicFinished() { PostEnd(kMusicSource, g_musicGeneration.load()); }

void AudioSession::OnChannelFinished(int channel) {
  if (channel < 0 || channel >= kChannels) return;
  PostEnd(channel, g_channelGeneration[channel].load());
}

}  // namespace tavlo::platform
