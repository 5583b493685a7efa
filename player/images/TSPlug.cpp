/*
 * Hosts image plug-ins in shared libraries and turns pictures in memory into platform bitmaps
 * through them. LoadPlugIns has to run before any picture can be decoded: it searches a folder,
 * opens each match, resolves its entry points and appends the usable ones to PlugInList. The file
 * and stream loaders both end in LoadPictureFromMemory, which walks that list in order and hands
 * the data to Decode. List order therefore decides which plug-in gets the first try.
 */
#include "player/images/TSPlug.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "platform/Cp932.h"
#include "platform/FileSystem.h"

namespace tavlo::player {
namespace {

// Entries have the form caption|mask| and each ends in a bar, so LoadPlugIns can append further
// ones directly.
constexpr const char* kInitialFilter = "AllType   [*.*]|*.*|";
constexpr const char* kImportFilter = "00IN";
// Where the installed plug-ins lie, relative to the installed programs.
constexpr const char* kInstalledPlugInFolder = "../lib/tavlo/plugins";

// Wildcard match with * and ?, ASCII letter case ignored.
bool MatchesMask(std::string_view anyCaseName, std::string_view anyCasePattern) {
  const std::string name = platform::AsciiUpperCase(anyCaseName);
  const std::string pattern = platform::AsciiUpperCase(anyCasePattern);
  // On a mismatch the search returns to the last star and lets it swallow one more character. With
  // A.B.SPI against *.SPI, the first dot matches but B fails against S, so the star grows from A
  // to A.B and the rest then fits.
  size_t n = 0, p = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up here, so pattern characters still left mean no match: AB does not fit ABC.
  return p == pattern.size();
}

// Names (CP932) of the regular files in a folder that match the pattern,
// sorted byte-wise.
std::vector<std::string> MatchingFiles(std::string_view folder, std::string_view pattern) {
  std::vector<std::string> names;
  const std::string native = folder.empty() ? std::string(".") : platform::ToNativePath(folder);
  // A folder that cannot be opened gives an empty list, and an error while advancing ends the walk
  // with the names found so far. The separate typeError lets a single unreadable entry be skipped
  // without ending the loop.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(native, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    std::string name = platform::FromNativePath(it->path().filename().string());
    if (MatchesMask(name, pattern)) names.push_back(std::move(name));
  }
  // Directory order is unspecified; sorting makes the loading order, and so the decoding priority,
  // repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// The plug-in is told of 255 bytes while the array has 256, all zero at first. The text thus ends
// even when the plug-in fills its whole share, and is empty when it writes nothing.
std::string PluginInfo(const TPlug& plug, int number) {
  std::array<char, 256> buffer{};
  plug.GetPluginInfo(number, buffer.data(), static_cast<int>(buffer.size() - 1));
  buffer.back() = '\0';
  return std::string(buffer.data());
}

template <typename Proc>
Proc Lookup(const platform::LibraryHandle& library, const char* name) {
  return reinterpret_cast<Proc>(platform::FindSymbol(library.get(), name));
}

// A block returned by a plug-in, released with free().
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using PluginBlock = std::unique_ptr<void, FreeDeleter>;

}  // namespace

TSusiePlugIn::TSusiePlugIn() : Filter(kInitialFilter) {}

TSusiePlugIn::~TSusiePlugIn() { UnloadPlugIns(); }

std::string TSusiePlugIn::ProgramFolderMask() {
  return platform::FromNativePath(platform::ProgramDirectory()) + "/*.SPI";
}

std::string TSusiePlugIn::InstalledFolderMask() {
  // Normalizing works on the text alone: /opt/x/bin becomes /opt/x/lib/tavlo/plugins.
  const std::filesystem::path folder =
      (std::filesystem::path(platform::ProgramDirectory()) / kInstalledPlugInFolder).lexically_normal();
  return platform::FromNativePath(folder.string()) + "/*.SPI";
}

int TSusiePlugIn::LoadPlugIns(std::string_view mask) {
  const size_t cut = platform::NameStart(mask);
  const std::string_view folder = mask.substr(0, cut);
  const std::string_view pattern = mask.substr(cut);
  int accepted = 0;
  for (const std::string& name : MatchingFiles(folder, pattern)) {
    TPlug plug;
    // The name is appended with no separator between, so the cut above must leave the separator in
    // folder.
    plug.FileName = std::string(folder) + name;
    const bool known = std::any_of(PlugInList.begin(), PlugInList.end(),
                                   [&](const TPlug& p) { return p.FileName == plug.FileName; });
    if (known) continue;
    std::string error;  // a library that does not load is skipped without a message
    plug.Module = platform::OpenLibrary(platform::ToNativePath(plug.FileName).c_str(), error,
                                        platform::LibraryLifetime::Handle);
    // From here on, each continue destroys plug and with it the library handle, so a rejected
    // library does not stay open.
    if (!plug.Module) continue;
    plug.GetPluginInfo = Lookup<TavloGetPluginInfoProc>(plug.Module, "GetPluginInfo");
    if (plug.GetPluginInfo == nullptr) continue;
    plug.ApiVersion = PluginInfo(plug, 0);
    plug.PlugInName = PluginInfo(plug, 1);
    plug.FormatName = PluginInfo(plug, 3);
    plug.FileMask = platform::AsciiUpperCase(PluginInfo(plug, 2));
    plug.GetPictureInfo = Lookup<TavloGetPictureInfoProc>(plug.Module, "GetPictureInfo");
    plug.IsSupported = Lookup<TavloIsSupportedProc>(plug.Module, "IsSupported");
    plug.GetPicture = Lookup<TavloGetPictureProc>(plug.Module, "GetPicture");
    plug.GetPreview = Lookup<TavloGetPictureProc>(plug.Module, "GetPreview");
    // Without the two entry points of decoding it could never be asked.
    if (plug.ApiVersion != kImportFilter || plug.IsSupported == nullptr || plug.GetPicture == nullptr)
      continue;
    // A format MAG with the mask *.MAG adds "MAG   [*.MAG]|*.MAG|".
    Filter += plug.FormatName + "   [" + plug.FileMask + "]|" + plug.FileMask + "|";
    PlugInList.push_back(std::move(plug));
    ++accepted;
  }
  return accepted;
}

// The entry points lie inside the libraries, so no copied function pointer may be called after
// this.
void TSusiePlugIn::UnloadPlugIns() { PlugInList.clear(); }

// The pointer leads into PlugInList and is only good until the next load or unload changes the
// list.
const TPlug* TSusiePlugIn::GetPlugIn(int index, const TPlug* defaultPlug) const {
  if (index < 0 || index >= PlugInCount()) return defaultPlug;
  return &PlugInList[static_cast<size_t>(index)];
}

bool TSusiePlugIn::LoadPictureFromFile(std::string_view fileName, platform::TBitmap& bitmap) {
  const std::optional<std::string> bytes = platform::ReadWholeFile(fileName);
  return bytes && LoadPictureFromMemory(bytes->data(), bytes->size(), &bitmap);
}

bool TSusiePlugIn::LoadPictureFromStream(const std::string& stream, size_t size,
                                         platform::TBitmap& bitmap) {
  return LoadPictureFromMemory(stream.data(), std::min(size, stream.size()), &bitmap);
}

bool TSusiePlugIn::LoadPictureFromMemory(const void* data, size_t size, platform::TBitmap* bitmap) {
  // The plug-in interface takes the length as a long, so a larger size could not be passed on.
  if (data == nullptr || bitmap == nullptr || size > static_cast<size_t>(LONG_MAX)) return false;
  // Plug-ins may read all 2048 bytes of the head; a picture of 100 bytes is followed by 1948
  // zeros.
  std::array<char, SPI_HEAD_SIZE> head{};
  std::memcpy(head.data(), data, std::min(size, head.size()));
  for (const TPlug& plug : PlugInList) {
    // A plug-in that accepts the head but then fails to decode does not end the search; the next
    // one is asked.
    if (plug.IsSupported(nullptr, head.data()) != 0 && Decode(plug, data, size, *bitmap))
      return true;
  }
  return false;
}

bool TSusiePlugIn::Decode(const TPlug& plug, const void* data, size_t size,
                          platform::TBitmap& bitmap) {
  TavloMemory info{nullptr, 0};
  TavloMemory bits{nullptr, 0};
  const int result = plug.GetPicture(static_cast<const char*>(data), static_cast<long>(size),
                                     SPI_INPUT_MEMORY, &info, &bits, &ProgressRoutine,
                                     reinterpret_cast<intptr_t>(this));
  // Blocks are taken over only on success, since by the interface's contract a failing plug-in has
  // already freed its own.
  if (result != SPI_SUCCESS) return false;
  // The owners free both blocks on every way out, also when LoadDib fails or throws.
  const PluginBlock infoBlock(info.data);
  const PluginBlock bitsBlock(bits.data);
  return platform::LoadDib(info.data, info.size, bits.data, bits.size, bitmap);
}

// Static because a C callback carries no object; Decode passes its this pointer as lData. The
// answer is always 0, so the host never asks a plug-in to stop.
int TSusiePlugIn::ProgressRoutine(int nNum, int nDenom, intptr_t lData) {
  auto* self = reinterpret_cast<TSusiePlugIn*>(lData);
  if (self != nullptr && self->OnWorking) {
    try {
      self->OnWorking(*self, nNum, nDenom);
    } catch (...) {
      // A plug-in's call must not unwind through C code.
    }
  }
  return 0;
}

}  // namespace tavlo::player
