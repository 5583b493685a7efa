#include "SdlMixerLibrary.h"

#include <dlfcn.h>

#include <memory>
#include <optional>

namespace tavlo::platform {
namespace {

struct LibraryCloser {
  void operator()(void* handle) const { ::dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// RTLD_NODELETE keeps the code mapped after the handle closes: an audio
// thread may still be running while the process exits.
LibraryHandle OpenLibrary(const char* name, std::string& error) {
  ::dlerror();
  LibraryHandle handle(::dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
  if (!handle) {
    const char* reason = ::dlerror();
    error = reason ? reason : std::string(name) + ": cannot be loaded";
  }
  return handle;
}

// Fills the slots of one library; the first missing function is kept.
class SymbolBinder {
 public:
  SymbolBinder(void* library, const char* libraryName, std::string& error)
      : library_(library), libraryName_(libraryName), error_(error) {}

  template <typename Function>
  void Bind(Function& slot, const char* name) {
    if (!ok_) return;
    void* symbol = ::dlsym(library_, name);
    if (!symbol) {
      error_ = std::string(name) + " is missing in " + libraryName_;
      ok_ = false;
      return;
    }
    slot = reinterpret_cast<Function>(symbol);
  }
  bool ok() const { return ok_; }

 private:
  void* library_;
  const char* libraryName_;
  std::string& error_;
  bool ok_ = true;
};

struct LoadedLibraries {
  LibraryHandle sdl;
  LibraryHandle mixer;
  SdlMixerApi api;
};

std::optional<LoadedLibraries> Load(std::string& error) {
  LoadedLibraries loaded;
  loaded.sdl = OpenLibrary(kSdlLibraryName, error);
  if (!loaded.sdl) return std::nullopt;
  loaded.mixer = OpenLibrary(kMixerLibraryName, error);
  if (!loaded.mixer) return std::nullopt;
  SymbolBinder sdl(loaded.sdl.get(), kSdlLibraryName, error);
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
