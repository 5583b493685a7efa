/*
 * Opens a title, either a plain script or an archive holding one, and then serves its pictures and
 * file paths. Open fills the caller's Document, checks its header, reads the settings and derives
 * folders and the save name; ResolveFile, LoadPicture and QuietBitmapLoader build on that, so Open
 * comes first. A packed title keeps Reader open until Close and takes pictures from it, while a
 * plain one looks names up on disk. Close releases reader and plug-ins and writes the settings
 * back. ReportErrors decides whether Report and EndApplication act or stay quiet.
 */
#include "player/resources/ca_ctrl.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/Cp932.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/IntConv.h"
#include "linkage/Linkage.h"
#include "player/images/M2bc_bcb.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "player/images/TSPlug.h"
#include "player/script/Tvs_ctrl.h"

namespace tavlo::player {
namespace {

constexpr int32_t kHighestCommandVersion = 16;

// Keeps a script member's bytes up to one byte past `limit`, then stops the
// expansion: past what a document may hold, the document refuses what it
// got with its own box, and memory stays bounded by the limit.
class ScriptSink final : public linkage::LinkageSink {
 public:
  ScriptSink(std::string& bytes, size_t limit) : bytes_(bytes), limit_(limit) {}
  bool Append(std::string_view bytes) override {
    // Room runs to limit plus one, so the caller can tell too long from just full by size alone.
    // With limit 10 and 8 bytes held, a 5-byte chunk gets room 3: 3 bytes are kept, the size
    // becomes 11 and the overflow is noted. A chunk that exactly fills the room is not an overflow
    // yet; the next non-empty one is.
    const size_t room = limit_ + 1 - bytes_.size();
    bytes_.append(bytes.substr(0, room));
    overflowed_ = bytes.size() > room;
    return !overflowed_;
  }
  bool Overflowed() const { return overflowed_; }

 private:
  std::string& bytes_;
  const size_t limit_;
  bool overflowed_ = false;
};

// Byte position after the last folder separator or drive colon.
size_t FileNameStart(std::string_view path) { return platform::NameStart(path, "\\/:"); }

// The extension with its dot ("" when there is none), double-byte aware.
size_t ExtensionStart(std::string_view path) {
  const size_t nameStart = FileNameStart(path);
  size_t dot = std::string_view::npos;
  // Steps by whole characters and keeps the last dot, so "a.b.tvs" yields ".tvs". Starting at the
  // file name keeps a dot in a folder name out of it.
  for (size_t i = nameStart; i < path.size(); i += platform::CharLength(path, i))
    if (path[i] == '.') dot = i;
  return dot == std::string_view::npos ? path.size() : dot;
}

// Without an extension the new one is appended: "game.tvs" and "game" both become "game.sav" for
// ".sav".
std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  return std::string(path.substr(0, ExtensionStart(path))) + std::string(ext);
}

bool ExtensionIs(std::string_view name, std::string_view ext) {
  return platform::SameIgnoringAsciiCase(name.substr(ExtensionStart(name)), ext);
}

// Compares raw bytes at the start of the file. A file that is missing, cannot be opened or is
// shorter than text counts as not matching.
bool StartsWith(std::string_view path, std::string_view text) {
  const auto native = platform::ResolveCaseInsensitive(path);
  if (!native) return false;
  std::FILE* f = std::fopen(native->c_str(), "rb");
  if (!f) return false;
  std::string head(text.size(), '\0');
  const size_t n = std::fread(head.data(), 1, head.size(), f);
  std::fclose(f);
  return n == text.size() && head == text;
}

}  // namespace

TTavloAccessControl::TTavloAccessControl()
    : PlugIns(std::make_unique<TSusiePlugIn>()), ScriptLimit(TTavloFileCtrl::MaxBytes) {}

// The limit can only be lowered from MaxBytes. LoadScript treats a lowered limit as the sign to
// refuse a long script without a box.
void TTavloAccessControl::SetScriptLimit(size_t bytes) { ScriptLimit = std::min(bytes, TTavloFileCtrl::MaxBytes); }

// Defined here because the header only forward-declares the classes held by unique_ptr, and
// deleting them needs their full definitions.
TTavloAccessControl::~TTavloAccessControl() = default;

void TTavloAccessControl::SetPlugInFolder(std::string folder) { PlugInFolder = std::move(folder); }

bool TTavloAccessControl::Open(std::string_view path) {
  if (!Document) {
    platform::MessageBox(platform::BoxKind::Info, platform::BoxButtons::Ok,
                         "error: TTavloAccessControl - TavloFileCtrl is null");
    return false;
  }
  // Stored first, since the settings path, the folders and the save name are all derived from it.
  TitlePath = std::string(path);
  if (!LoadScript(path)) return false;
  if (!CheckHeader()) return false;
  ReadSettings(SettingsPath());

  // The folder keeps its trailing separator, so names can be appended directly. For
  // "C:\games\a.tvs" it is "C:\games\", and a DataDirectory of "data" gives "C:\games\data\". An
  // empty DataDir tells ResolveFile to skip that folder.
  TitleDir = TitlePath.substr(0, FileNameStart(TitlePath));
  const std::string dataDirectory = Document->ReadHeadValue("Tavlo", "DataDirectory", "");
  DataDir = dataDirectory.empty() ? std::string() : TitleDir + dataDirectory + "\\";

  const std::string fileName = TitlePath.substr(FileNameStart(TitlePath));
  SaveFileName = ChangeFileExt(fileName, ".sav");
  // "Default" stands for the title's own name. From any other value only the file name is kept and
  // its extension replaced: "x\slot.dat" becomes "slot.sav".
  const std::string saveFile = Document->ReadHeadValue("Tavlo", "SaveFile", "Default");
  if (saveFile != "Default")
    SaveFileName = ChangeFileExt(std::string_view(saveFile).substr(FileNameStart(saveFile)), ".sav");
  return true;
}

// With reporting off, a question is answered Ignore, so loading goes on past doubtful headers, and
// a plain message is answered Ok.
platform::BoxAnswer TTavloAccessControl::Report(platform::BoxButtons buttons, std::string_view text) const {
  using platform::BoxAnswer;
  if (ReportErrors) return platform::MessageBox(platform::BoxKind::Error, buttons, text);
  return buttons == platform::BoxButtons::AbortIgnore ? BoxAnswer::Ignore : BoxAnswer::Ok;
}

// Only asks the application to end; callers still have to return false themselves.
void TTavloAccessControl::EndApplication() const {
  if (ReportErrors) platform::Terminate();
}

bool TTavloAccessControl::LoadScript(std::string_view path) {
  using namespace platform;
  if (!FileExists(path)) {
    Report(BoxButtons::Ok, std::string(path) + platform::Sj("が見つかりません\nTavloプレーヤーを終了します"));
    EndApplication();
    return false;
  }
  if (linkage::LinkageReader::HasSignature(path, "TVL21")) {
    Reader = std::make_unique<linkage::LinkageReader>(linkage::LinkageMode::Player);
    Reader->SetReportFailures(ReportErrors);
    // Emptied before the archive is read, so that no lines of an earlier script remain if no
    // script member is found.
    Document->Clear();
    if (Reader->OpenArchive(path)) {
      Reader->ReadHeader();
      if (const auto script = Reader->FindEntry("Tavlo.tvs")) {
        std::string stream;
        ScriptSink sink(stream, ScriptLimit);
        const bool extracted = Reader->ExtractEntry(*script, sink);
        // With a lowered limit a long script is turned down here without a message; at the full
        // limit it goes on to the document, which reports it.
        if (ScriptLimit < TTavloFileCtrl::MaxBytes && stream.size() > ScriptLimit) return false;
        // The sink stopping the expansion also makes the extraction fail, so an overflow must be
        // told apart from a real failure here.
        if (!extracted && !sink.Overflowed()) {
          // A failed expansion has shown its own box.
          if (!Reader->Intact(*script))
            Report(BoxButtons::Ok, std::string(path) + platform::Sj("は壊れています\nTavloプレーヤーを終了します"));
          EndApplication();
          return false;
        }
        if (!Document->LoadFromStream(stream)) {
          EndApplication();
          return false;
        }
      }
    }
    return true;
  }
  // A plain script is expected to begin with "///". Ignore carries on and loads it anyway.
  if (!StartsWith(path, "///")) {
    const BoxAnswer answer = Report(
        BoxButtons::AbortIgnore,
        platform::Sj("ファイルのヘッダＩＤが違います。\n無理に読み込むとハングアップするかもしれません"));
    if (answer == BoxAnswer::Abort) {
      EndApplication();
      return false;
    }
  }
  if (ScriptLimit < TTavloFileCtrl::MaxBytes) {
    std::error_code error;
    const auto native = ResolveCaseInsensitive(path);
    // The size is checked before reading. The order of the tests matters: file_size needs a
    // resolved path, and error is set only once it has run.
    if (!native || std::filesystem::file_size(*native, error) > ScriptLimit || error) return false;
  }
  try {
    Document->LoadFromFile(path);
  } catch (const platform::EInOutError& e) {
    Report(BoxButtons::Ok, e.what());
    EndApplication();
    return false;
  }
  return true;
}

// The defaults passed for missing keys are the accepted values, so a script without them raises no
// question.
bool TTavloAccessControl::CheckHeader() {
  using namespace platform;
  if (Document->ReadHeadValue("Tavlo", "FileType", "TVL21") != "TVL21") {
    const BoxAnswer answer = Report(
        BoxButtons::AbortIgnore,
        platform::Sj("ファイルタイプが違います。\nこのファイルは正常に実行できないかもしれません"));
    if (answer == BoxAnswer::Abort) {
      EndApplication();
      return false;
    }
  }
  // A CmdVer of 17 asks the user, 16 does not. Text that is no number counts as 0 and passes.
  if (platform::StrToIntDef(Document->ReadHeadValue("Tavlo", "CmdVer", "16"), 0) > kHighestCommandVersion) {
    const BoxAnswer answer = Report(
        BoxButtons::AbortIgnore,
        platform::Sj("このファイルには現バージョンで実行できない\nコマンドが含まれている可能性があります\n"
           "最新版のTavloプレーヤーを入手することをおすすめします"));
    if (answer == BoxAnswer::Abort) {
      EndApplication();
      return false;
    }
  }
  return true;
}

namespace {

// A volume key is written once it differs from full volume; until then the
// file keeps only the keys it always had.
bool WriteVolume(platform::TIniFile& ini, std::string_view key, int volume) {
  // Skipping the write counts as success. Once the key exists, 100 is written too; otherwise going
  // from 60 back to 100 would leave 60 in the file.
  if (volume == 100 && !ini.ValueExists("System", key)) return true;
  return ini.WriteInteger("System", key, volume);
}

}  // namespace

std::string TTavloAccessControl::SettingsPath() const { return ChangeFileExt(TitlePath, ".ini"); }

void TTavloAccessControl::ReadSettings(const std::string& settingsPath) {
  const platform::TIniFile ini(settingsPath);
  UseMusic = ini.ReadBool("System", "UseMusic", true);
  UseSound = ini.ReadBool("System", "UseSound", true);
  DisplayChange = ini.ReadBool("System", "DisplayChange", false);
  // A hand-edited file may hold anything, so 250 is read as 100 and -5 as 0.
  MusicVolume = std::clamp(ini.ReadInteger("System", "MusicVolume", 100), 0, 100);
  SoundVolume = std::clamp(ini.ReadInteger("System", "SoundVolume", 100), 0, 100);
}

void TTavloAccessControl::Close() {
  if (Reader && Reader->IsOpen()) Reader->CloseArchive();
  Reader.reset();
  if (PlugInsLoaded) SetPlugInsActive(false);
  // No title was ever given to Open, so there is no settings file to name.
  if (TitlePath.empty()) return;
  platform::TIniFile ini(SettingsPath());
  // The first write that fails stops the rest, and one message covers them all.
  const bool written = ini.WriteBool("System", "UseMusic", UseMusic) &&
                       ini.WriteBool("System", "UseSound", UseSound) &&
                       ini.WriteBool("System", "DisplayChange", DisplayChange) &&
                       WriteVolume(ini, "MusicVolume", MusicVolume) &&
                       WriteVolume(ini, "SoundVolume", SoundVolume);
  if (!written)
    std::fprintf(stderr, "TavloRun: cannot write the title settings %s\n",
                 platform::ToNativePath(SettingsPath()).c_str());
}

// The data folder goes before the title folder, so a file there hides one of the same name beside
// the script. The answer carries the spelling found on disk; callers must compare it with kNoEntry
// before using it.
std::string TTavloAccessControl::ResolveFile(std::string_view name) const {
  auto existingFile = [](const std::string& path) -> std::optional<std::string> {
    if (!platform::FileExists(path)) return std::nullopt;
    const auto native = platform::ResolveCaseInsensitive(path);
    return native ? platform::FromNativePath(*native) : path;
  };
  if (!DataDir.empty())
    if (auto found = existingFile(DataDir + std::string(name))) return *found;
  if (auto found = existingFile(TitleDir + std::string(name))) return *found;
  return std::string(kNoEntry);
}

// Loads or unloads only on a change of state. Plug-ins are first loaded when a picture needs them,
// so a title with BMP pictures alone never does.
void TTavloAccessControl::SetPlugInsActive(bool on) {
  if (on == PlugInsLoaded) return;
  if (on) {
    if (PlugInFolder.empty()) {
      PlugIns->LoadPlugIns(TSusiePlugIn::ProgramFolderMask());
      PlugIns->LoadPlugIns(TSusiePlugIn::InstalledFolderMask());
    } else {
      PlugIns->LoadPlugIns(PlugInFolder + "/*.SPI");
    }
  } else {
    PlugIns->UnloadPlugIns();
  }
  PlugInsLoaded = on;
}

bool TTavloAccessControl::LoadPicture(std::string_view name, platform::TBitmap& bitmap) {
  // While the archive is open it is the sole source: a member it lacks is not looked for on disk.
  if (Reader && Reader->IsOpen()) {
    std::string stream;
    if (!Reader->ExtractToStream(name, stream)) return false;
    if (ExtensionIs(name, ".bmp")) return platform::LoadBitmapFromMemory(stream, bitmap);
    SetPlugInsActive(true);
    return PlugIns->LoadPictureFromMemory(stream.data(), stream.size(), &bitmap);
  }
  const std::string path = ResolveFile(name);
  if (path == kNoEntry) return false;
  if (ExtensionIs(name, ".bmp")) return platform::LoadBitmapFromFile(path, bitmap);
  bool loaded = false;
  // MAG files on disk go to the built-in converter first; if that fails, the plug-ins get their
  // turn as for any other format.
  if (ExtensionIs(name, ".mag")) {
    TM2BC converter;
    loaded = LoadMagPicture(converter, path, bitmap);
  }
  if (!loaded) {
    SetPlugInsActive(true);
    loaded = PlugIns->LoadPictureFromFile(path, bitmap);
  }
  return loaded;
}

std::function<bool(platform::TBitmap&)> TTavloAccessControl::QuietBitmapLoader(std::string_view name) const {
  if (!ExtensionIs(name, ".bmp")) return {};
  if (Reader && Reader->IsOpen()) {
    // The loader copies path, name and limit and opens an archive reader of its own, so it shares
    // neither Reader nor its position with this object. The name must become a string because the
    // view may not outlive this call.
    return [archive = TitlePath, member = std::string(name), limit = Reader->ExpandLimit()](
               platform::TBitmap& bitmap) {
      linkage::LinkageReader reader(linkage::LinkageMode::Player);
      reader.SetExpandLimit(limit);
      reader.SetReportFailures(false);
      if (!reader.OpenArchive(archive)) return false;
      reader.ReadHeader();
      std::string stream;
      return reader.ExtractToStream(member, stream) && platform::LoadBitmapFromMemory(stream, bitmap);
    };
  }
  // Resolved now, in the caller's thread; the loader carries just the finished path and does not
  // touch this object.
  const std::string path = ResolveFile(name);
  if (path == kNoEntry) return {};
  return [path](platform::TBitmap& bitmap) { return platform::LoadBitmapFromFile(path, bitmap); };
}

}  // namespace tavlo::player
