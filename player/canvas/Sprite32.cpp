/*
 * Draws one frame of a side-by-side strip onto a surface, either as it is or with the key-coloured
 * pixels left out. A new picture or key colour rebuilds a mask and a sprite image of the whole
 * strip, and Draw combines the current frame's part of both with what the destination already
 * shows. The frame size follows from picture and count, so changes to either go through SetCount.
 */
#include "player/canvas/Sprite32.h"

#include <algorithm>
#include <vector>

namespace tavlo::player {
namespace {

// Leaves the fourth byte out of key comparisons. It is also the mask's white, so a destination
// pixel kept by Draw loses its fourth byte.
constexpr uint32_t kColorBits = 0x00FFFFFF;

}  // namespace

void TSprite::SetPicture(const platform::TBitmap* picture) {
  // Later loops read Width * Height pixels through Row, so a bitmap holding fewer is treated like
  // no picture. The product is taken in size_t to avoid 32-bit overflow.
  if (!picture || picture->Empty() ||
      picture->Pixels.size() < size_t(picture->Width) * size_t(picture->Height)) {
    picture_ = maskImage_ = spriteImage_ = platform::TBitmap{};
    SetCount(count_);
    return;
  }
  picture_ = *picture;
  BuildMasks();
}

// Mask: white where the picture has the key colour, black elsewhere.
// Sprite: the picture with its key-coloured pixels black.
void TSprite::BuildMasks() {
  const uint32_t key = platform::ColorToPixel(platform::ColorToRGB(colorKey_));
  maskImage_ = picture_;
  spriteImage_ = picture_;
  for (size_t p = 0; p < picture_.Pixels.size(); ++p) {
    // Only the low 24 bits count: with a key of 0, a pixel 0xFF000000 is keyed too.
    const bool keyed = (picture_.Pixels[p] & kColorBits) == key;
    maskImage_.Pixels[p] = keyed ? kColorBits : 0;
    spriteImage_.Pixels[p] = keyed ? 0 : picture_.Pixels[p];
  }
  SetCount(count_);
}

void TSprite::SetCount(int32_t count) {
  count_ = std::max(count, 1);
  // Integer division: a strip 100 wide with 3 frames gives 33, and the last column belongs to no
  // frame.
  width_ = picture_.Width / count_;
  height_ = picture_.Height;
}

// The limit is the count at this moment, so set the count first: index 5 with a count of 1 becomes
// 0.
void TSprite::SetIndex(int32_t index) { index_ = index < 0 ? 0 : std::min(index, count_ - 1); }

void TSprite::SetColorKey(platform::TColor key) {
  colorKey_ = key;
  if (!picture_.Empty()) BuildMasks();
}

void TSprite::Update() {
  SetCount(count_);
  SetColorKey(colorKey_);
}

void TSprite::Draw() const {
  if (!destination_ || picture_.Empty()) return;
  const int32_t offsetX = Centering ? width_ / 2 : 0;
  const int32_t offsetY = Centering ? height_ / 2 : 0;
  // The frame's block, kept inside the strip.
  int32_t sx = width_ * index_;
  // An index kept from a larger count can start beyond the strip; w is then not positive and
  // nothing is drawn.
  int32_t w = std::min(width_, picture_.Width - sx);
  const int32_t h = height_;
  if (w <= 0 || h <= 0) return;
  const int32_t dx = X - offsetX, dy = Y - offsetY;

  if (!Transparent) {
    std::vector<const uint32_t*> rows(static_cast<size_t>(h));
    for (int32_t r = 0; r < h; ++r) rows[r] = picture_.Row(r) + sx;
    destination_->PutPixels(dx, dy, w, h, rows.data());
    return;
  }
  // AND with the mask, then OR with the sprite: key pixels keep what the
  // destination shows.
  std::vector<uint32_t> block(size_t(w) * size_t(h));
  std::vector<uint32_t*> rows(static_cast<size_t>(h));
  for (int32_t r = 0; r < h; ++r) rows[r] = block.data() + size_t(r) * w;
  destination_->GetPixels(dx, dy, w, h, rows.data());
  for (int32_t r = 0; r < h; ++r) {
    const uint32_t* mask = maskImage_.Row(r) + sx;
    const uint32_t* sprite = spriteImage_.Row(r) + sx;
    // A keyed pixel has mask 0xFFFFFF and sprite 0, which keeps the destination's colour; any
    // other has mask 0, which leaves just the sprite's pixel.
    for (int32_t c = 0; c < w; ++c) rows[r][c] = (rows[r][c] & mask[c]) | sprite[c];
  }
  std::vector<const uint32_t*> constRows(rows.begin(), rows.end());
  destination_->PutPixels(dx, dy, w, h, constRows.data());
}

}  // namespace tavlo::player
