// SDL2 and SDL2_mixer reached at run time: a program that never sounds
// anything does not load them. SDL2_mixer mixes the wave channels; MIDI is
// rendered by the synthesizer into its music hook. The first successful LoadSdlMixer loads both
// libraries and they stay for the rest of the process. The SDL headers are
// used for types and constants only; every call goes through the table.
#pragma once
#include <SDL.h>
#include <SDL_mixer.h>

#include <string>

namespace tavlo::platform {

#define TAVLO_SDL_FUNCTIONS(X) \
  X(SDL_InitSubSystem)         \
  X(SDL_QuitSubSystem)         \
  X(SDL_GetError)              \
  X(SDL_SetHint)               \
  X(SDL_RWFromConstMem)

#define TAVLO_MIXER_FUNCTIONS(X) \
  X(Mix_OpenAudio)               \
  X(Mix_CloseAudio)              \
  X(Mix_QuerySpec)               \
  X(Mix_AllocateChannels)        \
  X(Mix_HookMusic)               \
  X(Mix_ChannelFinished)         \
  X(Mix_HaltChannel)             \
  X(Mix_PlayChannel)             \
  X(Mix_Volume)                  \
  X(Mix_LoadWAV_RW)              \
  X(Mix_FreeChunk)

// The functions the media players call, each named as in the SDL headers.
struct SdlMixerApi {
#define TAVLO_SDL_SLOT(name) decltype(&::name) name = nullptr;
  TAVLO_SDL_FUNCTIONS(TAVLO_SDL_SLOT)
  TAVLO_MIXER_FUNCTIONS(TAVLO_SDL_SLOT)
#undef TAVLO_SDL_SLOT
};

inline constexpr const char kSdlLibraryName[] = "libSDL2-2.0.so.0";
inline constexpr const char kMixerLibraryName[] = "libSDL2_mixer-2.0.so.0";

// The table of the loaded libraries, or null with `error` naming the library
// that cannot be loaded or the function it lacks (ASCII). A failed load is
// tried again by the next call. UI thread only.
const SdlMixerApi* LoadSdlMixer(std::string& error);

}  // namespace tavlo::platform
