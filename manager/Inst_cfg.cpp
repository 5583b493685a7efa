/*
 * Reads a package's install settings from "name=value" lines and decides whether the package may
 * be installed. LoadFromText resets the object, indexes the lines with TNameValues and copies the
 * known names into the fields. Validate then checks the loaded fields, shows an error box for the
 * first problem and returns false. The name tests look at both the CP932 text and its native form,
 * since a separator can appear in the conversion.
 */
#include "manager/Inst_cfg.h"

#include <unordered_map>

#include "manager/Addpath.h"
#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "platform/IntConv.h"
#include "platform/MessageBox.h"

namespace tavlo::manager {
namespace {

// The first value of every name (lower-cased) in the text's lines.
class TNameValues {
 public:
  // The stored values are views into bytes, so the text must outlive this object; Value and List
  // hand out copies. CR, LF and CR LF each end a line, and blank lines drop out because they have
  // no "=".
  explicit TNameValues(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
      size_t end = bytes.find_first_of("\r\n", pos);
      if (end == std::string_view::npos) end = bytes.size();
      AddLine(bytes.substr(pos, end - pos));
      pos = end;
      if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
      if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
  }

  std::string Value(std::string_view key) const {
    const auto it = values_.find(platform::AsciiLowerCase(key));
    return it == values_.end() ? std::string() : std::string(it->second);
  }

  // prefix + "0)", prefix + "1)", ... up to the first absent or empty value.
  std::vector<std::string> List(std::string_view prefix) const {
    std::vector<std::string> items;
    // Each item needs a name of its own, so there cannot be more items than names. With
    // updateid(0), updateid(1) and updateid(3) the list has two items, because the gap at 2 ends
    // it.
    for (size_t index = 0; index < values_.size(); ++index) {
      std::string value = Value(std::string(prefix) + platform::IntToStr(static_cast<int64_t>(index)) + ")");
      if (value.empty()) break;
      items.push_back(std::move(value));
    }
    return items;
  }

 private:
  void AddLine(std::string_view line) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    // try_emplace leaves an existing name alone, so the first line wins. Only the first "="
    // splits: "Title=a=b" stores "a=b" under "title". Spaces are kept on both sides.
    values_.try_emplace(platform::AsciiLowerCase(line.substr(0, eq)), line.substr(eq + 1));
  }

  std::unordered_map<std::string, std::string_view> values_;
};

const std::string& UnsupportedVersionText() {
  static const std::string text = platform::Sj(
      "現在のTavloマネージャーでは、このインストールパッケージを処理できません\n"
      "新しいバージョンのTavloマネージャーをインストールしてください。");
  return text;
}

const std::string& MissingIdText() {
  static const std::string text =
      platform::Sj("インストール処理に必要なＩＤが読みとれません\nこのインストールパッケージは使用できません");
  return text;
}

const std::string& DamagedPackageText() {
  static const std::string text =
      platform::Sj("インストールパッケージが破損しています\n構築に必要なファイルが見つかりません");
  return text;
}

// Returns false so that a check can report and leave in one statement.
bool Refuse(const std::string& text) {
  platform::ShowError(text);
  return false;
}

}  // namespace

namespace {

// ".." between separators, double-byte characters taken whole.
bool HasParentPart(std::string_view name) {
  size_t partStart = 0;
  // The loop also runs at pos == name.size(), where no separator follows, so that the last part is
  // tested: "a/.." is caught there. A part such as "..." does not match.
  for (size_t pos = 0; pos <= name.size();) {
    if (pos == name.size() || IsPathDelimiterAt(name, pos)) {
      if (name.substr(partStart, pos - partStart) == "..") return true;
      partStart = pos + 1;
      ++pos;
    } else {
      pos += platform::CharLength(name, pos);
    }
  }
  return false;
}

// The same on the name the file system sees: a lead byte without a valid
// trail byte converts alone, and the byte after it may then be a separator.
bool NativeLeavesFolder(std::string_view name) {
  const std::string native = platform::ToNativePath(name);
  // A leading "/" makes the path absolute, so it would not be taken below the folder at all.
  if (!native.empty() && native.front() == '/') return true;
  size_t start = 0;
  while (start <= native.size()) {
    size_t end = native.find('/', start);
    if (end == std::string::npos) end = native.size();
    if (native.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool IsPlainRelativeName(std::string_view name) {
  if (name.find(':') != std::string_view::npos) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  // A name that changes on the way to UTF-8 and back could not be matched reliably with the file
  // on disk.
  if (!platform::RoundTripsThroughUtf8(name)) return false;
  if (IsPathDelimiterAt(name, 0)) return false;
  return !HasParentPart(name) && !NativeLeavesFolder(name);
}

namespace {

// Names in the manager folder that belong to the manager itself.
constexpr std::string_view kManagerNames[] = {"Tavlos.ini", "_install.txt", "defimage.bmp", "TavloRun",
                                              "TavloRun.hlp", "TavloDesk", "tvpack", "tvlink"};
// Any name with this ending is kept for the manager, whatever stands before it.
constexpr std::string_view kPlugInExtension = ".spi";
// The longest name a folder entry can have (bytes of the native name).
constexpr size_t kNativeNameMax = 255;

bool ManagerKeepsName(std::string_view name) {
  for (const auto reserved : kManagerNames)
    if (platform::SameIgnoringAsciiCase(name, reserved)) return true;
  return platform::EndsWithIgnoringAsciiCase(name, kPlugInExtension);
}

bool HasDelimiter(std::string_view name) {
  // Steps by whole characters, so that a trail byte equal to "\" is not taken for a separator.
  for (size_t pos = 0; pos < name.size(); pos += platform::CharLength(name, pos))
    if (IsPathDelimiterAt(name, pos)) return true;
  return false;
}

}  // namespace

bool IsPlainFolderName(std::string_view name) {
  // A leading dot hides the folder, and the folder scan skips hidden ones.
  if (name.empty() || name.front() == '.') return false;
  if (name.find('\0') != std::string_view::npos || name.find(':') != std::string_view::npos) return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  if (!platform::RoundTripsThroughUtf8(name)) return false;
  if (HasDelimiter(name) || ManagerKeepsName(name)) return false;
  const std::string native = platform::ToNativePath(name);
  // Tested again after conversion, which may bring out a separator or a dot name. The length
  // counts native bytes: 100 kanji take 200 bytes in CP932 but 300 in UTF-8, over the limit.
  return native.find('/') == std::string::npos && native != "." && native != ".." &&
         native.size() <= kNativeNameMax;
}

void TInstallConfig::LoadFromText(std::string_view bytes) {
  *this = TInstallConfig();
  // The views in values need bytes only during this call, as the fields receive copies.
  const TNameValues values(bytes);
  // A missing or unreadable number counts as 0, which Validate accepts as a version.
  Version = platform::StrToIntDef(values.Value("version"), 0);
  HeaderId = values.Value("headerid");
  InstallFolder = values.Value("installfolder");
  TargetFile = values.Value("targetfile");
  TavloId = values.Value("tavloid");
  PackageId = values.Value("packageid");
  Title = values.Value("title");
  IconFile = values.Value("iconfile");
  ImageFile = values.Value("imagefile");
  UpdateFlag = platform::StrToIntDef(values.Value("updateflag"), 0) > 0;
  UpdateId = values.List("updateid(");
  PackageFile = values.List("packagefile(");
  CopyFile = values.List("copyfile(");
}

bool TInstallConfig::LoadFromFile(std::string_view path) {
  // An unreadable file also clears the fields, so values of an earlier package cannot linger.
  const auto bytes = platform::ReadWholeFile(path);
  if (!bytes) {
    *this = TInstallConfig();
    return false;
  }
  LoadFromText(*bytes);
  return true;
}

bool TInstallConfig::Validate() const {
  // The version is tested first, so a package that is too new gets this message even if its ids
  // are missing as well.
  if (Version >= 2) return Refuse(UnsupportedVersionText());
  if (HeaderId.empty() || TavloId.empty() || PackageId.empty()) return Refuse(MissingIdText());
  // An update or an overwrite may name no folder; a new installation
  // refuses an empty one when it needs it.
  bool plain = (InstallFolder.empty() || IsPlainFolderName(InstallFolder)) && IsPlainRelativeName(TargetFile);
  // The results are gathered in plain, so several bad names still lead to a single message. After
  // the first bad one the remaining tests are skipped.
  for (const auto& name : CopyFile) plain = plain && IsPlainRelativeName(name);
  if (!ImageFile.empty()) plain = plain && IsPlainRelativeName(ImageFile);
  if (!plain) return Refuse(DamagedPackageText());
  return true;
}

}  // namespace tavlo::manager
