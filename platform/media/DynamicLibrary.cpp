/*
 * Wraps dlopen, dlsym and dlclose for libraries loaded at run time, and turns a failed load into
 * an error text.
 */
#include "platform/media/DynamicLibrary.h"

#include <dlfcn.h>

#include <cstdlib>

namespace tavlo::platform {

void LibraryCloser::operator()(void* handle) const { ::dlclose(handle); }

LibraryHandle OpenLibrary(const char* name, std::string& error) {
  ::dlerror();
  // RTLD_NOW makes unresolved functions fail here rather than at their first call.
  LibraryHandle handle(::dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
  if (!handle) {
    const char* reason = ::dlerror();
    error = reason ? reason : std::string(name) + ": cannot be loaded";
  }
  return handle;
}

void PreferPassiveOpenMpWaits() { ::setenv("OMP_WAIT_POLICY", "passive", 0); }

void* SymbolBinder::Find(const char* name) const { return ::dlsym(library_, name); }

}  // namespace tavlo::platform
