// The Graphic executor: a picture, or a part of it, composed onto a
// window's screen canvas and shown at once, later or through an effect.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/Bitmap.h"
#include "platform/Cp932.h"
#include "player/engine/History.h"
#include "player/engine/Main.h"
#include "platform/MessageBox.h"
#include "player/canvas/TrueCanvasCtrl.h"
#include "player/canvas/Truecnvs.h"
#include "player/resources/ca_ctrl.h"

namespace tavlo::player {

namespace {

bool IsWindowNumber(int32_t win) { return win >= 0 && win < kWindowCount; }

int32_t Saturate(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// The target rectangle shrunk to the part of the picture from (X, Y) on;
// an edge that is not beyond its opposite takes the picture's extent.
TPosRect ClipTarget(const TCmdGraphic& record, int32_t pictureWidth, int32_t pictureHeight) {
  TPosRect rect = TCmdCtrl::PosRect(record.Options);
  const int64_t spanX = int64_t(pictureWidth) - 1 - record.X;
  const int64_t spanY = int64_t(pictureHeight) - 1 - record.Y;
  if (rect.Right <= rect.Left || int64_t(rect.Right) - rect.Left > spanX)
    rect.Right = Saturate(rect.Left + spanX);
  if (rect.Bottom <= rect.Top || int64_t(rect.Bottom) - rect.Top > spanY)
    rect.Bottom = Saturate(rect.Top + spanY);
  return rect;
}

int32_t Extent(int32_t first, int32_t last) { return Saturate(int64_t(last) - first + 1); }

void Compose(TTrueCanvasCtrl& canvas, int32_t win, const TCmdGraphic& record,
             const platform::TBitmap& picture, const TPosRect& rect) {
  TTC& source = canvas.GetSourceDC(win);
  if (record.Stretch) {
    canvas.SetSourceSize(win, picture.Width, picture.Height);
    LoadBitmapIntoCanvas(picture, source);
    canvas.StretchDrawSource(win, rect.Left, rect.Top, rect.Right, rect.Bottom);
    return;
  }
  const int32_t w = std::max(Extent(rect.Left, rect.Right), 0);
  const int32_t h = std::max(Extent(rect.Top, rect.Bottom), 0);
  canvas.SetSourceSize(win, w, h);
  CopyBitmapToCanvas(picture, record.X, record.Y, w, h, source, 0, 0);
  canvas.DrawSource(win, rect.Left, rect.Top);
}

void ShowPicture(TTrueCanvasCtrl& canvas, TDisplayWindow& window, int32_t win,
                 const TCmdGraphic& record, const TPosRect& rect) {
  if (record.Effect == 0) {
    canvas.ShowScreen(win, record.ShowNow);
    window.DrawPending = !record.ShowNow;
    return;
  }
  const bool ran = canvas.RunEffect(record.Effect, win, rect.Left, rect.Top,
                                    Extent(rect.Left, rect.Right), Extent(rect.Top, rect.Bottom));
  if (!ran) canvas.ShowScreen(win, true);
  window.DrawPending = false;
}

}  // namespace

void TfrmMain::Graphic(const std::string& line) {
  platform::TBitmap picture;
  TCmdGraphic record = TCmdCtrl::ParseGraphic(line);
  if (!AccessControl->LoadPicture(record.FileName, picture)) {
    const std::string text =
        platform::Sj("画像ファイル「") + record.FileName +
        platform::Sj("」の読み込みに失敗しました\nこのファイルが存在しないか、このファイルを読み込むためのSusieプラグインが必要です。");
    const platform::BoxAnswer answer =
        platform::MessageBox(platform::BoxKind::Error, platform::BoxButtons::AbortIgnore, text);
    if (answer == platform::BoxAnswer::Abort) EndPlayer("exit");
    return;
  }
  const TPosRect rect = ClipTarget(record, picture.Width, picture.Height);
  const int32_t win = record.Options.Win;
  if (!IsWindowNumber(win)) return;
  TDisplayWindow& window = *Windows[win];

  // The backup holds what the window showed before this series of drawing.
  if (!window.DrawPending) CanvasCtrl->SaveScreen(win);
  CanvasCtrl->HalfTone = record.HalfTone;
  CanvasCtrl->Transparent = record.Transparent;
  CanvasCtrl->KeyFromPicture = record.KeyFromPicture;
  CanvasCtrl->KeyColor = record.Options.Color;
  Compose(*CanvasCtrl, win, record, picture, rect);
  ShowPicture(*CanvasCtrl, window, win, record, rect);

  window.DrawAreas();
  // The replay draws without the transition, at the same place.
  record.Effect = 0;
  KeepRectangleWritable(record.Options, rect);
  WindowHistory[win].push_back(TCmdCtrl::BuildGraphic(record));
}

}  // namespace tavlo::player
