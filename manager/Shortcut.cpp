/*
 * Creates, locates and deletes the desktop entries that serve as shortcuts. The three creating
 * functions end in WriteDesktopEntry, which turns CP932 input into UTF-8 keys, chooses the command
 * and the icon, and writes the entry. An entry below the Programs folder also gets menu files,
 * tied to it by a category token computed from its folder. The Programs folder comes from the
 * registry, or from the XDG data folder when the registry names none. Creation and deletion derive
 * file names the same way, which is how DeleteTitleShortcut finds what CreateTitleShortcut made.
 */
#include "manager/Shortcut.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "manager/Addpath.h"
#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "manager/Icon_png.h"
#include "manager/Inst_cfg.h"
#include "platform/Registry.h"

namespace tavlo::manager {
namespace {

constexpr std::string_view kShellFoldersKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr std::string_view kEntryExtension = ".desktop";
constexpr std::string_view kEntryPrefix = "io.github.tavlo.";

namespace fs = std::filesystem;

// share/ beside the programs' bin folder: the installed data, or the build
// folder's drawn icons.
fs::path SharedDataFolder() {
  // The ".." is removed textually, without following symbolic links: /opt/tavlo/bin gives
  // /opt/tavlo/share.
  return (fs::path(platform::ProgramDirectory()) / ".." / "share").lexically_normal();
}

// Whether the desktop looks for icons in SharedDataFolder():
// $XDG_DATA_HOME or one of $XDG_DATA_DIRS.
bool DesktopSearchesSharedData() {
  std::error_code ec;
  // Both sides of the comparison are canonicalised, so a symbolic link or another spelling of the
  // same folder still matches; weakly_canonical also accepts folders that do not exist.
  const fs::path shared = fs::weakly_canonical(SharedDataFolder(), ec);
  std::vector<std::string> folders{platform::XdgDataHome()};
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  // An empty XDG_DATA_DIRS counts as unset and gets the default of the XDG base directory
  // specification.
  std::istringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
  for (std::string folder; std::getline(list, folder, ':');) folders.push_back(folder);
  for (const auto& folder : folders) {
    std::error_code folderError;
    if (!folder.empty() && fs::weakly_canonical(folder, folderError) == shared && !folderError && !ec) return true;
  }
  return false;
}

// Removes the suffix once at most: "Song.LNK" without ".lnk" is "Song", and a text without the
// suffix comes back unchanged.
std::string StripSuffixIgnoringCase(std::string_view text, std::string_view suffix) {
  if (!platform::EndsWithIgnoringAsciiCase(text, suffix)) return std::string(text);
  return std::string(text.substr(0, text.size() - suffix.size()));
}

// A file or folder name made from a text: separators and control
// characters become "_", and so does a leading ".". Worked out on the name
// the file system sees, so that a byte that only becomes a separator there
// is caught too.
std::string SafeName(std::string_view text) {
  std::string native = platform::ToNativePath(text);
  for (char& c : native) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || u < 0x20 || u == 0x7F) c = '_';
  }
  // The "_" goes in front and the dot stays, so ".a" becomes "_.a"; an empty text becomes "_",
  // which means the result is never empty.
  if (native.empty() || native.front() == '.') native.insert(native.begin(), '_');
  return platform::FromNativePath(native);
}

// The category's folder parts, safe for the file system.
std::vector<std::string> CategoryParts(std::string_view category) {
  std::vector<std::string> parts;
  const std::string native = platform::ToNativePath(category);
  size_t start = 0;
  // "<=" lets the last part through; it ends at size(), which moves start past the end and stops
  // the loop. "." and ".." are dropped, not resolved, so "a//b/../c" gives a, b, c and the parts
  // cannot climb out of the folder they are appended to.
  while (start <= native.size()) {
    size_t end = native.find('/', start);
    if (end == std::string::npos) end = native.size();
    const std::string part = native.substr(start, end - start);
    if (!part.empty() && part != "." && part != "..") parts.push_back(SafeName(platform::FromNativePath(part)));
    start = end + 1;
  }
  return parts;
}

// Category parts of a folder below the Programs folder (empty otherwise).
std::vector<std::string> PartsBelowPrograms(std::string_view folder) {
  // Both paths end in a delimiter before they are compared, otherwise "applications2" would pass
  // as lying below "applications". The comparison is exact to the byte, and the Programs folder
  // itself yields no parts.
  const std::string programs = platform::ToNativePath(WithTrailingBackslash(ProgramsFolder()));
  const std::string native = platform::ToNativePath(WithTrailingBackslash(folder));
  if (native.size() <= programs.size() || native.compare(0, programs.size(), programs) != 0) return {};
  return CategoryParts(platform::FromNativePath(native.substr(programs.size())));
}

// An ASCII token for a menu path: letters and digits kept, every other
// UTF-8 byte as "_" and two hex digits.
std::string MenuToken(const std::vector<std::string>& parts, size_t count) {
  // Joins the first count parts with "/" before encoding, so count must not exceed parts.size().
  // {"Games", "RPG 2"} gives "Games_2FRPG_202". Since "_" itself is written as "_5F", different
  // texts cannot share a token.
  static const char kHex[] = "0123456789ABCDEF";
  std::string utf8;
  for (size_t i = 0; i < count; ++i) {
    if (i) utf8 += '/';
    utf8 += platform::Cp932ToUtf8(parts[i]);
  }
  std::string token;
  for (const unsigned char c : utf8) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      token += static_cast<char>(c);
    } else {
      token += '_';
      token += kHex[c >> 4];
      token += kHex[c & 15];
    }
  }
  return token;
}

// WriteDesktopEntry puts this name into the entry and WriteMenuFiles into the menu's Include; the
// entry shows up in its submenu because the two are equal.
std::string MenuCategory(const std::vector<std::string>& parts) {
  return "X-Tavlo-" + MenuToken(parts, parts.size());
}

// The token covers the whole path down to depth, so folders of the same name under different
// parents get separate files.
std::string DirectoryEntryName(const std::vector<std::string>& parts, size_t depth) {
  return "tavlo-" + MenuToken(parts, depth) + ".directory";
}

// One .directory entry per menu level and a merged menu file that nests
// them and takes the entries of the category.
void WriteMenuFiles(const std::vector<std::string>& parts) {
  const std::string directories = XdgDataHome() + "/desktop-directories/";
  CreateFolderPath(directories);
  std::string menu =
      "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
      "<Menu>\n  <Name>Applications</Name>\n";
  // Grows by two spaces per level opened and shrinks by two per level closed, so it is back at its
  // starting value for the outer end tag.
  std::string indent = "  ";
  for (size_t depth = 1; depth <= parts.size(); ++depth) {
    const std::string name = platform::Cp932ToUtf8(parts[depth - 1]);
    const std::string directory = DirectoryEntryName(parts, depth);
    platform::WriteFileAtomically(directories + directory,
                                  "[Desktop Entry]\nType=Directory\nName=" + EscapeDesktopValue(name) + "\n");
    menu += indent + "<Menu>\n";
    indent += "  ";
    menu += indent + "<Name>" + EscapeXml(name) + "</Name>\n";
    menu += indent + "<Directory>" + EscapeXml(directory) + "</Directory>\n";
  }
  // The Include sits in the innermost menu alone, so the outer levels hold nothing but submenus.
  // Without parts it would land directly in Applications, which is why the caller skips empty
  // lists.
  menu += indent + "<Include>\n" + indent + "  <Category>" + MenuCategory(parts) + "</Category>\n" + indent +
          "</Include>\n";
  for (size_t depth = parts.size(); depth >= 1; --depth) {
    indent.resize(indent.size() - 2);
    menu += indent + "</Menu>\n";
  }
  menu += "</Menu>\n";
  const std::string merged = XdgConfigHome() + "/menus/applications-merged/";
  CreateFolderPath(merged);
  platform::WriteFileAtomically(merged + "tavlo-" + MenuToken(parts, parts.size()) + ".menu", menu);
}

// The regular-file test is needed because a folder normally passes the X_OK check as well.
bool IsProgram(const std::string& native) {
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.c_str(), X_OK) == 0;
}

// Prefers the spelling found on disk, whatever its case; a file that does not exist still gets a
// plainly converted path.
std::string NativeExisting(std::string_view cp932Path) {
  if (auto resolved = platform::ResolveCaseInsensitive(cp932Path)) return *resolved;
  return platform::ToNativePath(cp932Path);
}

// IconValue writes to this path and DeleteTitleShortcut removes it, so both must go on using this
// function.
std::string IconPngPath(std::string_view linkFile) {
  return StripSuffixIgnoringCase(linkFile, kEntryExtension) + ".png";
}

// The Icon value: a theme icon name (no folder) as it is, a PNG made beside
// the entry for an .ico file, otherwise the icon file itself.
std::string IconValue(std::string_view iconFile, std::string_view linkFile) {
  if (iconFile.empty()) return {};
  if (iconFile.find_first_of("\\/") == std::string_view::npos) return std::string(iconFile);  // a theme name
  const std::string native = NativeExisting(iconFile);
  if (platform::EndsWithIgnoringAsciiCase(iconFile, ".ico")) {
    // If reading, converting or writing fails, control falls through to the return below and the
    // entry names the .ico file itself.
    if (const auto ico = platform::ReadWholeFile(iconFile)) {
      if (const auto png = IcoToPng(*ico)) {
        const std::string pngFile = IconPngPath(linkFile);
        if (platform::WriteFileAtomically(pngFile, *png)) return platform::ToNativePath(pngFile);
      }
    }
  }
  return native;
}

// An executable is run directly. Anything else, such as a document or a missing file, is handed to
// xdg-open with the path as its argument.
std::string ExecValue(std::string_view target) {
  const std::string native = NativeExisting(target);
  const std::string quoted = QuoteExecArgument(native);
  return IsProgram(native) ? quoted : "xdg-open " + quoted;
}

}  // namespace

// A single pass over the input, so the "&" of an entity just written is not escaped again.
std::string EscapeXml(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// Expects UTF-8. In CP932 the second byte of a character can be 0x5C, the backslash, and doubling
// it would corrupt the text; callers therefore convert first.
std::string EscapeDesktopValue(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Handles the Exec quoting only; WriteDesktopEntry then applies EscapeDesktopValue to the result.
// /opt/a$b becomes "/opt/a\$b" here and "/opt/a\\$b" in the file.
std::string QuoteExecArgument(std::string_view argument) {
  // Characters the desktop entry format reserves; an argument without them
  // stays bare, which the simple Exec parsers (the generic xdg-open) need.
  constexpr std::string_view kReserved = " \t\n\r\"'\\><~|&;$*?#()`";
  // An empty argument must be quoted, or it would vanish from the command line.
  const bool bare = !argument.empty() && argument.find_first_of(kReserved) == std::string_view::npos;
  std::string out = bare ? "" : "\"";
  for (const char c : argument) {
    if (!bare && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    // "%" starts a field code in Exec, so it is doubled even in a bare argument: 50% becomes 50%%.
    if (c == '%') out += '%';
    out += c;
  }
  if (!bare) out += '"';
  return out;
}

// Read-only access comes first, so a folder already recorded is used without needing write access.
// An empty value counts as none.
std::string ProgramsFolder() {
  try {
    platform::TRegistry reader(platform::RootKey::CurrentUser);
    if (reader.OpenKeyReadOnly(kShellFoldersKey)) {
      std::string value = reader.ReadString("Programs");
      if (!value.empty()) return value;
    }
  } catch (const platform::ERegistryException&) {
    // A value of another type is replaced below.
  }
  const std::string programs = XdgDataHome() + "/applications";
  try {
    // Recording the fallback lets later calls, which read the registry first, arrive at the same
    // folder.
    platform::TRegistry writer(platform::RootKey::CurrentUser);
    if (writer.OpenKey(kShellFoldersKey, true)) writer.WriteString("Programs", programs);
  } catch (const platform::ERegistryException&) {
    // Without a writable registry the folder is still the right one.
  }
  return programs;
}

// The suffix goes before the name is made safe: "A/B.lnk" gives "A_B.desktop", and ".lnk" alone
// gives "_.desktop".
std::string LinkFileName(std::string_view name) {
  return SafeName(StripSuffixIgnoringCase(name, ".lnk")) + std::string(kEntryExtension);
}

// The result ends in a delimiter, so a file name can be appended directly. An empty category gives
// the Programs folder itself. Nothing is created here; callers that write make the folder first.
std::string CategoryFolder(std::string_view category) {
  std::string folder = WithTrailingBackslash(ProgramsFolder());
  for (const auto& part : CategoryParts(category)) folder += part + PathDelim;
  return folder;
}

namespace {

// The desktop entry linkFile named displayName (CP932, without ".lnk").
bool WriteDesktopEntry(const std::string& linkFile, std::string_view displayName, std::string_view target,
                       std::string_view description, std::string_view workingFolder, std::string_view iconFile) {
  // The menu path is worked out from where the entry lies, so a shortcut placed outside the
  // Programs folder gets no menu category and no menu files.
  const std::vector<std::string> parts = PartsBelowPrograms(platform::ExtractFolder(linkFile));
  std::string name = platform::Cp932ToUtf8(displayName);
  // Name is a required key of a desktop entry, so it must not be left blank.
  if (name.empty()) name = "_";

  std::string entry = "[Desktop Entry]\nType=Application\n";
  entry += "Name=" + EscapeDesktopValue(name) + "\n";
  if (!description.empty()) entry += "Comment=" + EscapeDesktopValue(platform::Cp932ToUtf8(description)) + "\n";
  entry += "Exec=" + EscapeDesktopValue(ExecValue(target)) + "\n";
  if (!workingFolder.empty())
    entry += "Path=" + EscapeDesktopValue(platform::ToNativePath(workingFolder)) + "\n";
  if (const std::string icon = IconValue(iconFile, linkFile); !icon.empty())
    entry += "Icon=" + EscapeDesktopValue(icon) + "\n";
  entry += "Terminal=false\n";
  // For the folder Games below Programs the line reads "Categories=Game;X-Tavlo-Games;".
  entry += "Categories=Game;" + (parts.empty() ? std::string() : MenuCategory(parts) + ";") + "\n";

  // The entry comes before the menu files, so a failed write does not leave a new submenu with
  // nothing to show.
  if (!platform::WriteFileAtomically(linkFile, entry)) return false;
  if (!parts.empty()) WriteMenuFiles(parts);
  return true;
}

}  // namespace

// The file gets the safe form of the name while the entry displays the original: "A/B.lnk" is
// stored as "A_B.desktop" but shown as "A/B". The icon index has no effect.
bool CreateShellLink(std::string_view folder, std::string_view name, std::string_view target,
                     std::string_view description, std::string_view workingFolder,
                     std::string_view iconFile, int32_t /*iconIndex*/) {
  return WriteDesktopEntry(WithTrailingBackslash(folder) + LinkFileName(name), StripSuffixIgnoringCase(name, ".lnk"),
                           target, description, workingFolder, iconFile);
}

// Built from the identifier, not the title, so a changed title still maps to the same file. "ab-1"
// gives "io.github.tavlo.Title_ab_2D1.desktop".
std::string TitleEntryFileName(std::string_view tavloId) {
  return std::string(kEntryPrefix) + "Title_" + MenuToken({std::string(tavloId)}, 1) + std::string(kEntryExtension);
}

// Answers with a native path, or an empty string when there is no such regular file; callers
// convert it before using it as a CP932 path.
std::string ShippedFile(std::string_view relative) {
  const fs::path path = (SharedDataFolder() / std::string(relative)).lexically_normal();
  std::error_code ec;
  return fs::is_regular_file(path, ec) ? path.string() : std::string();
}

// A picture in the program folder wins over the shipped one. When neither exists the program
// folder's path is returned all the same, so the answer does not prove that the file is there.
std::string DefaultCatalogImage() {
  const std::string own = ProgramFolder() + "defimage.bmp";
  if (platform::FileExists(own)) return own;
  const std::string shipped = ShippedFile("tavlo/defimage.bmp");
  return shipped.empty() ? own : platform::FromNativePath(shipped);
}

std::string ShippedIcon(std::string_view themeName) {
  const std::string picture = ShippedFile("icons/hicolor/128x128/apps/" + std::string(themeName) + ".png");
  if (picture.empty()) return {};
  // A bare theme name helps only if the desktop searches this share folder; otherwise the full
  // path is given. IconValue tells the two apart by the separator.
  return DesktopSearchesSharedData() ? std::string(themeName) : platform::FromNativePath(picture);
}

std::string TitleShortcutPath(std::string_view category, std::string_view tavloId) {
  return CategoryFolder(category) + TitleEntryFileName(tavloId);
}

void CreateTitleShortcut(const TInstallConfig& settings, std::string_view installFolder,
                         std::string_view category) {
  // An empty category means no shortcut, although CategoryFolder would accept it and answer with
  // the Programs folder.
  if (category.empty()) return;
  const std::string folder = CategoryFolder(category);
  CreateFolderPath(folder);
  const std::string install = WithTrailingBackslash(installFolder);
  std::string icon = install + settings.IconFile;
  // The title's own icon comes first, then DefIcon.ico in the program folder, then the shipped
  // icon. If that is missing too, icon is empty and the entry has no Icon line.
  if (settings.IconFile.empty()) {
    icon = ProgramFolder() + "DefIcon.ico";
    if (!platform::FileExists(icon)) icon = ShippedIcon(kTitleIcon);
  }
  // Bypasses CreateShellLink, which would name the file after the title; here the file name comes
  // from the identifier and the title is only displayed.
  WriteDesktopEntry(folder + TitleEntryFileName(settings.TavloId), settings.Title, install + settings.TargetFile, "",
                    install, icon);
}

// True when at least one entry was removed. The menu files stay, since their names depend on the
// category alone and other shortcuts in it use them.
bool DeleteTitleShortcut(std::string_view category, const TInstallConfig& settings) {
  if (category.empty()) return false;
  bool deleted = false;
  // The entry of this version, then one named after the title by an earlier one.
  for (const std::string& linkFile : {TitleShortcutPath(category, settings.TavloId),
                                      CategoryFolder(category) + LinkFileName(settings.Title + ".lnk")}) {
    // The result is ignored because a PNG exists only for shortcuts whose .ico file was converted.
    std::remove(platform::ToNativePath(IconPngPath(linkFile)).c_str());
    if (std::remove(platform::ToNativePath(linkFile).c_str()) == 0) deleted = true;
  }
  return deleted;
}

void CreateManagerShortcut(std::string_view category) {
  if (category.empty()) return;
  const std::string folder = CategoryFolder(category);
  CreateFolderPath(folder);
  // ProgramPath is native, while WriteDesktopEntry takes CP932 paths and converts them back.
  const std::string program = platform::FromNativePath(platform::ProgramPath());
  CreateShellLink(folder, platform::Sj("Tavloマネージャ.lnk"), program, "", ManagerFolder(), ShippedIcon(kManagerIcon), 0);
}

}  // namespace tavlo::manager
