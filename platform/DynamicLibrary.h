// Shared libraries reached at run time: opening one and finding its
// functions by name, one at a time or a table of them.
#pragma once
#include <memory>
#include <string>

namespace tavlo::platform {

struct LibraryCloser {
  void operator()(void* handle) const;
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// How long a library's code stays mapped.
enum class LibraryLifetime {
  Process,  // after the handle closes too: an audio thread may still be
            // running while the process exits
  Handle,   // until the handle closes
};

// The library (a file name searched the usual way, or a path), or null with
// `error` naming the reason (ASCII).
LibraryHandle OpenLibrary(const char* name, std::string& error,
                          LibraryLifetime lifetime = LibraryLifetime::Process);

// A function of an open library by name, or null.
void* FindSymbol(void* library, const char* name);

// OpenMP's worker threads, started by the sound-font loader of the MIDI
// synthesizer, sleep instead of spinning between jobs. Call before a library
// that depends on libgomp is loaded; a choice already in the environment is
// kept.
void PreferPassiveOpenMpWaits();

// Fills the slots of one library; the first missing function is kept.
class SymbolBinder {
 public:
  SymbolBinder(void* library, const char* libraryName, std::string& error)
      : library_(library), libraryName_(libraryName), error_(error) {}

  template <typename Function>
  void Bind(Function& slot, const char* name) {
    if (!ok_) return;
    void* symbol = FindSymbol(library_, name);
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

}  // namespace tavlo::platform
