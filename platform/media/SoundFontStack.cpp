/*
 * Feeds FluidSynth with cut fonts that exist only as an invented name and a replaced preset chunk
 * in memory. Cover works out which programs are still missing, cuts the preset data down to them,
 * registers the cut and asks the synthesizer to load it by name. FluidSynth comes back through the
 * callbacks: OpenCallback looks the name up in the process-wide CutRegistry, and the others work
 * on the OpenFont handle it made. When reading, cutting or loading a cut fails, LoadWhole loads
 * the file under its real path instead.
 */
#include "platform/media/SoundFontStack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/FileSystem.h"
#include "platform/media/SoundFontSubset.h"

namespace tavlo::platform {
namespace {

// Reads all of [offset, offset + size) of an open file.
bool ReadFully(int fd, uint64_t offset, size_t size, char* out) {
  // pread may deliver fewer bytes than asked, so the loop continues where it stopped. A result of
  // 0 means the end of the file and counts as failure, since callers rely on the whole range being
  // filled.
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    offset += uint64_t(n);
    out += n;
    size -= size_t(n);
  }
  return true;
}

// A font file opened for reading, its size and a reader of its bytes.
class File {
 public:
  explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

  bool ok() const { return fd_.Valid(); }
  // A failed fstat gives size 0, which FindPresetData rejects as too short for a header.
  uint64_t Size() const {
    struct stat info;
    return ::fstat(fd_.Get(), &info) == 0 ? uint64_t(info.st_size) : 0;
  }
  // The reader holds the descriptor number, not the File, so it must not be used after the File is
  // gone.
  ReadAt Reader() const {
    return [fd = fd_.Get()](uint64_t offset, size_t size, char* out) {
      return ReadFully(fd, offset, size, out);
    };
  }

 private:
  TFileDescriptor fd_;
};

// The cut fonts handed to the synthesizer, under names of their own: a
// documented process-wide object, as the synthesizer reopens a font by its
// name from the audio thread whenever a preset's samples are loaded. Cuts
// are never removed.
struct CutEntry {
  std::string name;
  std::string path;
  CutSoundFont cut;
};

class CutRegistry {
 public:
  static CutRegistry& Instance() {
    static CutRegistry* registry = new CutRegistry;  // outlives the audio thread
    return *registry;
  }

  const CutEntry& Add(const std::string& path, CutSoundFont cut) {
    std::lock_guard lock(mutex_);
    // Entries are not removed, so the count taken under the lock gives each cut a name of its own.
    const std::string name = "tavlo-cut-sound-font-" + std::to_string(entries_.size()) + ".sf2";
    return entries_.push_back(CutEntry{name, path, std::move(cut)}), entries_.back();
  }

  // The pointer is used after the lock is released. That works because push_back on a deque leaves
  // existing elements in place and entries are not changed once added.
  const CutEntry* Find(const char* name) {
    std::lock_guard lock(mutex_);
    for (const CutEntry& entry : entries_)
      if (entry.name == name) return &entry;
    return nullptr;
  }

 private:
  std::mutex mutex_;
  std::deque<CutEntry> entries_;  // stable addresses
};

// A font opened by the synthesizer: a cut one, or any other file as it is.
struct OpenFont {
  explicit OpenFont(const std::string& path) : file(path) {}
  File file;
  const CutSoundFont* cut = nullptr;
  uint64_t size = 0;
  uint64_t pos = 0;
};

void* OpenCallback(const char* name) {
  const CutEntry* entry = CutRegistry::Instance().Find(name);
  auto font = std::make_unique<OpenFont>(entry ? entry->path : std::string(name));
  if (!font->file.ok()) return nullptr;
  font->cut = entry ? &entry->cut : nullptr;
  // A cut reports the size of the spliced result, although the open file is still the original
  // that its sample bytes come from.
  font->size = entry ? entry->cut.Size() : font->file.Size();
  return font.release();
}

int ReadCallback(void* buffer, fluid_long_long_t count, void* handle) {
  auto* font = static_cast<OpenFont*>(handle);
  // pos stays within size, so the subtraction cannot wrap. A read reaching past the end is refused
  // as a whole and leaves pos where it was.
  if (count < 0 || uint64_t(count) > font->size - font->pos) return FLUID_FAILED;
  const size_t n = size_t(count);
  char* out = static_cast<char*>(buffer);
  const bool read = font->cut ? font->cut->Read(font->pos, n, out, font->file.Reader())
                              : font->file.Reader()(font->pos, n, out);
  if (!read) return FLUID_FAILED;
  font->pos += n;
  return FLUID_OK;
}

int SeekCallback(void* handle, fluid_long_long_t offset, int origin) {
  auto* font = static_cast<OpenFont*>(handle);
  fluid_long_long_t base;
  switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = fluid_long_long_t(font->pos); break;
    case SEEK_END: base = fluid_long_long_t(font->size); break;
    default: return FLUID_FAILED;
  }
  // The target must lie in 0 to size, the end included. With size 100 and pos 40, SEEK_CUR accepts
  // offsets from -40 to 60.
  if (offset < -base || offset > fluid_long_long_t(font->size) - base) return FLUID_FAILED;
  font->pos = uint64_t(base + offset);
  return FLUID_OK;
}

fluid_long_long_t TellCallback(void* handle) {
  return fluid_long_long_t(static_cast<OpenFont*>(handle)->pos);
}

int CloseCallback(void* handle) {
  delete static_cast<OpenFont*>(handle);
  return FLUID_OK;
}

// The preset data of the font at `path` and where it lies.
struct PresetData {
  PresetDataPlace place;
  std::string chunk;
};
std::optional<PresetData> ReadPresetData(const std::string& path) {
  const File file(path);
  if (!file.ok()) return std::nullopt;
  const auto place = FindPresetData(file.Reader(), file.Size());
  if (!place) return std::nullopt;
  PresetData data{*place, std::string(size_t(place->end - place->begin), '\0')};
  if (!file.Reader()(place->begin, data.chunk.size(), data.chunk.data())) return std::nullopt;
  return data;
}

}  // namespace

PresetPrograms PresetsOfSong(std::string_view smf) {
  const SongPrograms use = ProgramsOfSong(smf);
  // Bit 0 stands for program 0: a song using only program 5 gives programs 0 and 5, and the same
  // two as percussion when it uses drums.
  const MidiPrograms programs = use.programs | MidiPrograms(1);
  return {programs, use.drums ? programs : MidiPrograms()};
}

SoundFontStack::SoundFontStack(const FluidSynthApi& api, fluid_settings_t* settings,
                               fluid_synth_t* synth, std::string path)
    : api_(api), synth_(synth), path_(std::move(path)) {
  fluid_sfloader_t* loader = api_.new_fluid_defsfloader(settings);
  if (!loader) return;
  if (api_.fluid_sfloader_set_callbacks(loader, &OpenCallback, &ReadCallback, &SeekCallback,
                                        &TellCallback, &CloseCallback) != FLUID_OK) {
    // The synthesizer takes over the loader only when it is added, so until then it has to be
    // freed here.
    api_.delete_fluid_sfloader(loader);
    return;
  }
  api_.fluid_synth_add_sfloader(synth_, loader);  // tried before the synthesizer's own
}

bool SoundFontStack::Cover(const PresetPrograms& programs) {
  if (whole_) return true;
  PresetPrograms missing = programs & ~covered_;
  if (missing.None() && loaded_ > 0) return true;
  const auto data = ReadPresetData(path_);
  if (!data) return LoadWhole();
  // Programs without presets need none; the first font is loaded even then.
  missing = missing & ProgramsWithPresets(data->chunk);
  if (missing.None()) {
    if (loaded_ > 0) {
      // What is left has no presets in this font. Recording it as covered spares later calls from
      // reading the file again.
      covered_ = covered_ | programs;
      return true;
    }
    // If the font has no melodic program 0 either, CutPresetData returns nothing and the whole
    // font is loaded.
    missing.melodic.set(0);
  }
  auto cut = CutPresetData(data->chunk, missing);
  if (!cut) return LoadWhole();
  // The cut must be registered before the load, because the synthesizer opens it by name during
  // that call.
  const CutEntry& entry = CutRegistry::Instance().Add(path_, CutSoundFont(data->place, std::move(*cut)));
  if (api_.fluid_synth_sfload(synth_, entry.name.c_str(), 0) == FLUID_FAILED) return LoadWhole();
  ++loaded_;
  // missing is added as well, since program 0 may have been put in above without being asked for.
  covered_ = covered_ | programs | missing;
  return true;
}

bool SoundFontStack::LoadWhole() {
  if (api_.fluid_synth_sfload(synth_, path_.c_str(), 0) == FLUID_FAILED) return false;
  ++loaded_;
  whole_ = true;
  return true;
}

}  // namespace tavlo::platform
