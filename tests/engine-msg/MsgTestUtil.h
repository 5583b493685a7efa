// Helpers of the message, selection and picture executor tests: an engine
// created in the test process whose executors are called directly, BMP
// files, and pixel counts of surfaces and canvases.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/EngineHarness.h"
#include "platform/Bitmap.h"
#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "player/engine/Main.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtPlatform.h"
#include "platform/Surface.h"
#include "platform/Trace.h"
#include "player/canvas/TrueCanvasCtrl.h"
#include "player/canvas/Truecnvs.h"
#include "player/windows/Window.h"
#include "tests/support/QtTestEnvironment.h"

namespace tavlo::test {

// A 24-bit bottom-up BMP of w x h pixels (0x00RRGGBB from `pixel(x, y)`).
inline std::string BmpBytes(int w, int h, const std::function<uint32_t(int, int)>& pixel) {
  // Rows are padded to a multiple of four bytes, as BMP demands: 10 pixels take 30 bytes and get a
  // stride of 32.
  const int stride = (w * 3 + 3) & ~3;
  const uint32_t size = 54 + stride * h;
  // Filling with zeros settles every header field not written below, among them the compression
  // field, where 0 means plain RGB.
  std::string b(size, '\0');
  auto put16 = [&b](size_t at, uint32_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  put16(26, 1);
  put16(28, 24);
  put32(34, stride * h);
  for (int y = 0; y < h; ++y) {
    // A positive height in the header means the last row comes first, so y = 0 lands at the end of
    // the file. Within a pixel the bytes go blue, green, red.
    const size_t row = 54 + static_cast<size_t>(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      const uint32_t p = pixel(x, y);
      b[row + x * 3] = char(p & 0xFF);
      b[row + x * 3 + 1] = char((p >> 8) & 0xFF);
      b[row + x * 3 + 2] = char((p >> 16) & 0xFF);
    }
  }
  return b;
}

inline platform::TBitmap ReadSurface(const platform::Surface& surface) {
  platform::TBitmap out;
  out.Width = surface.Width();
  out.Height = surface.Height();
  out.Pixels.assign(static_cast<size_t>(out.Width) * out.Height, 0);
  std::vector<uint32_t*> rows(static_cast<size_t>(out.Height));
  // The pixels are already allocated at full size, so these row pointers stay valid while
  // GetPixels writes through them straight into the bitmap.
  for (int y = 0; y < out.Height; ++y) rows[y] = out.Row(y);
  surface.GetPixels(0, 0, out.Width, out.Height, rows.data());
  return out;
}

// Pixels of the inclusive rectangle for which `test` holds.
inline int CountPixels(const platform::TBitmap& image, int left, int top, int right, int bottom,
                       const std::function<bool(uint32_t)>& test) {
  int count = 0;
  // Clamping lets a rectangle hang over the edges: only the part on the image is counted, and an
  // inverted one counts 0. The top byte is masked off before the test, so exact comparisons such
  // as IsWhite work.
  for (int y = std::max(top, 0); y <= bottom && y < image.Height; ++y)
    for (int x = std::max(left, 0); x <= right && x < image.Width; ++x)
      if (test(image.Row(y)[x] & 0xFFFFFF)) ++count;
  return count;
}

// All three channels must be below 128, so pure red (0xFF0000) is not dark.
inline bool IsDark(uint32_t p) {
  return ((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128;
}
inline bool IsWhite(uint32_t p) { return p == 0xFFFFFF; }

// A title in a temporary folder and an engine on it, created in this
// process; the tests call the executors directly.
class TDirectEngine {
 public:
  // Without `pages` the title gets a start page holding a single message. The trace is opened
  // before the engine exists, so that events of its creation can be recorded too.
  explicit TDirectEngine(std::string_view headKeys = {}, std::string_view moreBlocks = {},
                         std::string_view pages = {}) {
    std::string script = Head(headKeys);
    script += moreBlocks;
    script += pages.empty() ? StartPage("MsgDlg \"end\"\n") : std::string(pages);
    title_.WriteScript(script);
    traceFile_ = title_.PathOf("trace.txt");
    platform::Trace::Open(traceFile_);
    player::TPlayerOptions options;
    options.TitlePath = platform::FromNativePath(title_.PathOf("title.tvs"));
    options.AutoplayMs = 0;
    engine_ = std::make_unique<player::TfrmMain>(player::MakeQtPlayerServices(), std::move(options));
    // The result is kept instead of asserted, since a constructor cannot use ASSERT; tests check
    // Created() before they touch the engine.
    created_ = engine_->FormCreate();
  }
  ~TDirectEngine() {
    engine_->FormDestroy();
    platform::Trace::Close();
  }

  bool Created() const { return created_; }
  player::TfrmMain& Engine() { return *engine_; }
  TEngineHarness& Title() { return title_; }
  platform::Surface& Image(int win) { return engine_->Windows[win]->Image(); }
  const player::TTC& Screen(int win) { return engine_->CanvasCtrl->GetScreenDC(win); }

  // The trace events so far, UTF-8.
  std::vector<TTraceEvent> Events() const {
    // Closing first puts all written lines into the file. Nothing here opens the trace again, so
    // call this after the last command whose events matter.
    platform::Trace::Close();
    std::vector<TTraceEvent> events;
    std::ifstream in(traceFile_, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      TTraceEvent event;
      std::stringstream fields(line);
      // Splitting comes before unescaping, so a tab restored by unescaping cannot split a field.
      // An empty field at the end of a line is dropped by getline.
      for (std::string field; std::getline(fields, field, '\t');)
        event.push_back(UnescapeTraceField(field));
      events.push_back(std::move(event));
    }
    return events;
  }

 private:
  // Declared before the engine so that it is destroyed after it: the title's files outlive their
  // user.
  TEngineHarness title_;
  std::string traceFile_;
  std::unique_ptr<player::TfrmMain> engine_;
  bool created_ = false;
};

}  // namespace tavlo::test
