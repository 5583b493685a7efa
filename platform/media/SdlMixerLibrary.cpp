/*
 * Loads SDL2 and SDL2_mixer at run time and binds their functions into one table. A successful
 * load is kept in a static and handed out again, while a failed one is tried anew by the next
 * call.
 */
#include "platform/media/SdlMixerLibrary.h"

#include <optional>

#include "platform/DynamicLibrary.h"

namespace tavlo::platform {
namespace {

// The handles stay beside the table because its function pointers are valid only while the
// libraries are loaded.
struct LoadedLibraries {
  LibraryHandle sdl;
  LibraryHandle mixer;
  SdlMixerApi api;
};

std::optional<LoadedLibraries> Load(std::string& error) {
  LoadedLibraries loaded;
  // SDL2_mixer depends on the synthesizer, which brings libgomp.
  PreferPassiveOpenMpWaits();
  loaded.sdl = OpenLibrary(kSdlLibraryName, error);
  if (!loaded.sdl) return std::nullopt;
  loaded.mixer = OpenLibrary(kMixerLibraryName, error);
  if (!loaded.mixer) return std::nullopt;
  SymbolBinder sdl(loaded.sdl.get(), kSdlLibraryName, error);
// Expanded for each name in the list, which serves as both table field and symbol.
#define TAVLO_BIND_SDL(name) sdl.Bind(loaded.api.name, #name);
  TAVLO_SDL_FUNCTIONS(TAVLO_BIND_SDL)
#undef TAVLO_BIND_SDL
  if (!sdl.ok()) return std::nullopt;
  SymbolBinder mixer(loaded.mixer.get(), kMixerLibraryName, error);
#define TAVLO_BIND_MIXER(name) mixer.Bind(loaded.api.name, #name);
  TAVLO_MIXER_FUNCTIONS(TAVLO_BIND_MIXER)
#undef TAVLO_BIND_MIXER
  if (!mixer.ok()) return std::nullopt;
  return loaded;
}

}  // namespace

const SdlMixerApi* LoadSdlMixer(std::string& error) {
  static std::optional<LoadedLibraries> loaded;
  if (!loaded) loaded = Load(error);
  return loaded ? &loaded->api : nullptr;
}

}  // namespace tavlo::platform
