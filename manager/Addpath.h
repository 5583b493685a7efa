// Folder helpers of the manager: separators, folder tests and creation, and
// the folders the manager works in. Paths are CP932 texts; "\" and "/" both
// separate folders, and "/" is the one the manager writes.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/IntConv.h"

namespace tavlo::manager {

constexpr char PathDelim = '/';

// True when the character starting at text[pos] is "\" or "/" (the trail
// byte of a double-byte character never is).
bool IsPathDelimiterAt(std::string_view path, size_t pos);

// path itself when its last character is a separator, otherwise path + "/";
// an empty path gives "/".
std::string WithTrailingBackslash(std::string_view path);
// path without its last character when that is a separator.
std::string WithoutTrailingBackslash(std::string_view path);

bool FolderExists(std::string_view path);
// A folder the user may write in: write permission granted, and not marked
// read-only by having no write bit at all (which holds even for root).
bool FolderWritable(std::string_view path);

// Creates the folder and every missing parent, outermost first, each under
// its exact name (a folder differing only in letter case does not count, so
// files can then be written by the exact path). Throws
// platform::EInOutError for an empty path; a folder that cannot be made is not
// reported (the next file operation in it fails instead).
void CreateFolderPath(std::string_view path);

// Folder of the running program (programs, plug-ins, icons), with a
// trailing separator.
std::string ProgramFolder();

// The folder that holds "Tavlos.ini", the installed titles and
// "_install.txt", with a trailing separator: the folder set by
// SetManagerFolder, else the program folder when it is writable, else
// $XDG_DATA_HOME/TavloDesk/. Chosen at the first call and created.
std::string ManagerFolder();
// Sets the manager folder (for --root); an empty text returns to the
// automatic choice. Relative folders are taken from the working folder.
void SetManagerFolder(std::string_view folder);
// The automatic choice for a program folder: itself when writable, else
// $XDG_DATA_HOME/TavloDesk/ (with trailing separators).
std::string AutomaticManagerFolder(std::string_view programFolder);

// $XDG_DATA_HOME and $XDG_CONFIG_HOME (or their defaults below the home
// folder) as CP932 texts without a trailing separator.
std::string XdgDataHome();
std::string XdgConfigHome();

}  // namespace tavlo::manager
