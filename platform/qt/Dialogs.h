// Small desktop services: the modal text-input box, opening a file with the
// desktop's program for it, and the list of installed fonts. Texts are CP932.
#pragma once
#include <string>
#include <vector>

namespace tavlo::platform {

// Modal one-line text input. `value` is the initial text and, after OK, the
// entered one. Answers true for OK, false for Cancel (value unchanged). In
// unattended mode nothing is shown: the prompt is logged to stderr and the
// initial value is the answer (true). An empty caption means the
// application's title.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

// Opens a file with the desktop's program for it ("xdg-open PATH"), started
// in `workDir` with an argument list, never through a shell; a relative
// path or folder is taken from the current folder and handed on absolute.
// Answers false when it cannot be started. With a failure text, a warning
// box with it and the path also says when the opener cannot start or ends
// with a failure status. TAVLO_OPENER names another program to use instead
// of xdg-open; in unattended mode without it nothing is started: the path is
// logged to stderr and the answer is true.
bool OpenWithDesktop(const std::string& cp932Path, const std::string& cp932WorkDir,
                     const std::string& cp932FailureText = {});

// The installed font families, plus the Windows Japanese face names that
// are mapped to installed fonts (see Fonts.h). CP932, sorted, no repeats.
std::vector<std::string> InstalledFontNames();
// Whether a face name is in that list (ASCII letters compared without case).
bool FontInstalled(const std::string& cp932Name);

}  // namespace tavlo::platform
