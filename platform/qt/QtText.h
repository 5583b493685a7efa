// Texts at the Qt edge: CP932 inside, QString (UTF-16) in the widgets.
#pragma once
#include <QString>
#include <string>
#include <string_view>

#include "platform/Cp932.h"

namespace tavlo::platform {

// CP932 -> QString; bytes that do not convert become U+FFFD.
inline QString ToQString(std::string_view cp932) { return QString::fromStdString(Cp932ToUtf8(cp932)); }
// QString -> CP932; characters CP932 lacks become "?".
inline std::string FromQString(const QString& text) { return Utf8ToCp932(text.toStdString()); }

}  // namespace tavlo::platform
