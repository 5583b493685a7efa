// TTrueCanvasCtrl, the canvas controller: a screen and a source canvas for each of the six
// display windows and one shared backup canvas; composes pictures onto a
// window's screen canvas under the drawing modes, shows it in the window's
// image control and runs the transition effects.
#pragma once
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/Colors.h"
#include "player/canvas/FrameClock.h"
#include "platform/Surface.h"
#include "player/canvas/Truecnvs.h"

namespace tavlo::player {

class TTrueCanvasCtrl {
 public:
  static constexpr int kWindowCount = 6;

  TTrueCanvasCtrl();
  TTrueCanvasCtrl(const TTrueCanvasCtrl&) = delete;
  TTrueCanvasCtrl& operator=(const TTrueCanvasCtrl&) = delete;

  // Drawing modes, set by the Graphic command before each drawing.
  bool HalfTone = false;
  bool Transparent = false;
  bool KeyFromPicture = false;
  platform::TColor KeyColor = platform::clWhite;

  // sin(k * pi / 10), k = 0..19.
  const std::array<double, 20>& SinTable() const { return sinTable_; }

  // The canvases of window i (0..5), for callers that draw into them.
  TTC& GetScreenDC(int i) { return screen_[i]; }
  TTC& GetSourceDC(int i) { return source_[i]; }
  const TTC& GetScreenDC(int i) const { return screen_[i]; }
  const TTC& GetSourceDC(int i) const { return source_[i]; }
  const TTC& BackupCanvas() const { return backup_; }
  int32_t GetScreenWidth(int i) const { return screen_[i].Width(); }
  int32_t GetScreenHeight(int i) const { return screen_[i].Height(); }

  // The image control of window i; not owned, nullptr for none.
  void SetWindowImage(int i, platform::Surface* image) { windowImages_[i] = image; }

  void SetScreenSize(int i, int32_t w, int32_t h);  // painted white
  void SetSourceSize(int i, int32_t w, int32_t h);
  void ShowScreen(int i, bool repaint);
  void GrabScreen(int i);
  void DrawSource(int i, int32_t x, int32_t y);
  // Right and Bottom inclusive.
  void StretchDrawSource(int i, int32_t left, int32_t top, int32_t right, int32_t bottom);
  void SaveScreen(int i);
  void RestoreScreen(int i);
  void ScreenToSource(int i);

  // Transition effects from BackupCanvas (before) to the screen canvas
  // (after); each shows every frame and returns when it is over.
  void FadeIn(int i);
  void LeftTo(int i);
  void TopTo(int i);
  void RndPanel(int i);
  void Mosaic(int i);
  void Wave(int i);
  void ZoomUp(int i);
  void ZoomDown(int i);
  void Blind(int i);
  void Square(int i);
  void FadeInSect(int i, int32_t x, int32_t y, int32_t w, int32_t h);
  void LeftToSect(int i, int32_t x, int32_t y, int32_t w, int32_t h);
  void TopToSect(int i, int32_t x, int32_t y, int32_t w, int32_t h);
  void RndPanelSect(int i, int32_t x, int32_t y, int32_t w, int32_t h);
  void MosaicSect(int i, int32_t x, int32_t y, int32_t w, int32_t h);
  void WaveSect(int i, int32_t x, int32_t y, int32_t w, int32_t h);
  void ZoomUpSect(int i, int32_t x, int32_t y, int32_t w, int32_t h);
  void ZoomDownSect(int i, int32_t x, int32_t y, int32_t w, int32_t h);

  // Effect by the Graphic command's number: 1..10 on the whole window,
  // 11..18 on the rectangle. False for any other number.
  bool RunEffect(int32_t effect, int i, int32_t x, int32_t y, int32_t w, int32_t h);

  // The clock the effects time their frames with; nullptr restores the
  // platform's. Not owned.
  void SetFrameClock(TFrameClock* clock) { clock_ = clock ? clock : &pumpClock_; }

 private:
  uint32_t ChosenKey(int i) const;
  void Prepare(int i);
  void CopyBlock(int i, int32_t x, int32_t y, int32_t w, int32_t h);
  // An effect's frames: the first shows the whole screen canvas, the
  // others only the blocks that changed since the previous one.
  void FirstFrame();
  void Changed(int32_t x, int32_t y, int32_t w, int32_t h);
  // Puts the blocks of the screen canvas into the picture and repaints them.
  void ShowBlocks(int i, const std::vector<platform::TBlock>& blocks);
  void FrameEnd(int i, uint32_t deadline);
  void Pixelate(int i, int32_t x, int32_t y, int32_t w, int32_t h, int32_t cell);
  void WaveStrip(int i, int32_t x, int32_t y, int32_t w, int32_t d);
  void BlindRect(int i, int32_t x, int32_t y, int32_t w, int32_t h);
  void SquareRect(int i, int32_t x, int32_t y, int32_t w, int32_t h);

  std::array<platform::Surface*, kWindowCount> windowImages_{};
  std::array<TTC, kWindowCount> screen_{{{10, 10}, {10, 10}, {10, 10}, {10, 10}, {10, 10}, {10, 10}}};
  std::array<TTC, kWindowCount> source_{{{10, 10}, {10, 10}, {10, 10}, {10, 10}, {10, 10}, {10, 10}}};
  TTC backup_{10, 10};
  std::array<double, 20> sinTable_{};
  TPumpFrameClock pumpClock_;
  TFrameClock* clock_ = &pumpClock_;
  std::mt19937 random_;
  // Blocks repainted one by one up to this many a frame.
  static constexpr size_t kFrameBlocks = 32;
  bool wholeShown_ = false;
  platform::TBlock changed_;  // empty when W or H is 0
  std::vector<platform::TBlock> changedBlocks_;  // up to kFrameBlocks + 1
};

}  // namespace tavlo::player
