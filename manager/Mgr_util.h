// Fonts and error handling of the manager's windows.
#pragma once
#include <QFont>
#include <QString>
#include <string>
#include <string_view>
#include <exception>

#include "platform/Cp932.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/QtText.h"
#include "platform/MessageBox.h"

namespace tavlo::manager {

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
