/*
 * Moves pictures between each window's source canvas, its screen canvas and its image control. A
 * drawing goes from source to screen under the current modes and becomes visible only once
 * ShowScreen or ShowBlocks copies the screen canvas to the control. One backup canvas serves all
 * windows, so saving one window's screen replaces what was saved for another. Window numbers index
 * the arrays directly and must lie in 0..5.
 */
#include "player/canvas/TrueCanvasCtrl.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "player/canvas/Tcblt.h"
#include "player/canvas/Tcstrblt.h"

namespace tavlo::player {
namespace {

// Inclusive edges can span more than 32 bits: from -2147483648 to 2147483647 is 4294967296 pixels,
// held here to 2147483647.
int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

TTrueCanvasCtrl::TTrueCanvasCtrl() : random_(std::random_device{}()) {
  // Twenty steps make one full turn; entry 5 is sin(pi / 2) = 1.
  for (int k = 0; k < 20; ++k) sinTable_[k] = std::sin(k * std::numbers::pi / 10);
}

void TTrueCanvasCtrl::SetScreenSize(int i, int32_t w, int32_t h) {
  screen_[i].SetSize(w, h);
  // Needed even when the size is unchanged, since SetSize then keeps the old pixels; after a real
  // change they are all 0, which is black.
  screen_[i].Fill(255, 255, 255);
}

void TTrueCanvasCtrl::SetSourceSize(int i, int32_t w, int32_t h) { source_[i].SetSize(w, h); }

void TTrueCanvasCtrl::ShowScreen(int i, bool repaint) {
  platform::Surface* image = windowImages_[i];
  if (!image) return;
  screen_[i].CopyToDC(*image, 0, 0);
  if (repaint) image->Repaint();
}

void TTrueCanvasCtrl::ShowBlocks(int i, const std::vector<platform::TBlock>& blocks) {
  platform::Surface* image = windowImages_[i];
  if (!image) return;
  const TTC& screen = screen_[i];
  std::vector<const uint32_t*> rows;
  for (const platform::TBlock& block : blocks) {
    const platform::TBlock put = platform::ClippedTo(block, screen.Width(), screen.Height());
    if (put.W == 0) continue;
    rows.resize(static_cast<size_t>(put.H));
    // Row pointers start at the block's left column, so PutPixels gets just the block without a
    // copy in between.
    for (int32_t r = 0; r < put.H; ++r) rows[r] = screen.Row(put.Y + r) + put.X;
    image->PutPixels(put.X, put.Y, put.W, put.H, rows.data());
  }
  // Called after the loop so that no block is repainted before its pixels are in the picture.
  image->RepaintBlocks(blocks);
}

void TTrueCanvasCtrl::GrabScreen(int i) {
  if (const platform::Surface* image = windowImages_[i]) screen_[i].CopyFromDC(*image, 0, 0);
}

uint32_t TTrueCanvasCtrl::ChosenKey(int i) const {
  const TTC& source = source_[i];
  // The key is the bottom left pixel. For an empty source the row is -1 and Pixel answers 0.
  if (KeyFromPicture) return source.Pixel(0, source.Height() - 1);
  return platform::ColorToPixel(platform::ColorToRGB(KeyColor));
}

void TTrueCanvasCtrl::DrawSource(int i, int32_t x, int32_t y) {
  const TTC& source = source_[i];
  TTC& screen = screen_[i];
  const TBltRect rect{source.Width(), source.Height(), 0, 0, x, y};
  if (HalfTone && Transparent)
    KeyedHalfCopy(source, screen, rect, ChosenKey(i));
  else if (HalfTone)
    HalfCopy(source, screen, rect);
  else if (Transparent)
    KeyedCopy(source, screen, rect, ChosenKey(i));
  else
    source.Draw(screen, rect);
}

void TTrueCanvasCtrl::StretchDrawSource(int i, int32_t left, int32_t top, int32_t right,
                                        int32_t bottom) {
  const TTC& source = source_[i];
  TTC& screen = screen_[i];
  TStretchRect rect;
  rect.SW = source.Width();
  rect.SH = source.Height();
  // Both edges belong to the target, hence the + 1: left 10 and right 19 make 10 columns. The sum
  // is done in 64 bits before it is held to 32.
  rect.DW = Saturate(int64_t(right) - left + 1);
  rect.DH = Saturate(int64_t(bottom) - top + 1);
  rect.DX = left;
  rect.DY = top;
  if (HalfTone && Transparent)
    KeyedHalfStretchCopy(source, screen, rect, ChosenKey(i));
  else if (HalfTone)
    HalfStretchCopy(source, screen, rect);
  else if (Transparent)
    KeyedStretchCopy(source, screen, rect, ChosenKey(i));
  else
    StretchCopy(source, screen, rect);
}

void TTrueCanvasCtrl::SaveScreen(int i) {
  // The size must be set first, because DrawAt clips to the canvas it draws into.
  backup_.SetSize(screen_[i].Width(), screen_[i].Height());
  screen_[i].DrawAt(backup_, 0, 0);
}

// Keeps the screen canvas's size: a larger backup is cut off, and a smaller one leaves the
// remaining pixels as they are.
void TTrueCanvasCtrl::RestoreScreen(int i) { backup_.DrawAt(screen_[i], 0, 0); }

void TTrueCanvasCtrl::ScreenToSource(int i) {
  source_[i].SetSize(screen_[i].Width(), screen_[i].Height());
  screen_[i].DrawAt(source_[i], 0, 0);
}

}  // namespace tavlo::player
