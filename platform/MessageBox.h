// Modal message boxes. Texts are CP932. In unattended mode (--unattended or
// TAVLO_UNATTENDED=1) nothing is shown: the kind and text are logged to
// stderr and the default answer is taken (OK, Ignore, Yes).
#pragma once
#include <string>
#include <string_view>

namespace tavlo::platform {

enum class BoxKind { Warning, Error, Info, Question };
enum class BoxButtons { Ok, AbortIgnore, YesNo };
enum class BoxAnswer { Ok, Abort, Ignore, Yes, No };

const char* BoxKindName(BoxKind kind);      // "warning", "error", "info", "question"
const char* BoxAnswerName(BoxAnswer answer);  // "OK", "Abort", "Ignore", "Yes", "No"
BoxAnswer DefaultAnswer(BoxButtons buttons);

// Shows the box (or logs it) and writes a BOX trace event.
BoxAnswer MessageBox(BoxKind kind, BoxButtons buttons, std::string_view text,
                     std::string_view caption = {});

// Shorthands for the common forms.
inline void ShowWarning(std::string_view text) { MessageBox(BoxKind::Warning, BoxButtons::Ok, text); }
inline void ShowError(std::string_view text) { MessageBox(BoxKind::Error, BoxButtons::Ok, text); }

// Unattended mode; also switched on by the environment variable
// TAVLO_UNATTENDED=1 at the first query.
bool Unattended();
void SetUnattended(bool on);

// Where boxes go when they are shown for real (installed by the Qt layer).
class MessageBoxBackend {
 public:
  virtual ~MessageBoxBackend() = default;
  virtual BoxAnswer Show(BoxKind kind, BoxButtons buttons, std::string_view text,
                         std::string_view caption) = 0;
};
void SetMessageBoxBackend(MessageBoxBackend* backend);

// Tests can watch every box, whatever the mode; the observer sees the text
// and may choose the answer (returning true to override).
using BoxObserver = bool (*)(void* context, BoxKind, BoxButtons, std::string_view text,
                             BoxAnswer& answer);
void SetBoxObserver(BoxObserver observer, void* context);

}  // namespace tavlo::platform
