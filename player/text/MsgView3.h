// TMessageOut, the message renderer: lays a message text out in a rectangle of a window
// image (line breaks, inline tags, pages) and reveals it all at once, line
// by line or character by character, with timed waits, key waits and
// scrolling. Scrolling draws the lines again at their new places, so a
// scrolled page is the same picture as one written directly.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Colors.h"
#include "platform/Surface.h"

namespace tavlo::player {

// Drawing instruction codes of the op list.
enum TMsgOpCode : int32_t {
  moNone = 0,
  moText = 1,        // draw Length bytes at Start
  moSizeUp = 2,      // font size + Value points
  moSizeDown = 3,    // font size - Value points
  moStyleNormal = 4,
  moStyleBold = 5,
  moStyleItalic = 6,
  moColor = 7,       // font colour := Value
  moSpeedFast = 8,
  moSpeedNormal = 9,
  moSpeedSlow = 10,
  moKeyWait = 11,    // key wait with the mark at X
  moTagPause = 12,   // pause Value x 100 ms
  moWait = 13,       // pause Value ms
  moLineHeight = 14, // PrevLineHeight := CurLineHeight; CurLineHeight := Value
  moNewPage = 15,
  moNextLine = 16,
  moScroll = 17,
};

struct TMsgOp {
  int32_t Op = moNone;
  int32_t Value = 0;
  int32_t X = 0;       // pixels from AreaLeft
  int32_t Start = 0;   // 1-based text position
  int32_t Length = 0;  // bytes
  bool operator==(const TMsgOp&) const = default;
};

// Reveal modes (the MsgDlg command's Mode).
enum TMsgMode : int32_t {
  mmNone = 0,
  mmKeyWait = 1,
  mmLineKeyWait = 2,
  mmLineScroll = 3,
  mmCharKeyWait = 4,
  mmCharScroll = 5,
};

namespace detail {
class TTextMeter;
}

class TMessageOut {
 public:
  // Makes the off-screen bitmaps (Backup and the key-wait mark's block).
  using SurfaceFactory = std::function<std::unique_ptr<platform::Surface>(int w, int h)>;

  explicit TMessageOut(SurfaceFactory createBitmap);
  ~TMessageOut();
  TMessageOut(const TMessageOut&) = delete;
  TMessageOut& operator=(const TMessageOut&) = delete;

  // Lays out and shows `text` in `mode`. False at once, drawing nothing,
  // while another output runs (or without an Image); otherwise true when
  // the text and all its waits are done.
  bool Output(const std::string& text, int32_t mode);

  // The left button, Space or Enter went down / up during an output.
  void UserPress();
  void UserRelease();

  // The layout pass alone: the op list for `text` in `mode` with Image's
  // current font, rectangle and waits. Sets RestPosition and CurrentWait as
  // Output does; Image's font is given back afterwards.
  std::vector<TMsgOp> Layout(std::string_view text, int32_t mode);

  platform::Surface* Image = nullptr;  // not owned
  int32_t AreaLeft = 0, AreaRight = 0, AreaTop = 0, AreaBottom = 0;
  int32_t LineY = 0;
  int32_t CurrentWait = 60;
  bool Busy = false;
  bool WaitsEnabled = true;
  bool KeyWaiting = false;
  bool WaitAtBreak = false;
  bool EndWait = false;
  int32_t FastWait = 20, NormalWait = 60, SlowWait = 120;
  int32_t InitialWait = 60;
  std::string KeyWaitChar;  // "▼" in CP932
  bool ShowKeyWaitChar = false;
  int32_t BlinkTime = 200;
  bool Shadow = false;
  platform::TColor ShadowColor = 0xC0C0C0;
  bool WaitsActive = true;
  int32_t RestPosition = 0;
  std::unique_ptr<platform::Surface> Backup;

  int32_t CurLineHeight = 0;
  int32_t PrevLineHeight = 0;

  // Autoplay: when >= 0 every key wait ends by itself after this many
  // milliseconds, as if the user had pressed.
  int32_t AutoKeyWaitMs = -1;

 private:
  // A text run on the current page of a scroll mode, relative to the
  // rectangle.
  struct TShownRun {
    int32_t X, Y, LineTop, LineHeight;
    std::string_view Text;
    platform::TFontSpec Font;
  };

  void RunOutput(const std::string& text, int32_t mode);
  void Execute(const std::vector<TMsgOp>& ops, std::string_view text);
  void ChangeFont(const TMsgOp& op);
  void DrawRun(const TMsgOp& op, std::string_view text);
  // Text and its shadow on Image; answers the block they may have changed.
  platform::TBlock DrawText(int x, int y, std::string_view text, const platform::TFontSpec& font);
  void Pause(int32_t ms);
  void KeyWait(const TMsgOp& op);
  void Scroll();
  void NewPage();

  SurfaceFactory CreateBitmap_;
  std::unique_ptr<detail::TTextMeter> Meter_;
  platform::TFontSpec Font_;  // the output's current font
  bool Scrolling_ = false;
  std::vector<TShownRun> Shown_;
};

}  // namespace tavlo::player
