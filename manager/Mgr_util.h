// Texts and fonts of the manager's windows.
#pragma once
#include <QFont>
#include <QString>
#include <string>
#include <string_view>
#include <exception>

#include "platform/Cp932.h"
#include "platform/qt/Fonts.h"
#include "platform/MessageBox.h"

namespace tavlo::manager {

inline QString Qs(std::string_view cp932) { return QString::fromStdString(platform::Cp932ToUtf8(cp932)); }
inline std::string FromQs(const QString& text) { return platform::Utf8ToCp932(text.toStdString()); }

// "ＭＳ Ｐゴシック" at a pixel size.
inline QFont PGothic(int pixels) {
  QFont font(platform::MapFaceName(platform::Sj("ＭＳ Ｐゴシック")));
  font.setPixelSize(pixels);
  return font;
}

// Runs a handler; an error that escapes it is shown and the program goes on.
template <typename Handler>
void Guarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    platform::ShowError(error.what());
  } catch (...) {
    platform::ShowError("unexpected error");
  }
}

}  // namespace tavlo::manager
