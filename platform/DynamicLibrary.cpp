/*
 * Opens shared libraries with dlopen behind an owning handle, looks up their functions, and sets
 * an environment default for OpenMP.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include <cstdlib>

namespace tavlo::platform {

void LibraryCloser::operator()(void* handle) const { ::dlclose(handle); }

LibraryHandle OpenLibrary(const char* name, std::string& error, LibraryLifetime lifetime) {
  const int keep = lifetime == LibraryLifetime::Process ? RTLD_NODELETE : 0;
  ::dlerror();
  LibraryHandle handle(::dlopen(name, RTLD_NOW | RTLD_LOCAL | keep));
  if (!handle) {
    // Reading dlerror also clears it, so the text is fetched once and kept before it is tested.
    const char* reason = ::dlerror();
    error = reason ? reason : std::string(name) + ": cannot be loaded";
  }
  return handle;
}

void* FindSymbol(void* library, const char* name) { return library ? ::dlsym(library, name) : nullptr; }

void PreferPassiveOpenMpWaits() { ::setenv("OMP_WAIT_POLICY", "passive", 0); }

}  // namespace tavlo::platform
