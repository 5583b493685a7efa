/*
 * Turns a message with embedded tags into a list of ops and then plays that list onto an image.
 * Output keeps a copy of the picture, runs Layout, which measures with the image's own font and
 * breaks the text into lines and pages, and hands the ops to Execute, which draws, pauses and
 * waits in order. Horizontal positions are fixed in the ops, while LineY is worked out during
 * play. Both passes start from the same font and InitialWait.
 */
#include "player/text/MsgView3.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

#include "platform/Cp932.h"
#include "platform/EventPump.h"
#include "platform/IntConv.h"
#include "platform/MessageBox.h"

namespace tavlo::player {

using platform::Surface;
using platform::TFontSpec;

namespace detail {

// Text widths for the layout pass. Characters advance by whole pixels, so
// a run's width is the sum of its characters' widths, each measured once
// per font with the surface.
class TTextMeter {
 public:
  void Bind(Surface& surface) {
    if (&surface != surface_) {
      surface_ = &surface;
      fonts_.clear();
    }
    Select();
  }

  // The surface's font changed.
  void Select() {
    const TFontSpec& f = surface_->Font();
    // Colour is left out of the key because it does not change a width. Pointers to std::map
    // elements survive later insertions, so current_ stays good while more fonts are added.
    current_ = &fonts_[FontKey{f.Name, f.Size, f.Bold, f.Italic}];
  }

  int32_t Advance(std::string_view ch) {
    const auto lead = static_cast<unsigned char>(ch[0]);
    const uint16_t code =
        ch.size() == 2 ? static_cast<uint16_t>(lead << 8 | static_cast<unsigned char>(ch[1])) : lead;
    auto [it, added] = current_->try_emplace(code, 0);
    if (added) it->second = surface_->TextWidth(ch);
    return it->second;
  }

  int Height(std::string_view text) const { return surface_->TextHeight(text); }

 private:
  using FontKey = std::tuple<std::string, int, bool, bool>;

  Surface* surface_ = nullptr;
  std::map<FontKey, std::unordered_map<uint16_t, int32_t>> fonts_;
  std::unordered_map<uint16_t, int32_t>* current_ = nullptr;
};

}  // namespace detail

namespace {

constexpr bool IsCharMode(int32_t mode) { return mode == mmCharKeyWait || mode == mmCharScroll; }
constexpr bool IsScrollMode(int32_t mode) { return mode == mmLineScroll || mode == mmCharScroll; }
constexpr bool HasLineWaits(int32_t mode) { return mode == mmLineKeyWait || mode == mmLineScroll; }

TMsgOp MakeOp(int32_t op, int32_t value = 0, int32_t x = 0) {
  TMsgOp result;
  result.Op = op;
  result.Value = value;
  result.X = x;
  return result;
}

TMsgOp TextOp(int32_t x, size_t start, size_t length) {
  TMsgOp result = MakeOp(moText, 0, x);
  result.Start = static_cast<int32_t>(start) + 1;
  result.Length = static_cast<int32_t>(length);
  return result;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The op of one tag text. A colour that does not convert is reported and
// gives no op, so the rest of the text keeps the current colour.
TMsgOp ParseTag(std::string_view tag) {
  if (tag.empty()) return MakeOp(moNone);
  // At most two characters after the first are read: +12 gives 12, W5 gives 5, and a tag without a
  // number gives 0.
  const int32_t n = platform::StrToIntDef(tag.substr(1, 2), 0);
  if (tag[0] == '+') return MakeOp(moSizeUp, n);
  if (tag[0] == '-') return MakeOp(moSizeDown, n);
  if (tag == "B") return MakeOp(moStyleBold);
  if (tag == "I") return MakeOp(moStyleItalic);
  if (tag == "N") return MakeOp(moStyleNormal);
  if (tag == "FAST") return MakeOp(moSpeedFast);
  if (tag == "NORMAL") return MakeOp(moSpeedNormal);
  if (tag == "SLOW") return MakeOp(moSpeedSlow);
  if (tag == "KEY") return MakeOp(moKeyWait);
  if (tag[0] == 'W') return MakeOp(moTagPause, n);
  if (StartsWith(tag, "cl") || StartsWith(tag, "0x")) {
    try {
      return MakeOp(moColor, platform::StringToColor(tag));
    } catch (const platform::EConvertError& error) {
      platform::ShowError(error.what());
    }
  }
  return MakeOp(moNone);
}

// Font changes of the size and style ops.
void ApplyFontOp(TFontSpec& font, const TMsgOp& op) {
  // Layout and Execute both change fonts through here, so text is drawn with the size and style it
  // was measured with. Bold and italic replace each other.
  switch (op.Op) {
    case moSizeUp: font.Size += op.Value; break;
    case moSizeDown: font.Size -= op.Value; break;
    case moStyleNormal: font.Bold = font.Italic = false; break;
    case moStyleBold: font.Bold = true, font.Italic = false; break;
    case moStyleItalic: font.Italic = true, font.Bold = false; break;
    case moColor: font.Color = op.Value; break;
    default: break;
  }
}

// A range test: the ops handled by ApplyFontOp must stay together in the numbering, moSizeUp first
// and moColor last.
bool IsFontOp(int32_t op) { return op >= moSizeUp && op <= moColor; }

// 12 points give 1 pixel, 24 give 2, 48 give 3, and from 72 on it stays at 4.
int ShadowOffset(int points) { return std::min(points / 24 + 1, 4); }

// The blinking key-wait mark. It is drawn clipped to its block over the
// pixels the block had before, which come back when it is hidden, so the
// line's own glyphs stay as they were.
class TKeyWaitMark {
 public:
  TKeyWaitMark(Surface& image, const TMessageOut::SurfaceFactory& createBitmap,
               const platform::TBlock& block, int x, int y, std::string_view mark)
      : image_(image), block_(block), x_(x), y_(y), mark_(mark),
        area_(platform::Enclosing(block, image.TextInk(x, y, mark))) {
    if (area_.W > 0 && area_.H > 0) saved_ = createBitmap(area_.W, area_.H);
    if (saved_) saved_->CopyRect(image_, area_.X, area_.Y, area_.W, area_.H, 0, 0);
  }

  void Show() {
    if (!saved_) return;
    Restore(block_);
    image_.TextOut(x_, y_, mark_);
    // Whatever the mark's ink reached outside its block.
    const int blockRight = block_.X + block_.W, blockBottom = block_.Y + block_.H;
    const int areaRight = area_.X + area_.W, areaBottom = area_.Y + area_.H;
    // The strips above, below, left and right of the block. With a block from 100 to 116 and ink
    // from 98 to 118, the side strips are 2 pixels wide; Restore skips strips without a size.
    Restore({area_.X, area_.Y, area_.W, block_.Y - area_.Y});
    Restore({area_.X, blockBottom, area_.W, areaBottom - blockBottom});
    Restore({area_.X, block_.Y, block_.X - area_.X, block_.H});
    Restore({blockRight, block_.Y, areaRight - blockRight, block_.H});
    image_.RepaintBlock(block_);
  }

  void Hide() {
    if (!saved_) return;
    Restore(block_);
    image_.RepaintBlock(block_);
  }

 private:
  void Restore(const platform::TBlock& part) {
    if (part.W > 0 && part.H > 0)
      image_.CopyRect(*saved_, part.X - area_.X, part.Y - area_.Y, part.W, part.H, part.X, part.Y);
  }

  Surface& image_;
  const platform::TBlock block_;
  const int x_, y_;
  const std::string_view mark_;
  const platform::TBlock area_;  // the block and the mark's ink
  std::unique_ptr<Surface> saved_;
};

// The layout pass: one message text into an op list.
class TLayoutPass {
 public:
  TLayoutPass(TMessageOut& out, detail::TTextMeter& meter, std::string_view text, int32_t mode)
      : out_(out), meter_(meter), text_(text), mode_(mode), charMode_(IsCharMode(mode)),
        width_(out.AreaRight - out.AreaLeft), height_(out.AreaBottom - out.AreaTop) {}

  std::vector<TMsgOp> Run() {
    out_.RestPosition = 0;
    while (e_ < text_.size() && LayOutLine()) {
    }
    if (out_.EndWait) ops_.push_back(MakeOp(moKeyWait, 0, prevEnd_));
    return std::move(ops_);
  }

 private:
  TMsgOp Wait() const { return MakeOp(moWait, out_.CurrentWait); }
  std::string_view Bytes(size_t start, size_t length) const { return text_.substr(start, length); }

  // The tag whose "<" is at `lt`: its text, and where the text goes on.
  std::string_view TagAt(size_t lt, size_t& next) const {
    // The search begins at lt + 2, so a tag has at least one character. Without a closing bracket
    // the tag is empty and the '<' is skipped together with the character after it: "a<b" shows
    // only a.
    const size_t gt = text_.find('>', lt + 2);
    if (gt == std::string_view::npos) {
      next = lt + 1 < text_.size() ? lt + 1 + platform::CharLength(text_, lt + 1) : lt + 1;
      return {};
    }
    next = gt + 1;
    return text_.substr(lt + 1, gt - lt - 1);
  }

  // Parses the tag and lets its font and speed take effect for measuring.
  TMsgOp TakeTag(std::string_view tag) {
    const TMsgOp op = ParseTag(tag);
    if (IsFontOp(op.Op)) {
      TFontSpec font = out_.Image->Font();
      ApplyFontOp(font, op);
      out_.Image->SetFont(font);
      // The meter must follow the font change at once, or the next widths would go into the old
      // font's table.
      meter_.Select();
    } else if (op.Op == moSpeedFast) {
      // Wait() copies CurrentWait into its op, so a speed tag has to take effect during layout,
      // for the waits laid out after it.
      out_.CurrentWait = out_.FastWait;
    } else if (op.Op == moSpeedNormal) {
      out_.CurrentWait = out_.NormalWait;
    } else if (op.Op == moSpeedSlow) {
      out_.CurrentWait = out_.SlowWait;
    }
    return op;
  }

  // One line; false when the layout ends here.
  bool LayOutLine() {
    // The line is collected in its own list, since its height, and with it the choice between next
    // line, scroll and new page, is known only after its last character.
    const size_t lineStart = e_;
    int32_t x = 0, h = 0, lineHeight = 0;
    size_t l = 0;
    int32_t segment = 0;  // width of the l bytes at e
    bool breakMark = false;
    std::vector<TMsgOp> line;
    for (;;) {
      const size_t g = l;
      l += platform::CharLength(text_, e_ + l);
      // The last byte of the character is enough: a CP932 second byte is 0x40 or higher, so it
      // cannot be mistaken for '#' or '<'.
      const char c = text_[e_ + l - 1];
      if (c == '#') {
        if (out_.WaitAtBreak) line.push_back(MakeOp(moKeyWait, 0, x + h));
        breakMark = true;
        break;
      }
      if (c == '<') {
        const std::string_view before = Bytes(e_, l - 1);
        // Emitted and measured before TakeTag, because the tag may change the font and this text
        // still belongs to the old one.
        if (!charMode_ && !before.empty()) line.push_back(TextOp(x, e_, before.size()));
        x += segment;
        h = 0;
        lineHeight = std::max(lineHeight, meter_.Height(before));
        size_t next = 0;
        TMsgOp op = TakeTag(TagAt(e_ + l - 1, next));
        op.X = x;
        line.push_back(op);
        e_ = next;
        l = 0;
        segment = 0;
        if (charMode_) line.push_back(Wait());
      } else {
        const std::string_view ch = Bytes(e_ + g, l - g);
        if (charMode_) {
          line.push_back(Wait());
          line.push_back(TextOp(x + segment, e_ + g, l - g));
          lineHeight = std::max(lineHeight, meter_.Height(ch));
        }
        segment += meter_.Advance(ch);
        h = charMode_ ? segment : 0;
      }
      if (e_ + l >= text_.size()) break;
      const size_t nextLength = platform::CharLength(text_, e_ + l);
      // Tested after a character has been taken, so even a very narrow area moves forward.
      // Reaching the right edge already breaks: at width 320 and 16 pixels a character, 19 fit, as
      // 304 + 16 >= 320.
      if (segment + meter_.Advance(Bytes(e_ + l, nextLength)) >= width_ - x) break;
    }

    lineHeight = std::max(lineHeight, meter_.Height(Bytes(e_, l)));
    const std::string_view run = Bytes(e_, breakMark ? l - 1 : l);
    if (!charMode_) {
      if (!run.empty()) line.push_back(TextOp(x, e_, run.size()));
      x += segment;
      h = 0;
    } else {
      h = segment;
    }
    if (HasLineWaits(mode_)) line.push_back(Wait());

    const bool overflow = used_ + lineHeight > height_;
    // In this mode the text ends at the last line that fits; the collected ops of this one are
    // dropped.
    if (overflow && mode_ == mmNone) return false;
    // Comes before the op that moves to the line: Execute shifts the old height into
    // PrevLineHeight here, and moNextLine and Scroll depend on that.
    ops_.push_back(MakeOp(moLineHeight, lineHeight));
    // A line that does not fit an empty page would not fit a new one either.
    if (overflow && used_ > 0) {
      if (IsScrollMode(mode_)) {
        ops_.push_back(MakeOp(moScroll, lineHeight));
      } else {
        ops_.push_back(MakeOp(moKeyWait, 0, prevEnd_));
        ops_.push_back(MakeOp(moNewPage));
        used_ = 0;
        // The start of the newest page, counted from 1: a line starting at offset 40 gives 41. It
        // stays 0 when no page was turned.
        out_.RestPosition = static_cast<int32_t>(lineStart) + 1;
      }
    } else if (!firstLine_) {
      ops_.push_back(MakeOp(moNextLine));
    }
    ops_.insert(ops_.end(), line.begin(), line.end());

    e_ += l;
    prevEnd_ = x + h;
    // After a scroll used_ stays above height_, so each further line scrolls as well; a new page
    // has reset it to 0 before.
    used_ += lineHeight;
    firstLine_ = false;
    return true;
  }

  TMessageOut& out_;
  detail::TTextMeter& meter_;
  const std::string_view text_;
  const int32_t mode_;
  const bool charMode_;
  const int32_t width_, height_;
  std::vector<TMsgOp> ops_;
  size_t e_ = 0;  // 0-based
  int32_t used_ = 0;
  int32_t prevEnd_ = 0;
  bool firstLine_ = true;
};

// Gives a surface its font back when a scope ends.
class TFontRestore {
 public:
  explicit TFontRestore(Surface& surface) : surface_(surface), font_(surface.Font()) {}
  ~TFontRestore() { surface_.SetFont(font_); }
  TFontRestore(const TFontRestore&) = delete;
  TFontRestore& operator=(const TFontRestore&) = delete;
  const TFontSpec& Font() const { return font_; }

 private:
  Surface& surface_;
  const TFontSpec font_;
};

}  // namespace

TMessageOut::TMessageOut(SurfaceFactory createBitmap)
    : KeyWaitChar(platform::Sj("▼")),
      CreateBitmap_(std::move(createBitmap)),
      Meter_(std::make_unique<detail::TTextMeter>()) {}

TMessageOut::~TMessageOut() = default;

void TMessageOut::UserPress() {
  // A press turns the timed pauses off until the release. If it answers a key wait, they are
  // turned on again at once, so the text after the wait keeps its speed.
  WaitsEnabled = false;
  if (KeyWaiting) {
    KeyWaiting = false;
    WaitsEnabled = true;
  }
}

void TMessageOut::UserRelease() { WaitsEnabled = true; }

std::vector<TMsgOp> TMessageOut::Layout(std::string_view text, int32_t mode) {
  if (!Image) return {};
  const TFontRestore restore(*Image);
  CurrentWait = InitialWait;
  LineY = 0;
  Meter_->Bind(*Image);
  return TLayoutPass(*this, *Meter_, text, mode).Run();
}

bool TMessageOut::Output(const std::string& text, int32_t mode) {
  // Pauses and key waits handle events, from which Output could be called again while it runs;
  // Busy refuses that.
  if (Busy || !Image) return false;
  Busy = true;
  bool done = true;
  {
    const TFontRestore restore(*Image);
    try {
      RunOutput(text, mode);
    } catch (const std::exception& error) {
      platform::ShowError(error.what());
      done = false;
    }
  }
  Shown_.clear();
  Backup.reset();
  Scrolling_ = false;
  KeyWaiting = false;
  Busy = false;
  return done;
}

void TMessageOut::RunOutput(const std::string& text, int32_t mode) {
  const int w = Image->Width(), h = Image->Height();
  Backup = CreateBitmap_(w, h);
  // The picture without any text of this message: NewPage and Scroll go back to it. Without a
  // bitmap, scrolling stays off and pages are not wiped.
  if (Backup) Backup->CopyRect(*Image, 0, 0, w, h, 0, 0);
  Font_ = Image->Font();
  const std::vector<TMsgOp> ops = Layout(text, mode);
  Scrolling_ = IsScrollMode(mode) && Backup;
  Execute(ops, text);
}

void TMessageOut::Execute(const std::vector<TMsgOp>& ops, std::string_view text) {
  CurrentWait = InitialWait;
  LineY = 0;
  for (const TMsgOp& op : ops) {
    if (platform::Terminated()) return;
    switch (op.Op) {
      case moText: DrawRun(op, text); break;
      case moSpeedFast: CurrentWait = FastWait; break;
      case moSpeedNormal: CurrentWait = NormalWait; break;
      case moSpeedSlow: CurrentWait = SlowWait; break;
      case moKeyWait: KeyWait(op); break;
      // The tag counts in tenths of a second: W5 waits 500 ms.
      case moTagPause: Pause(op.Value * 100); break;
      case moWait: Pause(op.Value); break;
      case moLineHeight:
        PrevLineHeight = CurLineHeight;
        CurLineHeight = op.Value;
        break;
      case moNewPage: NewPage(); break;
      case moNextLine: LineY += PrevLineHeight; break;
      case moScroll:
        if (Scrolling_) Scroll();
        break;
      default:
        if (IsFontOp(op.Op)) ChangeFont(op);
        break;
    }
  }
}

void TMessageOut::ChangeFont(const TMsgOp& op) {
  ApplyFontOp(Font_, op);
  Image->SetFont(Font_);
}

platform::TBlock TMessageOut::DrawText(int x, int y, std::string_view text, const TFontSpec& font) {
  platform::TBlock ink;
  // The shadow goes first so that the text covers it. The returned block encloses both, which is
  // what has to be repainted, and the surface is left with font.
  if (Shadow) {
    const int s = ShadowOffset(font.Size);
    TFontSpec shadow = font;
    shadow.Color = ShadowColor;
    Image->SetFont(shadow);
    Image->TextOut(x + s, y + s, text);
    ink = Image->TextInk(x + s, y + s, text);
  }
  Image->SetFont(font);
  Image->TextOut(x, y, text);
  return platform::Enclosing(ink, Image->TextInk(x, y, text));
}

void TMessageOut::DrawRun(const TMsgOp& op, std::string_view text) {
  const std::string_view run =
      text.substr(static_cast<size_t>(op.Start - 1), static_cast<size_t>(op.Length));
  const int d = CurLineHeight != 0 ? CurLineHeight - Image->TextHeight(run) : 0;
  const platform::TBlock ink = DrawText(AreaLeft + op.X, AreaTop + LineY + d, run, Font_);
  if (Scrolling_) Shown_.push_back({op.X, LineY + d, LineY, CurLineHeight, run, Font_});
  Image->RepaintBlock(ink);
}

void TMessageOut::Pause(int32_t ms) {
  if (!WaitsActive) return;
  // The start is taken before the events are handled, so their time counts towards the pause. They
  // are handled even for 0 ms, and a press among them cancels the wait that follows.
  const uint32_t start = platform::GetTickCount();
  platform::ProcessMessages();
  if (WaitsEnabled && ms > 0) platform::WaitUntil(static_cast<uint32_t>(start + ms));
}

void TMessageOut::KeyWait(const TMsgOp& op) {
  if (!WaitsActive) return;
  KeyWaiting = true;
  const bool blink = ShowKeyWaitChar && BlinkTime > 0;
  std::unique_ptr<TKeyWaitMark> mark;
  if (blink) {
    const int markHeight = Image->TextHeight(KeyWaitChar);
    const int d = CurLineHeight != 0 ? CurLineHeight - markHeight : 0;
    const int x = AreaLeft + op.X, y = AreaTop + LineY;
    // The mark's block, also when the mark is taller than the line.
    const int top = y + std::min(d, 0), bottom = y + std::max(CurLineHeight, d + markHeight);
    const platform::TBlock block{x, top, Image->TextWidth(KeyWaitChar), bottom - top};
    mark = std::make_unique<TKeyWaitMark>(*Image, CreateBitmap_, block, x, y + d, KeyWaitChar);
  }

  const bool autoEnd = AutoKeyWaitMs >= 0;
  const uint32_t autoDeadline = platform::GetTickCount() + static_cast<uint32_t>(std::max(AutoKeyWaitMs, 0));
  const auto pressed = [this] { return !KeyWaiting; };
  bool visible = true;
  while (KeyWaiting && !platform::Terminated()) {
    if (autoEnd && platform::TicksUntil(autoDeadline) <= 0) {
      KeyWaiting = false;
      WaitsEnabled = true;
      break;
    }
    int64_t deadline = autoEnd ? int64_t{autoDeadline} : platform::kNoDeadline;
    if (mark) {
      if (visible) {
        mark->Show();
      } else {
        mark->Hide();
      }
      visible = !visible;
      const uint32_t next = platform::GetTickCount() + static_cast<uint32_t>(BlinkTime);
      // Wakes for the blink or the time limit, whichever comes first. Time left is compared, not
      // tick values, because the 32-bit count starts again at 0.
      if (!autoEnd || platform::TicksUntil(next) < platform::TicksUntil(autoDeadline)) deadline = next;
    }
    platform::WaitUntil(deadline, pressed);
  }
  KeyWaiting = false;
  if (mark) mark->Hide();
}

void TMessageOut::NewPage() {
  if (Backup) Image->CopyRect(*Backup, 0, 0, Backup->Width(), Backup->Height(), 0, 0);
  LineY = 0;
  Image->Repaint();
}

void TMessageOut::Scroll() {
  const int32_t y0 = LineY;
  LineY = AreaBottom - AreaTop - CurLineHeight;
  // How far the new line would pass the bottom. In an area 100 high, with the old LineY 80 and
  // heights 20 and 24, dy is 80 + 20 + 24 - 100 = 24; the old line moves to 56 and the new one
  // starts at 76.
  const int32_t dy = y0 + PrevLineHeight + CurLineHeight + AreaTop - AreaBottom;
  // The lines move up by dy: the page is drawn again over the picture,
  // exactly as if its lines had been written there, and cut at the top of
  // the rectangle.
  for (TShownRun& run : Shown_) run.Y -= dy, run.LineTop -= dy;
  // What lies wholly above the rectangle, shadow and descenders included, is gone.
  std::erase_if(Shown_, [](const TShownRun& run) {
    return run.LineTop + run.LineHeight + std::max(run.LineHeight / 2, 8) <= 0;
  });
  Image->CopyRect(*Backup, 0, 0, Backup->Width(), Backup->Height(), 0, 0);
  bool cut = false;
  for (const TShownRun& run : Shown_) {
    DrawText(AreaLeft + run.X, AreaTop + run.Y, run.Text, run.Font);
    cut = cut || run.LineTop < 0;
  }
  // A line partly above the area may also have drawn into the strip over it; the saved picture
  // covers that again, across the whole width.
  if (cut) Image->CopyRect(*Backup, 0, 0, Backup->Width(), AreaTop, 0, 0);
  // The last redrawn run left its own font on the image, while the next run is measured with
  // Font_.
  Image->SetFont(Font_);
  Image->Repaint();
}

}  // namespace tavlo::player
