// TSusiePlugIn, the host for image import plug-ins (see TavloImagePlugin.h): finds them, keeps
// the usable ones and lets them decode pictures into platform bitmaps.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/DynamicLibrary.h"
#include "player/images/TavloImagePlugin.h"

namespace tavlo::player {

// One loaded plug-in.
struct TPlug {
  platform::LibraryHandle Module;  // unmapped when the plug-in goes
  std::string FileName;    // CP932 path of the library
  std::string ApiVersion;  // information 0: "00IN"
  std::string PlugInName;  // information 1
  std::string FileMask;    // information 2, upper case
  std::string FormatName;  // information 3
  TavloGetPluginInfoProc GetPluginInfo = nullptr;
  TavloGetPictureInfoProc GetPictureInfo = nullptr;
  TavloIsSupportedProc IsSupported = nullptr;
  TavloGetPictureProc GetPicture = nullptr;
  TavloGetPictureProc GetPreview = nullptr;  // looked up, never called
};

class TSusiePlugIn {
 public:
  using WorkingEvent = std::function<void(TSusiePlugIn& sender, int nNum, int nDenom)>;

  TSusiePlugIn();
  ~TSusiePlugIn();
  TSusiePlugIn(const TSusiePlugIn&) = delete;
  TSusiePlugIn& operator=(const TSusiePlugIn&) = delete;

  // Loads the libraries matching mask (CP932 folder and a file pattern with
  // * and ?, letter case ignored), in the order of their names. Answers the
  // number accepted by this call; others are skipped without a message.
  int LoadPlugIns(std::string_view mask);
  void UnloadPlugIns();

  // The mask of the ".SPI" files in the program's folder.
  static std::string ProgramFolderMask();
  // The same in the installed plug-in folder, lib/tavlo/plugins beside the
  // program's bin folder; asked after the program's own folder.
  static std::string InstalledFolderMask();

  const TPlug* GetPlugIn(int index, const TPlug* defaultPlug) const;
  int PlugInCount() const { return static_cast<int>(PlugInList.size()); }

  // Decode with the first plug-in (in loading order) that takes the data and
  // succeeds. False when none does, or when data or bitmap is missing.
  bool LoadPictureFromFile(std::string_view fileName, platform::TBitmap& bitmap);
  bool LoadPictureFromMemory(const void* data, size_t size, platform::TBitmap* bitmap);
  // The first size bytes of a memory stream's contents.
  bool LoadPictureFromStream(const std::string& stream, size_t size, platform::TBitmap& bitmap);

  std::vector<TPlug> PlugInList;
  bool AutoSusie = false;
  std::string Filter;
  WorkingEvent OnWorking;

 private:
  static int ProgressRoutine(int nNum, int nDenom, intptr_t lData);
  bool Decode(const TPlug& plug, const void* data, size_t size, platform::TBitmap& bitmap);
};

}  // namespace tavlo::player
