// TTavloAccessControl, the player's single door to a title's files: opens a plain script or a
// packed title, checks its identity and version, fills the script document,
// keeps the title's settings file, resolves file names and loads pictures.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Bitmap.h"
#include "platform/MessageBox.h"

namespace tavlo::linkage {
class LinkageReader;
}

namespace tavlo::player {

class TSusiePlugIn;
class TTavloFileCtrl;

// Answer of ResolveFile for a file the title does not have.
inline constexpr std::string_view kNoEntry = "No Entry";

class TTavloAccessControl {
 public:
  TTavloAccessControl();
  ~TTavloAccessControl();
  TTavloAccessControl(const TTavloAccessControl&) = delete;
  TTavloAccessControl& operator=(const TTavloAccessControl&) = delete;

  // The document to fill; not owned.
  TTavloFileCtrl* Document = nullptr;

  // Opens the title (CP932 path). On failure the user has been told and,
  // where the text says so, the application asked to end.
  bool Open(std::string_view path);
  // Off: Open shows and asks nothing and ends nothing, for a look at a title
  // from another thread: a fault it would report makes it answer false, a
  // question it would ask is answered Ignore. The document's own reports
  // are its own switch. On by default.
  void SetReportErrors(bool on) { ReportErrors = on; }
  // The longest script Open reads, for such a look: a longer one makes it
  // answer false. At most, and by default, what a document holds.
  void SetScriptLimit(size_t bytes);
  // Closes the package and writes the settings file.
  void Close();

  bool LoadPicture(std::string_view name, platform::TBitmap& bitmap);
  // The loading of a BMP picture as LoadPicture does it, apart from this
  // object, for another thread while the title stays open: it shows and
  // reports nothing and answers false where LoadPicture would fail (which
  // then tells the user). Empty for a picture that is no BMP or not there.
  std::function<bool(platform::TBitmap&)> QuietBitmapLoader(std::string_view name) const;
  // A full path (CP932) or "No Entry".
  std::string ResolveFile(std::string_view name) const;

  // Player settings (section "System" of the title's settings file).
  bool UseMusic = true;
  bool UseSound = true;
  bool DisplayChange = false;
  // Volumes in percent (0..100), kept beside them under keys of our own.
  int MusicVolume = 100;
  int SoundVolume = 100;

  const std::string& GetTitlePath() const { return TitlePath; }
  const std::string& GetTitleDir() const { return TitleDir; }
  const std::string& GetDataDir() const { return DataDir; }
  const std::string& GetSaveFileName() const { return SaveFileName; }
  bool GetPlugInsLoaded() const { return PlugInsLoaded; }
  // Folder searched for "*.SPI" (default: the program's folder).
  void SetPlugInFolder(std::string folder);

 private:
  bool LoadScript(std::string_view path);
  platform::BoxAnswer Report(platform::BoxButtons buttons, std::string_view text) const;
  void EndApplication() const;
  bool CheckHeader();
  void ReadSettings(const std::string& settingsPath);
  void SetPlugInsActive(bool on);
  std::string SettingsPath() const;

  std::unique_ptr<linkage::LinkageReader> Reader;
  std::unique_ptr<TSusiePlugIn> PlugIns;
  std::string TitlePath;
  std::string TitleDir;
  std::string DataDir;
  std::string SaveFileName;
  std::string PlugInFolder;
  bool PlugInsLoaded = false;
  bool ReportErrors = true;
  size_t ScriptLimit;
};

}  // namespace tavlo::player
