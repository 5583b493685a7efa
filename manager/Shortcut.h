// Start-menu shortcuts as freedesktop desktop entries. A shortcut folder
// below the Programs folder ($XDG_DATA_HOME/applications) is a category:
// the entry joins a sub-menu of the application menu of that name (nested
// folders give nested sub-menus).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tavlo {

class TInstallConfig;

// The current user's Programs folder from the registry's shell folders
// ("Programs"). When the value is absent or empty it is set to
// $XDG_DATA_HOME/applications first.
std::string ProgramsFolder();

// Writes the desktop entry folder + LinkFileName(name): Name from name,
// Exec opening target with its default program (or running it when it is a
// program), Path the working folder, Icon the icon file (an .ico converted
// to a PNG beside the entry). Replaces an entry of that name. The icon
// index is not used. Answers whether the entry was written.
bool CreateShellLink(std::string_view folder, std::string_view name, std::string_view target,
                     std::string_view description, std::string_view workingFolder,
                     std::string_view iconFile, int32_t iconIndex);

// The title's shortcut in the category's folder; nothing for an empty
// category. installFolder is the folder of the title's install.txt.
void CreateTitleShortcut(const TInstallConfig& settings, std::string_view installFolder,
                         std::string_view category);
// Deletes the file CreateTitleShortcut made (and its icon); the folder stays.
bool DeleteTitleShortcut(std::string_view category, std::string_view title);
std::string TitleShortcutPath(std::string_view category, std::string_view title);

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
std::string QuoteExecArgument(std::string_view argument);  // "..." with \" \` \$ \\ and %%

}  // namespace tavlo
