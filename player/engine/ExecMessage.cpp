// The MsgDlg and SelectDlg executors: a message through the renderer, and a
// list of choices turned into clickable areas that jump to their pages.
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Colors.h"
#include "platform/Cp932.h"
#include "player/engine/History.h"
#include "player/engine/Main.h"
#include "player/text/MsgView3.h"
#include "platform/Trace.h"
#include "player/canvas/TrueCanvasCtrl.h"

namespace tavlo::player {

using platform::Trace;

namespace {

constexpr int32_t kDefaultFontSize = 16;
constexpr size_t kShownChoices = 20;

bool IsWindowNumber(int32_t win) { return win >= 0 && win < kWindowCount; }

int32_t FontSizeOf(const TOptParam& options) {
  return options.Size == 0 ? kDefaultFontSize : options.Size;
}

// Right and bottom edges that are not beyond left and top reach the
// image's edges; without "/POS:" this is the whole image.
TPosRect TextRect(const TOptParam& options, const platform::Surface& image) {
  TPosRect rect = TCmdCtrl::PosRect(options);
  if (rect.Left >= rect.Right) rect.Right = image.Width() - 1;
  if (rect.Top >= rect.Bottom) rect.Bottom = image.Height() - 1;
  return rect;
}

void SetImageFont(platform::Surface& image, int32_t size, platform::TColor color) {
  platform::TFontSpec font = image.Font();
  font.Size = size;
  font.Color = color;
  image.SetFont(font);
}

void SetImageFontColor(platform::Surface& image, platform::TColor color) {
  platform::TFontSpec font = image.Font();
  font.Color = color;
  image.SetFont(font);
}

// The block at (x, y) of the image; pixels outside it stay black.
platform::TBitmap ReadBlock(const platform::Surface& image, int x, int y, int w, int h) {
  platform::TBitmap block;
  block.Width = std::max(w, 0);
  block.Height = std::max(h, 0);
  block.Pixels.assign(static_cast<size_t>(block.Width) * block.Height, 0);
  if (block.Empty()) return block;
  std::vector<uint32_t*> rows(static_cast<size_t>(block.Height));
  for (int r = 0; r < block.Height; ++r) rows[r] = block.Row(r);
  image.GetPixels(x, y, block.Width, block.Height, rows.data());
  return block;
}

uint32_t BlockPixel(const platform::TBitmap& block, int x, int y) {
  if (x < 0 || y < 0 || x >= block.Width || y >= block.Height) return 0;
  return block.Row(y)[x];
}

// Per channel: the box colour where the letter coverage is 0, the
// background where it is full.
uint32_t MixChannels(uint32_t background, uint32_t box, uint32_t coverage) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t a = (coverage >> shift) & 0xFF;
    const uint32_t bg = (background >> shift) & 0xFF;
    const uint32_t fg = (box >> shift) & 0xFF;
    out |= ((bg * a + fg * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

// The letters' coverage: the text drawn white on black in the image's font.
platform::TBitmap TextCoverage(TPlayerDesktop& desktop, const platform::Surface& image,
                               const std::string& text, int w, int h) {
  const auto layer = desktop.CreateSurface(w, h);
  layer->FillRect(0, 0, w, h, platform::clBlack);
  platform::TFontSpec font = image.Font();
  font.Color = platform::clWhite;
  layer->SetFont(font);
  layer->TextOut(0, 0, text);
  return ReadBlock(*layer, 0, 0, w, h);
}

// Two states stacked: the choice as drawn, and the choice as a box in the
// text colour whose letters show the background.
platform::TBitmap HighlightImage(TPlayerDesktop& desktop, const platform::Surface& image,
                                 const platform::TBitmap& background, const std::string& text, int left,
                                 int top, int width, int height, platform::TColor boxColor) {
  platform::TBitmap out;
  out.Width = std::max(width, 0);
  out.Height = std::max(height, 0) * 2;
  out.Pixels.assign(static_cast<size_t>(out.Width) * out.Height, 0);
  if (out.Empty()) return out;
  const platform::TBitmap drawn = ReadBlock(image, left, top, out.Width, height);
  std::copy(drawn.Pixels.begin(), drawn.Pixels.end(), out.Pixels.begin());
  const int boxWidth = std::clamp(image.TextWidth(text), 0, out.Width);
  const platform::TBitmap coverage =
      boxWidth > 0 ? TextCoverage(desktop, image, text, boxWidth, height) : platform::TBitmap{};
  const uint32_t box = platform::ColorToPixel(platform::ColorToRGB(boxColor));
  for (int r = 0; r < height; ++r) {
    uint32_t* row = out.Row(height + r);
    for (int c = 0; c < out.Width; ++c) {
      const uint32_t bg = BlockPixel(background, left + c, top + r);
      row[c] = c < boxWidth ? MixChannels(bg, box, BlockPixel(coverage, c, r)) : bg;
    }
  }
  return out;
}

// The page name inside a target: the text between its first and its last
// character.
std::string PageNameOf(const std::string& target) {
  size_t lastStart = 0;
  for (size_t p = 0; p < target.size(); p += platform::CharLength(target, p)) lastStart = p;
  if (lastStart <= 1) return {};
  return target.substr(1, lastStart - 1);
}

bool IsTarget(const std::string& target) { return !target.empty() && target[0] == '$'; }

// The text of a kept message from the renderer's last page on.
std::string RestText(const std::string& text, int32_t restPosition) {
  if (restPosition <= 0) return text;
  const size_t start = static_cast<size_t>(restPosition - 1);
  return start < text.size() ? text.substr(start) : std::string();
}

// Trace events with as many fields as a selection has.
using TEventFn = void (*)(const std::vector<std::string_view>&);
template <size_t... I>
void EventOf(const std::vector<std::string_view>& fields, std::index_sequence<I...>) {
  Trace::Event({fields[I]...});
}
template <size_t N>
void EventN(const std::vector<std::string_view>& fields) {
  EventOf(fields, std::make_index_sequence<N>{});
}
template <size_t... N>
constexpr std::array<TEventFn, sizeof...(N)> MakeEventTable(std::index_sequence<N...>) {
  return {&EventN<N>...};
}
constexpr auto kEventsByCount = MakeEventTable(std::make_index_sequence<2 + 2 * kShownChoices>{});

void TraceEvent(const std::vector<std::string_view>& fields) {
  if (fields.size() < kEventsByCount.size()) kEventsByCount[fields.size()](fields);
}

void SetMessageWaits(TfrmMain& main, int32_t mode, int32_t speed) {
  std::array<int32_t, 3> waits;  // normal, fast, slow
  if (mode == mmLineKeyWait || mode == mmLineScroll)
    waits = {main.MsgLineWaitNormal, main.MsgLineWaitFast, main.MsgLineWaitSlow};
  else if (mode == mmCharKeyWait || mode == mmCharScroll)
    waits = {main.MsgCharWaitNormal, main.MsgCharWaitFast, main.MsgCharWaitSlow};
  else
    return;
  TMessageOut& out = *main.MessageOut;
  out.NormalWait = waits[0];
  out.FastWait = waits[1];
  out.SlowWait = waits[2];
  const int32_t current = waits[speed >= 0 && speed <= 2 ? speed : 0];
  // The renderer starts every output from its initial wait.
  out.CurrentWait = current;
  out.InitialWait = current;
}

// The message becomes part of the window's picture and of its history.
void KeepMessage(TfrmMain& main, int32_t win, const TCmdMsgDlg& record, const TPosRect& rect,
                 const std::string& text) {
  main.CanvasCtrl->GrabScreen(win);
  TCmdMsgDlg kept = record;
  KeepRectangleWritable(kept.Options, rect);
  kept.Text = RestText(text, main.MessageOut->RestPosition);
  if (kept.Mode != mmLineScroll && kept.Mode != mmCharScroll) kept.Mode = mmNone;
  main.WindowHistory[win].push_back(TCmdCtrl::BuildMsgDlg(kept));
}

bool AnyClickableArea(const TfrmMain& main) {
  return std::any_of(main.Windows.begin(), main.Windows.end(),
                     [](const auto& window) { return window->GetLastArea() >= 0; });
}

// Draws the choices into window `win` and adds their areas; answers how
// many were shown.
int32_t ShowChoices(TfrmMain& main, int32_t win, const TCmdSelectDlg& record) {
  TDisplayWindow& window = *main.Windows[win];
  platform::Surface& image = window.Image();
  const TPosRect rect = TextRect(record.Options, image);
  window.ClearAreasAndShow();

  const int32_t size = FontSizeOf(record.Options);
  SetImageFont(image, size, record.Options.Color);
  main.CanvasCtrl->ShowScreen(win, true);
  const platform::TBitmap background = ReadBlock(image, 0, 0, image.Width(), image.Height());
  const int32_t offset = std::min(size / 24 + 1, 4);
  const int32_t width = rect.Right - rect.Left;

  std::vector<std::string> traced;
  int32_t y = rect.Top;
  size_t i = 0;
  for (; i < kShownChoices && IsTarget(record.Targets[i]); ++i) {
    const std::string choice = main.Variables.Expand(record.Choices[i]);
    const int32_t height = image.TextHeight(choice);
    if (window.FontTypeShadow) {
      SetImageFontColor(image, window.FontTypeShadowColor);
      image.TextOut(rect.Left + offset, y + offset, choice);
    }
    SetImageFontColor(image, record.Options.Color);
    image.TextOut(rect.Left, y, choice);

    TCmdClickAble area;
    area.Book = main.CurrentBook;
    area.Page = PageNameOf(record.Targets[i]);
    area.ClearAll = false;
    area.ShowCursor = true;
    area.Call = false;
    area.Options.PosLeft = rect.Left;
    area.Options.PosRight = rect.Right;
    area.Options.PosTop = y;
    area.Options.PosBottom = y + height;
    area.Options.Win = win;
    if (main.SelectChange) {
      area.ImageCount = 2;
      window.AddAreaWithImage(area, HighlightImage(main.Desktop(), image, background, choice, rect.Left, y,
                                                   width, height, record.Options.Color));
    } else {
      area.ImageCount = 0;
      window.AddArea(area);
    }
    traced.push_back(choice);
    traced.push_back(area.Page);
    y += height;
  }
  image.Repaint();
  window.SelectionActive = true;
  main.ReaderChoicesShown(win, traced);

  if (Trace::Enabled()) {
    std::vector<std::string_view> fields{"SELECT"};
    fields.insert(fields.end(), traced.begin(), traced.end());
    TraceEvent(fields);
  }
  return static_cast<int32_t>(i);
}

}  // namespace

void TfrmMain::MsgDlg(const std::string& line) {
  const TCmdMsgDlg record = TCmdCtrl::ParseMsgDlg(line);
  const int32_t win = record.Options.Win;
  if (!IsWindowNumber(win)) return;
  TDisplayWindow& window = *Windows[win];
  platform::Surface& image = window.Image();

  const TPosRect rect = TextRect(record.Options, image);
  SetImageFont(image, FontSizeOf(record.Options), record.Options.Color);
  MessageOut->Image = &image;
  MessageOut->AreaLeft = rect.Left;
  MessageOut->AreaTop = rect.Top;
  MessageOut->AreaRight = rect.Right;
  MessageOut->AreaBottom = rect.Bottom;
  SetMessageWaits(*this, record.Mode, record.Speed);
  ApplyTextSpeed(record.Mode);
  MessageOut->EndWait = record.EndWait && !record.EngineWait;
  MessageOut->WaitAtBreak = record.WaitAtBreak;
  MessageOut->Shadow = window.FontTypeShadow;
  MessageOut->ShadowColor = window.FontTypeShadowColor;
  if (Options().AutoplayMs >= 0) MessageOut->AutoKeyWaitMs = Options().AutoplayMs;

  CanvasCtrl->ShowScreen(win, true);
  WaitState = wsMessage;
  const std::string text = Variables.Expand(record.Text);
  if (Trace::Enabled()) Trace::Event({"MSG", text});
  if (MessageOut->WaitsActive) Backlog.Add(text, record.Options.Color);  // not when a load replays it
  const bool waits = MessageOut->WaitsActive;
  if (waits && ReaderMessageStarts(text)) MessageOut->WaitsActive = false;
  try {
    MessageOut->Output(text, record.Mode);
  } catch (...) {
    MessageOut->WaitsActive = waits;
    WaitState = wsReady;
    throw;
  }
  MessageOut->WaitsActive = waits;
  if (waits) ReaderMessageShown();
  // Closing MainWindow during the output ends the player for good.
  if (WaitState != wsEnded)
    WaitState = record.EndWait && record.EngineWait ? wsKeyWait : wsReady;

  if (record.Keep) KeepMessage(*this, win, record, rect, text);
  window.DrawAreas();
}

void TfrmMain::SelectDlg(const std::string& line) {
  const TCmdSelectDlg record = TCmdCtrl::ParseSelectDlg(line);
  const int32_t win = record.Options.Win;
  const int32_t shown = IsWindowNumber(win) ? ShowChoices(*this, win, record) : 0;
  // A selection that shows nothing waits only when something can end it.
  const bool canEnd = shown > 0 || AnyClickableArea(*this) || record.Options.Time > 0 ||
                      record.Options.TimeHide > 0;
  WaitState = canEnd ? wsClickWait : wsReady;
}

}  // namespace tavlo::player
