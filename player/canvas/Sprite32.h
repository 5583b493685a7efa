// One frame of a picture strip drawn onto an image control, optionally
// leaving out the pixels of a key colour.
#pragma once
#include <cstdint>

#include "platform/Bitmap.h"
#include "platform/Colors.h"
#include "platform/Surface.h"

namespace tavlo::player {

class TSprite {
 public:
  TSprite() = default;

  // The strip of Count frames side by side; nullptr (or an empty bitmap)
  // drops the picture and its masks.
  void SetPicture(const platform::TBitmap* picture);
  const platform::TBitmap& Picture() const { return picture_; }
  const platform::TBitmap& MaskImage() const { return maskImage_; }
  const platform::TBitmap& SpriteImage() const { return spriteImage_; }

  // Where Draw draws; not owned.
  void SetDestination(platform::Surface* destination) { destination_ = destination; }
  platform::Surface* Destination() const { return destination_; }

  void SetCount(int32_t count);  // below 1 becomes 1
  int32_t Count() const { return count_; }
  void SetIndex(int32_t index);  // held within 0..Count - 1
  int32_t Index() const { return index_; }
  void SetColorKey(platform::TColor key);
  platform::TColor ColorKey() const { return colorKey_; }

  int32_t X = 0;
  int32_t Y = 0;
  bool Transparent = true;
  bool Centering = false;  // (X, Y) is the frame's centre

  int32_t Width() const { return width_; }    // of one frame
  int32_t Height() const { return height_; }

  // Applies Count, ColorKey and Picture again.
  void Update();
  // The current frame onto Destination; does not repaint it.
  void Draw() const;

 private:
  void BuildMasks();

  platform::TBitmap picture_;
  platform::TBitmap maskImage_;
  platform::TBitmap spriteImage_;
  platform::Surface* destination_ = nullptr;
  int32_t count_ = 1;
  int32_t index_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  platform::TColor colorKey_ = platform::clBlack;
};

}  // namespace tavlo::player
