// Prints the width and height of "あいう" at 16 points in IPAPGothic, for
// comparing measurements under different screen settings.
#include <cstdio>

#include "platform/Cp932.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtSurface.h"

int main(int argc, char** argv) {
  auto platform = tavlo::platform::InitPlatform(argc, argv, "qt_font_probe");
  tavlo::platform::QImageSurface surface(64, 32);
  tavlo::platform::TFontSpec spec;
  spec.Name = tavlo::platform::Sj("ＭＳ Ｐゴシック");
  spec.Size = 16;
  surface.SetFont(spec);
  const std::string text = tavlo::platform::Sj("あいう");
  std::printf("%d %d\n", surface.TextWidth(text), surface.TextHeight(text));
  return 0;
}
