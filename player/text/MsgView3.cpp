#include "MsgView3.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

#include "Cp932.h"
#include "EventPump.h"
#include "IntConv.h"
#include "MessageBox.h"

namespace tavlo {

using platform::Surface;
using platform::TFontSpec;

namespace detail {

// Text widths for the layout pass. Exact widths come from the surface; the
// line breaker first estimates with cached advances of single characters
// (measured once per font as a run of the character, so fractional
// advances are kept) and asks the surface only when the estimate lies too
// close to the limit to decide.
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
    current_ = &fonts_[FontKey{f.Name, f.Size, f.Bold, f.Italic}];
  }

  double Advance(std::string_view ch) {
    const auto lead = static_cast<unsigned char>(ch[0]);
    const uint16_t code =
        ch.size() == 2 ? static_cast<uint16_t>(lead << 8 | static_cast<unsigned char>(ch[1])) : lead;
    auto [it, added] = current_->try_emplace(code, 0.0);
    if (added) it->second = Measure(ch);
    return it->second;
  }

  int Width(std::string_view text) const { return text.empty() ? 0 : surface_->TextWidth(text); }
  int Height(std::string_view text) const { return surface_->TextHeight(text); }

  // Whether Width(text) < limit, given the estimate of its width.
  bool Below(std::string_view text, double estimate, int chars, int limit) const {
    const double margin = 1.0 + chars / 16.0;
    if (estimate + margin < limit) return true;
    if (estimate - margin >= limit) return false;
    return Width(text) < limit;
  }

 private:
  static constexpr int kRun = 16;
  using FontKey = std::tuple<std::string, int, bool, bool>;

  double Measure(std::string_view ch) const {
    // A lone lead byte would pair with its copies.
    if (ch.size() == 1 && IsLeadByte(ch[0])) return Width(ch);
    std::string run;
    run.reserve(ch.size() * kRun);
    for (int i = 0; i < kRun; ++i) run += ch;
    return static_cast<double>(Width(run)) / kRun;
  }

  Surface* surface_ = nullptr;
  std::map<FontKey, std::unordered_map<uint16_t, double>> fonts_;
  std::unordered_map<uint16_t, double>* current_ = nullptr;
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
  const int32_t n = StrToIntDef(tag.substr(1, 2), 0);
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
      return MakeOp(moColor, StringToColor(tag));
    } catch (const EConvertError& error) {
      platform::ShowError(error.what());
    }
  }
  return MakeOp(moNone);
}

// Font changes of the size and style ops.
void ApplyFontOp(TFontSpec& font, const TMsgOp& op) {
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

bool IsFontOp(int32_t op) { return op >= moSizeUp && op <= moColor; }

int ShadowOffset(int points) { return std::min(points / 24 + 1, 4); }

// Pixel helpers on top of the surface interface.
struct TRow {
  explicit TRow(int w) : pixels(static_cast<size_t>(std::max(w, 0))), row(pixels.data()) {}
  std::vector<uint32_t> pixels;
  uint32_t* row;
};

// Moves a block within one surface (overlap allowed).
void MoveBlock(Surface& surface, int sx, int sy, int w, int h, int dx, int dy) {
  if (w <= 0 || h <= 0) return;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  std::vector<uint32_t*> rows(h);
  for (int j = 0; j < h; ++j) rows[j] = pixels.data() + static_cast<size_t>(j) * w;
  surface.GetPixels(sx, sy, w, h, rows.data());
  surface.PutPixels(dx, dy, w, h, rows.data());
}

// target := background under the text of the layers. The mask holds the
// text black on white, so 255 - mask is the text's coverage per channel;
// the text layer holds the text on black, i.e. colour x coverage already.
void Composite(Surface& target, const Surface& background, const Surface& mask,
               const Surface& text) {
  const int w = target.Width();
  TRow b(w), m(w), t(w);
  for (int y = 0; y < target.Height(); ++y) {
    background.GetPixels(0, y, w, 1, &b.row);
    mask.GetPixels(0, y, w, 1, &m.row);
    text.GetPixels(0, y, w, 1, &t.row);
    for (int i = 0; i < w; ++i) {
      uint32_t out = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t bc = (b.row[i] >> shift) & 0xFF;
        const uint32_t mc = (m.row[i] >> shift) & 0xFF;
        const uint32_t tc = (t.row[i] >> shift) & 0xFF;
        out |= std::min<uint32_t>((bc * mc + 127) / 255 + tc, 255) << shift;
      }
      b.row[i] = out;
    }
    target.PutPixels(0, y, w, 1, &b.row);
  }
}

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
    const size_t gt = text_.find('>', lt + 2);
    if (gt == std::string_view::npos) {
      next = lt + 1 < text_.size() ? lt + 1 + CharLength(text_, lt + 1) : lt + 1;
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
      meter_.Select();
    } else if (op.Op == moSpeedFast) {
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
    const size_t lineStart = e_;
    int32_t x = 0, h = 0, lineHeight = 0;
    size_t l = 0;
    double estimate = 0;  // of the current segment
    int chars = 0;
    bool breakMark = false;
    std::vector<TMsgOp> line;
    for (;;) {
      const size_t g = l;
      l += CharLength(text_, e_ + l);
      const char c = text_[e_ + l - 1];
      if (c == '#') {
        if (out_.WaitAtBreak) line.push_back(MakeOp(moKeyWait, 0, x + h));
        breakMark = true;
        break;
      }
      if (c == '<') {
        const std::string_view before = Bytes(e_, l - 1);
        if (!charMode_ && !before.empty()) line.push_back(TextOp(x, e_, before.size()));
        x += meter_.Width(before);
        h = 0;
        lineHeight = std::max(lineHeight, meter_.Height(before));
        size_t next = 0;
        TMsgOp op = TakeTag(TagAt(e_ + l - 1, next));
        op.X = x;
        line.push_back(op);
        e_ = next;
        l = 0;
        estimate = 0;
        chars = 0;
        if (charMode_) line.push_back(Wait());
      } else {
        const std::string_view ch = Bytes(e_ + g, l - g);
        if (charMode_) {
          line.push_back(Wait());
          line.push_back(TextOp(x + static_cast<int32_t>(std::lround(estimate)), e_ + g, l - g));
          lineHeight = std::max(lineHeight, meter_.Height(ch));
        }
        estimate += meter_.Advance(ch);
        ++chars;
        h = charMode_ ? static_cast<int32_t>(std::lround(estimate)) : 0;
      }
      if (e_ + l >= text_.size()) break;
      const size_t nextLength = CharLength(text_, e_ + l);
      const double withNext = estimate + meter_.Advance(Bytes(e_ + l, nextLength));
      if (!meter_.Below(Bytes(e_, l + nextLength), withNext, chars + 1, width_ - x)) break;
    }

    lineHeight = std::max(lineHeight, meter_.Height(Bytes(e_, l)));
    const std::string_view run = Bytes(e_, breakMark ? l - 1 : l);
    if (!charMode_) {
      if (!run.empty()) line.push_back(TextOp(x, e_, run.size()));
      x += meter_.Width(run);
      h = 0;
    } else {
      h = meter_.Width(run);
    }
    if (HasLineWaits(mode_)) line.push_back(Wait());

    const bool overflow = used_ + lineHeight > height_;
    if (overflow && mode_ == mmNone) return false;
    ops_.push_back(MakeOp(moLineHeight, lineHeight));
    // A line that does not fit an empty page would not fit a new one either.
    if (overflow && used_ > 0) {
      if (IsScrollMode(mode_)) {
        ops_.push_back(MakeOp(moScroll, lineHeight));
      } else {
        ops_.push_back(MakeOp(moKeyWait, 0, prevEnd_));
        ops_.push_back(MakeOp(moNewPage));
        used_ = 0;
        out_.RestPosition = static_cast<int32_t>(lineStart) + 1;
      }
    } else if (!firstLine_) {
      ops_.push_back(MakeOp(moNextLine));
    }
    ops_.insert(ops_.end(), line.begin(), line.end());

    e_ += l;
    prevEnd_ = x + h;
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
    : KeyWaitChar(Sj("▼")),
      CreateBitmap_(std::move(createBitmap)),
      Meter_(std::make_unique<detail::TTextMeter>()) {}

TMessageOut::~TMessageOut() = default;

void TMessageOut::UserPress() {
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
  TextLayer.reset();
  MaskLayer.reset();
  Backup.reset();
  Layers_ = false;
  KeyWaiting = false;
  Busy = false;
  return done;
}

void TMessageOut::RunOutput(const std::string& text, int32_t mode) {
  const int w = Image->Width(), h = Image->Height();
  Backup = CreateBitmap_(w, h);
  if (Backup) Backup->CopyRect(*Image, 0, 0, w, h, 0, 0);
  Font_ = Image->Font();
  const std::vector<TMsgOp> ops = Layout(text, mode);
  if (IsScrollMode(mode)) CreateLayers();
  Execute(ops, text);
}

void TMessageOut::CreateLayers() {
  const int w = Image->Width(), h = Image->Height();
  TextLayer = CreateBitmap_(w, h);
  MaskLayer = CreateBitmap_(w, h);
  Layers_ = TextLayer && MaskLayer && Backup;
  if (!Layers_) return;
  TextLayer->FillRect(0, 0, w, h, clBlack);
  TextLayer->SetFont(Font_);
  MaskLayer->FillRect(0, 0, w, h, clWhite);
  TFontSpec black = Font_;
  black.Color = clBlack;
  MaskLayer->SetFont(black);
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
      case moTagPause: Pause(op.Value * 100); break;
      case moWait: Pause(op.Value); break;
      case moLineHeight:
        PrevLineHeight = CurLineHeight;
        CurLineHeight = op.Value;
        break;
      case moNewPage: NewPage(); break;
      case moNextLine: LineY += PrevLineHeight; break;
      case moScroll:
        if (Layers_) Scroll();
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

void TMessageOut::DrawText(Surface& surface, int x, int y, std::string_view text, TColor color,
                           TColor shadowColor) {
  TFontSpec font = Font_;
  if (Shadow) {
    const int s = ShadowOffset(font.Size);
    font.Color = shadowColor;
    surface.SetFont(font);
    surface.TextOut(x + s, y + s, text);
  }
  font.Color = color;
  surface.SetFont(font);
  surface.TextOut(x, y, text);
}

void TMessageOut::DrawRun(const TMsgOp& op, std::string_view text) {
  const std::string_view run =
      text.substr(static_cast<size_t>(op.Start - 1), static_cast<size_t>(op.Length));
  const int d = CurLineHeight != 0 ? CurLineHeight - Image->TextHeight(run) : 0;
  const int x = AreaLeft + op.X, y = AreaTop + LineY + d;
  DrawText(*Image, x, y, run, Font_.Color, ShadowColor);
  if (Layers_) {
    DrawText(*TextLayer, x, y, run, Font_.Color, ShadowColor);
    DrawText(*MaskLayer, x, y, run, clBlack, clBlack);
  }
  Image->Repaint();
}

void TMessageOut::Pause(int32_t ms) {
  if (!WaitsActive) return;
  const uint32_t start = platform::GetTickCount();
  platform::ProcessMessages();
  if (WaitsEnabled && ms > 0) platform::WaitUntil(static_cast<uint32_t>(start + ms));
}

void TMessageOut::KeyWait(const TMsgOp& op) {
  if (!WaitsActive) return;
  KeyWaiting = true;
  const int markWidth = Image->TextWidth(KeyWaitChar);
  const int markHeight = Image->TextHeight(KeyWaitChar);
  const int d = CurLineHeight != 0 ? CurLineHeight - markHeight : 0;
  const int x = AreaLeft + op.X, y = AreaTop + LineY;
  // The block the mark covers, also when it is taller than the line.
  const int eraseTop = y + std::min(d, 0);
  const int eraseBottom = y + std::max(CurLineHeight, d + markHeight);
  const auto erase = [&] {
    if (Backup)
      Image->CopyRect(*Backup, x, eraseTop, markWidth, eraseBottom - eraseTop, x, eraseTop);
  };

  const bool autoEnd = AutoKeyWaitMs >= 0;
  const uint32_t autoDeadline = platform::GetTickCount() + static_cast<uint32_t>(std::max(AutoKeyWaitMs, 0));
  const bool blink = ShowKeyWaitChar && BlinkTime > 0;
  const auto pressed = [this] { return !KeyWaiting; };
  bool visible = true;
  while (KeyWaiting && !platform::Terminated()) {
    if (autoEnd && platform::TicksUntil(autoDeadline) <= 0) {
      KeyWaiting = false;
      WaitsEnabled = true;
      break;
    }
    int64_t deadline = autoEnd ? int64_t{autoDeadline} : platform::kNoDeadline;
    if (blink) {
      if (visible) {
        Image->TextOut(x, y + d, KeyWaitChar);
      } else {
        erase();
      }
      Image->Repaint();
      visible = !visible;
      const uint32_t next = platform::GetTickCount() + static_cast<uint32_t>(BlinkTime);
      if (!autoEnd || platform::TicksUntil(next) < platform::TicksUntil(autoDeadline)) deadline = next;
    }
    platform::WaitUntil(deadline, pressed);
  }
  KeyWaiting = false;
  if (blink) {
    erase();
    Image->Repaint();
  }
}

void TMessageOut::NewPage() {
  if (Backup) Image->CopyRect(*Backup, 0, 0, Backup->Width(), Backup->Height(), 0, 0);
  LineY = 0;
  Image->Repaint();
}

void TMessageOut::Scroll() {
  const int32_t y0 = LineY;
  LineY = AreaBottom - AreaTop - CurLineHeight;
  const int32_t dy = y0 + PrevLineHeight + CurLineHeight + AreaTop - AreaBottom;
  const int32_t w = AreaRight - AreaLeft, h = AreaBottom - AreaTop - dy;
  for (Surface* layer : {TextLayer.get(), MaskLayer.get()}) {
    MoveBlock(*layer, AreaLeft, AreaTop + dy, w, h, AreaLeft, AreaTop);
    layer->FillRect(0, AreaBottom - CurLineHeight, layer->Width(), CurLineHeight,
                    layer == TextLayer.get() ? clBlack : clWhite);
  }
  Composite(*Image, *Backup, *MaskLayer, *TextLayer);
  Image->Repaint();
}

}  // namespace tavlo
