// Start-menu shortcuts as freedesktop desktop entries. A shortcut folder
// below the Programs folder ($XDG_DATA_HOME/applications) is a category:
// the entry joins a sub-menu of the application menu of that name (nested
// folders give nested sub-menus).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tavlo::manager {

class TInstallConfig;

// The current user's Programs folder from the registry's shell folders
// ("Programs"). When the value is absent or empty it is set to
// $XDG_DATA_HOME/applications first.
std::string ProgramsFolder();

// Writes the desktop entry folder + LinkFileName(name): Name from name,
// Exec opening target with its default program (or running it when it is a
// program), Path the working folder, Icon the icon file (an .ico converted
// to a PNG beside the entry; a name without a folder is a theme icon name),
// Categories Game and the menu of the folder. Replaces an entry of that
// name. The icon index is not used. Answers whether the entry was written.
bool CreateShellLink(std::string_view folder, std::string_view name, std::string_view target,
                     std::string_view description, std::string_view workingFolder,
                     std::string_view iconFile, int32_t iconIndex);

// The title's shortcut in the category's folder, named by the title's id
// (TitleEntryFileName) and showing its title; nothing for an empty
// category. installFolder is the folder of the title's install.txt. Without
// an icon file the title gets DefIcon.ico from the program folder when there
// is one, else our default title icon.
void CreateTitleShortcut(const TInstallConfig& settings, std::string_view installFolder,
                         std::string_view category);
// Deletes the file CreateTitleShortcut made (and its icon), and an entry an
// earlier version named after the title; the folder stays.
bool DeleteTitleShortcut(std::string_view category, const TInstallConfig& settings);
std::string TitleShortcutPath(std::string_view category, std::string_view tavloId);
// "io.github.tavlo.Title_" + the id in ASCII (letters and digits kept, every
// other UTF-8 byte as "_" and two hex digits) + ".desktop".
std::string TitleEntryFileName(std::string_view tavloId);

// Theme names of our icons.
inline constexpr std::string_view kPlayerIcon = "io.github.tavlo.TavloRun";
inline constexpr std::string_view kManagerIcon = "io.github.tavlo.TavloDesk";
inline constexpr std::string_view kTitleIcon = "io.github.tavlo.Title";
// A file of ours (native path) below share/ beside the programs' folder, or
// empty when it is not there.
std::string ShippedFile(std::string_view relative);
// The catalogue picture of a title without one: defimage.bmp in the program
// folder when it is there, else ours (share/tavlo/defimage.bmp), else the
// program folder's name all the same.
std::string DefaultCatalogImage();
// An icon of ours for a desktop entry: its theme name when the desktop
// searches our share/ folder (installed programs), else the path (CP932) of
// its picture there (a build folder), else empty.
std::string ShippedIcon(std::string_view themeName);

// The manager's own shortcut in the category's folder.
void CreateManagerShortcut(std::string_view category);

// Programs folder + the category's parts + "/". Parts are split at "\" and
// "/"; empty parts, "." and ".." are dropped, so the folder stays below the
// Programs folder.
std::string CategoryFolder(std::string_view category);

// The file name of a link: name without a trailing ".lnk", with separators
// and control characters replaced by "_" (and a leading "." too), plus
// ".desktop".
std::string LinkFileName(std::string_view name);

// Desktop entry value forms (UTF-8 in, UTF-8 out).
// Text for XML content and attribute values.
std::string EscapeXml(std::string_view text);
std::string EscapeDesktopValue(std::string_view text);  // \\ \n \t \r
// An Exec argument: bare when it holds no reserved character, else "..."
// with \" \` \$ \\; % doubled either way.
std::string QuoteExecArgument(std::string_view argument);

}  // namespace tavlo::manager
