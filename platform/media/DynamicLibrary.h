// Shared libraries reached at run time: opening one and filling a table of
// its functions by name.
#pragma once
#include <memory>
#include <string>

namespace tavlo::platform {

struct LibraryCloser {
  void operator()(void* handle) const;
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// The library, or null with `error` naming the reason (ASCII). The code
// stays mapped after the handle closes: an audio thread may still be running
// while the process exits.
LibraryHandle OpenLibrary(const char* name, std::string& error);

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
    void* symbol = Find(name);
    if (!symbol) {
      error_ = std::string(name) + " is missing in " + libraryName_;
      ok_ = false;
      return;
    }
    slot = reinterpret_cast<Function>(symbol);
  }
  bool ok() const { return ok_; }

 private:
  void* Find(const char* name) const;

  void* library_;
  const char* libraryName_;
  std::string& error_;
  bool ok_ = true;
};

}  // namespace tavlo::platform
