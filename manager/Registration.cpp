/*
 * Registers the Tavlo file types with the desktop, opens files through it and applies the choices
 * of the settings dialog. A type is described by files under the user's data folder: a MIME
 * package, an icon and its program's desktop entry, plus a default in mimeapps.list. The MIME
 * package's existence is the sole record that a type is associated, so it is written or removed
 * before the desktop entry is rebuilt from it. ApplyFileTypes goes through the types and then
 * refreshes the desktop's caches once. Failed writes travel as exceptions up to ApplyConfig, which
 * shows them.
 */
#include "manager/Registration.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "manager/Addpath.h"
#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "manager/Icon_png.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "manager/Shortcut.h"

extern char** environ;

namespace tavlo::manager {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMimeNamespace = "http://www.freedesktop.org/standards/shared-mime-info";
constexpr std::string_view kDefaultsSection = "[Default Applications]";

std::string DataHome() { return platform::XdgDataHome(); }
std::string ConfigHome() { return platform::XdgConfigHome(); }

std::string WriteFailedText(const std::string& nativePath) {
  return platform::Sj("登録情報を書き込めません\n") + platform::FromNativePath(nativePath);
}

// Writes a file beside its final name and renames it over; throws on failure.
void WriteNativeFile(const std::string& path, std::string_view bytes) {
  platform::MakeFolders(fs::path(path).parent_path().string());
  const std::string work = path + ".tmp";
  // The work file lies in the same folder, so the rename replaces the target in one step and a
  // reader finds either the old or the new content. close comes before the check because buffered
  // bytes may fail only when flushed.
  std::ofstream out(work, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out || std::rename(work.c_str(), path.c_str()) != 0) {
    std::remove(work.c_str());
    throw ERegistrationError(WriteFailedText(path));
  }
}

// The error code is dropped: a file that is already absent counts as removed.
void RemoveNativeFile(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// A missing file reads as empty text, so UpdateDefault can start from nothing.
std::string ReadNativeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Icon names cannot hold a slash: "text/x-tavlo-script" becomes "text-x-tavlo-script". The MIME
// package and the icon's file name both use this, so they must stay in step.
std::string IconName(const TFileType& type) {
  std::string name(type.MimeType);
  for (char& c : name)
    if (c == '/') c = '-';
  return name;
}

// The glob matches by extension, for example "*.tvp". A type with a Magic is also recognised by
// its first bytes, so a .tvp file starting with "TVL21" is known under another name too. Texts are
// converted because the XML declares UTF-8.
std::string MimePackage(const TFileType& type) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mime-info xmlns=\"";
  xml += std::string(kMimeNamespace) + "\">\n";
  xml += "  <mime-type type=\"" + std::string(type.MimeType) + "\">\n";
  xml += "    <comment>" + EscapeXml(platform::Cp932ToUtf8(type.Description)) + "</comment>\n";
  if (!type.SubClassOf.empty()) xml += "    <sub-class-of type=\"" + std::string(type.SubClassOf) + "\"/>\n";
  xml += "    <icon name=\"" + IconName(type) + "\"/>\n";
  if (!type.Magic.empty()) {
    xml += "    <magic priority=\"60\">\n";
    xml += "      <match type=\"string\" offset=\"0\" value=\"" + EscapeXml(type.Magic) + "\"/>\n";
    xml += "    </magic>\n";
  }
  xml += "    <glob pattern=\"*" + std::string(type.Extension) + "\"/>\n";
  xml += "  </mime-type>\n</mime-info>\n";
  return xml;
}

std::string ProgramPathFor(FileTypeProgram program) {
  return program == FileTypeProgram::Manager ? ManagerProgramPath() : PlayerProgramPath();
}

// The desktop entry of a program declaring the types associated with it;
// removed when there are none.
void UpdateDesktopEntry(FileTypeProgram program) {
  std::string mimeTypes;
  std::string verb;
  // Collects the program's types that are associated at this moment. With both player types on,
  // the result is "text/x-tavlo-script;application/x-tavlo-title;".
  for (const auto& type : FileTypes()) {
    if (type.Program != program || !FileTypeAssociated(type)) continue;
    mimeTypes += std::string(type.MimeType) + ";";
    verb = type.Verb;
  }
  const std::string file = DesktopEntryFile(program);
  if (mimeTypes.empty()) {
    RemoveNativeFile(file);
    return;
  }
  const bool manager = program == FileTypeProgram::Manager;
  std::string entry = "[Desktop Entry]\nType=Application\n";
  const std::string name = manager ? platform::Sj("Tavloマネージャー") : platform::Sj("Tavloプレーヤー");
  entry += "Name=" + EscapeDesktopValue(platform::Cp932ToUtf8(name)) + "\n";
  // Cuts the menu mnemonic, so a verb ending in "(&O)" keeps just the text before it. Searching
  // bytes works in CP932, where neither character can be the second byte of a double-byte one.
  if (const size_t mnemonic = verb.find("(&"); mnemonic != std::string::npos) verb.resize(mnemonic);
  entry += "GenericName=" + EscapeDesktopValue(platform::Cp932ToUtf8(verb)) + "\n";
  // %f stays outside the quoted argument, since the desktop replaces it with the file's path only
  // when it stands unquoted.
  entry += "Exec=" + EscapeDesktopValue(QuoteExecArgument(ProgramPathFor(program))) + " %f\n";
  if (const std::string icon = ShippedIcon(manager ? kManagerIcon : kPlayerIcon); !icon.empty())
    entry += "Icon=" + EscapeDesktopValue(icon.find('/') == std::string::npos ? icon : platform::ToNativePath(icon)) +
             "\n";
  // NoDisplay keeps the entry out of the application menu while it can still open files.
  entry += "Terminal=false\nNoDisplay=true\n";
  entry += "MimeType=" + mimeTypes + "\n";
  WriteNativeFile(file, entry);
}

// Sets the default program of mimeType in mimeapps.list to id, or removes
// the default when it is id.
void UpdateDefault(std::string_view mimeType, const std::string& id, bool set) {
  const std::string file = MimeAppsListFile();
  std::vector<std::string> lines;
  {
    std::istringstream in(ReadNativeFile(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  // The "=" belongs to the key so that a longer type name with the same beginning does not match.
  const std::string key = std::string(mimeType) + "=";
  const std::string ours = key + id + ";";
  std::vector<std::string> out;
  bool inDefaults = false;
  bool sectionSeen = false;
  for (const auto& line : lines) {
    if (!line.empty() && line.front() == '[') {
      inDefaults = line == kDefaultsSection;
      out.push_back(line);
      if (inDefaults && set && !sectionSeen) out.push_back(ours);
      sectionSeen = sectionSeen || inDefaults;
      continue;
    }
    const bool isKey = inDefaults && line.compare(0, key.size(), key) == 0;
    // When removing, a line goes only if it names exactly our entry, with or without the final
    // semicolon; a default the user gave to another program stays.
    if (isKey && (set || line == ours || line == key + id)) continue;
    out.push_back(line);
  }
  // A missing or sectionless file gets the section at its end.
  if (set && !sectionSeen) {
    out.push_back(std::string(kDefaultsSection));
    out.push_back(ours);
  }
  // With nothing changed the file is not rewritten, and removing a default does not create an
  // empty one.
  if (out == lines) return;
  std::string text;
  for (const auto& line : out) text += line + "\n";
  WriteNativeFile(file, text);
}

bool ToolInstalled(const char* tool) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

// The caches are a convenience, so a missing tool is passed over and its exit status is ignored.
// The wait makes the tools run one after the other and is repeated when a signal interrupts it.
void RunTool(const char* tool, const std::string& argument) {
  if (!ToolInstalled(tool)) return;
  std::string program(tool);
  std::string arg(argument);
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, tool, nullptr, nullptr, argv, environ) != 0) return;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// 32 x 32 document picture with a folded corner and a band in the type's
// colour.
std::string DrawnIcon(const TFileType& type) {
  constexpr uint32_t kSize = 32;
  uint32_t band = 0x3070C0;  // script: blue
  if (type.Program == FileTypeProgram::Manager) band = 0x30A040;  // install: green
  else if (!type.Magic.empty()) band = 0xC04030;                  // packed title: red
  // Pixels start as zero, which is transparent; put writes red, green, blue and full opacity, so
  // 0x3070C0 becomes the bytes 30 70 C0 FF.
  std::string rgba(kSize * kSize * 4, '\0');
  const auto put = [&](uint32_t x, uint32_t y, uint32_t rgb) {
    const size_t at = (y * kSize + x) * 4;
    rgba[at] = static_cast<char>(rgb >> 16);
    rgba[at + 1] = static_cast<char>(rgb >> 8);
    rgba[at + 2] = static_cast<char>(rgb);
    rgba[at + 3] = static_cast<char>(0xFF);
  };
  constexpr uint32_t left = 5, right = 26, top = 2, bottom = 29, fold = 7;
  for (uint32_t y = top; y <= bottom; ++y) {
    for (uint32_t x = left; x <= right; ++x) {
      const bool inFold = x > right - fold && y < top + fold;
      // Cuts the corner along a diagonal. right - fold is 19, so in row 4, two below the top, x =
      // 21 is the dark edge and x from 22 on stays transparent.
      if (inFold && (x - (right - fold)) > (y - top)) continue;
      const bool edge = x == left || x == right || y == top || y == bottom ||
                        (inFold && (x - (right - fold)) == (y - top));
      uint32_t colour = edge ? 0x404040 : 0xFFFFFF;
      if (!edge && y >= 18 && y <= 25) colour = band;
      put(x, y, colour);
    }
  }
  return EncodePng(kSize, kSize, rgba);
}

}  // namespace

// The order is part of the interface: ApplyFileTypes pairs its flags with these positions, 0 for
// .tvi, 1 for .tvs and 2 for .tvp.
const std::array<TFileType, 3>& FileTypes() {
  static const std::array<TFileType, 3> types{{
      {".tvi", "tvifile", FileTypeProgram::Manager, platform::Sj("インストールファイル"), platform::Sj("インストール(&I)"),
       "application/x-tavlo-install", "", ""},
      {".tvs", "tvsfile", FileTypeProgram::Player, platform::Sj("Tavloファイル"), platform::Sj("Tavloを開く(&O)"),
       "text/x-tavlo-script", "", "text/plain"},
      {".tvp", "tvpfile", FileTypeProgram::Player, platform::Sj("Tavloファイル"), platform::Sj("Tavloを開く(&O)"),
       "application/x-tavlo-title", "TVL21", ""},
  }};
  return types;
}

std::string ManagerProgramPath() { return platform::ProgramPath(); }
std::string PlayerProgramPath() { return platform::ProgramDirectory() + "/TavloRun"; }

std::string MimePackageFile(const TFileType& type) {
  return DataHome() + "/mime/packages/tavlo-" + std::string(type.ClassName) + ".xml";
}

std::string MimeIconFile(const TFileType& type) {
  return DataHome() + "/icons/hicolor/32x32/mimetypes/" + IconName(type) + ".png";
}

// Serves both as the file name under applications and as the value in mimeapps.list; the default
// works only while the two agree.
std::string DesktopEntryId(FileTypeProgram program) {
  return program == FileTypeProgram::Manager ? "tavlo-tavlodesk.desktop" : "tavlo-tavlorun.desktop";
}

std::string DesktopEntryFile(FileTypeProgram program) {
  return DataHome() + "/applications/" + DesktopEntryId(program);
}

std::string MimeAppsListFile() { return ConfigHome() + "/mimeapps.list"; }

// Prefers an icon file named after the type's class in the program folder, such as tvifile.ico; if
// it is missing or cannot be converted, the drawn picture takes its place.
std::string FileTypeIconPng(const TFileType& type) {
  const std::string ico = ProgramFolder() + std::string(type.ClassName) + ".ico";
  if (const auto bytes = platform::ReadWholeFile(ico))
    if (auto png = IcoToPng(*bytes)) return *png;
  return DrawnIcon(type);
}

bool FileTypeAssociated(const TFileType& type) {
  std::error_code ec;
  return fs::is_regular_file(MimePackageFile(type), ec);
}

// The package is written first because UpdateDesktopEntry lists the types whose package exists; in
// another order this type would be left out.
void AssociateFileType(const TFileType& type) {
  WriteNativeFile(MimePackageFile(type), MimePackage(type));
  WriteNativeFile(MimeIconFile(type), FileTypeIconPng(type));
  UpdateDesktopEntry(type.Program);
  UpdateDefault(type.MimeType, DesktopEntryId(type.Program), true);
}

// With the package gone, the rebuilt desktop entry omits this type but keeps the program's others:
// without .tvs the player's entry still declares .tvp. The entry disappears with its last type.
void RemoveFileType(const TFileType& type) {
  RemoveNativeFile(MimePackageFile(type));
  RemoveNativeFile(MimeIconFile(type));
  UpdateDesktopEntry(type.Program);
  UpdateDefault(type.MimeType, DesktopEntryId(type.Program), false);
}

void RefreshDesktopCaches() {
  const std::string data = DataHome();
  std::error_code ec;
  // The tool expects the mime folder, not its packages subfolder, but has nothing to do unless the
  // latter exists.
  if (fs::is_directory(data + "/mime/packages", ec)) RunTool("update-mime-database", data + "/mime");
  if (fs::is_directory(data + "/applications", ec)) RunTool("update-desktop-database", data + "/applications");
}

void ApplyFileTypes(const std::array<bool, 3>& associate) {
  const auto& types = FileTypes();
  for (size_t i = 0; i < types.size(); ++i) {
    if (associate[i]) AssociateFileType(types[i]);
    else RemoveFileType(types[i]);
  }
  RefreshDesktopCaches();
}

// Starts the opener and judges it by how it ends. The caller waits up to three seconds per poll;
// an opener still running then counts as a success.
bool OpenWithDefaultProgram(std::string_view file, std::string_view workFolder) {
  const char* opener = std::getenv("TAVLO_OPENER");
  std::string program = opener && *opener ? opener : "xdg-open";
  std::string native = platform::ToNativePath(file);
  const std::string folder = platform::ToNativePath(workFolder);
  char* argv[] = {program.data(), native.data(), nullptr};
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  // Changes the folder in the child alone, so the manager's own working folder is untouched.
  if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  // An opener that fails ends at once with a non-zero status; a generic one
  // that succeeded may run the title's program in the foreground until the
  // title ends, and is then left running.
  constexpr int kFailureDeadlineMs = 3000;
  // A pidfd becomes readable when the process ends, which lets poll wait with a time limit. Where
  // the kernel offers none, ended stays false and the start is taken as successful.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool ended = false;
  if (pidfd >= 0) {
    pollfd waitOn{pidfd, POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(&waitOn, 1, kFailureDeadlineMs)) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
    ended = ready > 0;
  }
  if (!ended) {
    // Collects the opener's status whenever it ends, so no zombie remains while the manager runs
    // on. pid is captured by value because this function returns at once.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return true;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An opener killed by a signal counts as failed, like one with a non-zero status.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void RegisterUninstaller() {
  try {
    platform::TRegistry registry(platform::RootKey::LocalMachine);
    if (!registry.OpenKey(kUninstallKey, true))
      throw ERegistrationError(WriteFailedText(platform::TRegistry::HiveFilePath(platform::RootKey::LocalMachine)));
    registry.WriteString("DisplayName", platform::Sj("Tavloプレーヤー２"));
    registry.WriteString("UninstallString", ProgramFolder() + "Uninstall");
    registry.CloseKey();
  } catch (const platform::ERegistryException& error) {
    // Turned into the type the rest of the code throws, so callers meet one kind of registration
    // error.
    throw ERegistrationError(error.what());
  }
}

// File types come first, then the uninstaller; an error in either is shown, ends the work with
// false and skips the Start-menu shortcut. A failed shortcut still gives true.
bool ApplyConfig(const TConfigChoices& choices) {
  try {
    if (choices.ExtLinkChange) ApplyFileTypes(choices.ExtLink);
    if (choices.RegistUninstaller) RegisterUninstaller();
  } catch (const std::exception& error) {
    platform::ShowError(error.what());
    return false;
  }
  if (choices.RegistStartMenu && !choices.Category.empty()) {
    try {
      CreateManagerShortcut(choices.Category);
    } catch (const std::exception&) {
      // A shortcut that cannot be made is not reported.
    }
  }
  return true;
}

}  // namespace tavlo::manager
