// Registering the system with the desktop: file types (a shared-mime-info
// package per type, desktop entries of the player and the manager that
// declare them, defaults in mimeapps.list), the uninstaller entry and the
// manager's own shortcut.
#pragma once
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavlo::manager {

// Raised when a registration file cannot be written; the text says which.
class ERegistrationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class FileTypeProgram { Manager, Player };

struct TFileType {
  std::string_view Extension;  // ".tvi"
  std::string_view ClassName;  // "tvifile"
  FileTypeProgram Program;
  std::string Description;  // CP932
  std::string Verb;         // CP932
  std::string_view MimeType;
  std::string_view Magic;  // content that identifies the type, or empty
  std::string_view SubClassOf;
};

// .tvi, .tvs and .tvp, in this order.
const std::array<TFileType, 3>& FileTypes();

// Native paths of the two programs: the running manager and the player
// beside it.
std::string ManagerProgramPath();
std::string PlayerProgramPath();

// Where the registration goes (native paths).
std::string MimePackageFile(const TFileType& type);
std::string MimeIconFile(const TFileType& type);
std::string DesktopEntryId(FileTypeProgram program);
std::string DesktopEntryFile(FileTypeProgram program);
std::string MimeAppsListFile();

// Associates the type: its MIME package, icon, the program's desktop entry
// and the default in mimeapps.list. Throws ERegistrationError.
void AssociateFileType(const TFileType& type);
// Removes exactly what AssociateFileType made; a default that names another
// program stays.
void RemoveFileType(const TFileType& type);
bool FileTypeAssociated(const TFileType& type);

// Runs update-mime-database and update-desktop-database on the user's data
// folder when they are installed (argument lists, no shell).
void RefreshDesktopCaches();

// Opens file (CP932) with its default program through the desktop
// (xdg-open, or the program named by TAVLO_OPENER), in workFolder. False
// when the opener could not be started or ended with a failure within a few
// seconds.
bool OpenWithDefaultProgram(std::string_view file, std::string_view workFolder);

// The uninstaller entry in the registry (local machine). Throws
// ERegistrationError.
void RegisterUninstaller();
inline constexpr std::string_view kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TavloPlayer2";

// What the settings dialog was confirmed with.
struct TConfigChoices {
  bool ExtLinkChange = false;
  std::array<bool, 3> ExtLink{true, true, true};  // in the order of FileTypes()
  bool RegistUninstaller = false;
  bool RegistStartMenu = false;
  std::string Category;  // CP932
  bool StartingClose = true;
};

// Applies the choices. A registration that fails is reported in an error
// box, the remaining steps are skipped and the answer is false.
bool ApplyConfig(const TConfigChoices& choices);

// The same for the file types alone: associates the checked ones and
// removes the others, then refreshes the caches once. Throws
// ERegistrationError.
void ApplyFileTypes(const std::array<bool, 3>& associate);

// A small picture for the type's icon: the class's .ico beside the program
// when there is one, else one drawn here. PNG bytes.
std::string FileTypeIconPng(const TFileType& type);

}  // namespace tavlo::manager
