/*
 * Loads the synthesizer library and fills a table with its functions, one Bind for each name in
 * TAVLO_FLUID_FUNCTIONS. Handle and table live together in one static optional.
 */
#include "platform/media/FluidSynthLibrary.h"

#include <optional>

#include "platform/DynamicLibrary.h"

namespace tavlo::platform {
namespace {

struct LoadedLibrary {
  LibraryHandle handle;
  FluidSynthApi api;
};

std::optional<LoadedLibrary> Load(std::string& error) {
  LoadedLibrary loaded;
  PreferPassiveOpenMpWaits();
  loaded.handle = OpenLibrary(kFluidSynthLibraryName, error);
  if (!loaded.handle) return std::nullopt;
  SymbolBinder binder(loaded.handle.get(), kFluidSynthLibraryName, error);
#define TAVLO_BIND_FLUID(name) binder.Bind(loaded.api.name, #name);
  TAVLO_FLUID_FUNCTIONS(TAVLO_BIND_FLUID)
#undef TAVLO_BIND_FLUID
  if (!binder.ok()) return std::nullopt;
  return loaded;
}

}  // namespace

const FluidSynthApi* LoadFluidSynth(std::string& error) {
  static std::optional<LoadedLibrary> loaded;
  // Assigned only while empty, so later calls leave tables already handed out undisturbed.
  if (!loaded) loaded = Load(error);
  return loaded ? &loaded->api : nullptr;
}

}  // namespace tavlo::platform
