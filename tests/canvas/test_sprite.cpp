/*
 * Runs TSprite against strips with known frame colours and reads the result back from a
 * FakeSurface or from the sprite's own mask and sprite images. A test builds a strip, hands over
 * its address, sets count, index and key, then calls Draw and checks pixels and the surface's put
 * counter. The index is held to the count at the time it is set, so the count has to be set first.
 */
#include <gtest/gtest.h>

#include "tests/support/FakeSurface.h"
#include "player/canvas/Sprite32.h"

namespace tavlo::player {
namespace {

using test::FakeSurface;

constexpr uint32_t kRing = 0xFFFFFF;  // white ring = the key below

// A strip of `count` frames of size x size; frame f is filled with colour
// f + 1 and carries a white 1-pixel ring.
platform::TBitmap Strip(int count, int size) {
  platform::TBitmap b;
  b.Width = count * size;
  b.Height = size;
  b.Pixels.resize(size_t(b.Width) * b.Height);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < b.Width; ++x) {
      const int fx = x % size;
      // A 1-pixel ring leaves an interior only from size 3 up; size 4 gives a 2 x 2 interior.
      const bool ring = fx == 0 || y == 0 || fx == size - 1 || y == size - 1;
      b.Row(y)[x] = ring ? kRing : uint32_t(x / size + 1);
    }
  return b;
}

TEST(TSprite, DefaultsAndHeldValues) {
  TSprite sprite;
  EXPECT_EQ(sprite.Count(), 1);
  EXPECT_EQ(sprite.Index(), 0);
  EXPECT_TRUE(sprite.Transparent);
  EXPECT_FALSE(sprite.Centering);
  EXPECT_EQ(sprite.ColorKey(), platform::clBlack);
  sprite.SetCount(0);
  EXPECT_EQ(sprite.Count(), 1);
  sprite.SetCount(3);
  sprite.SetIndex(5);
  EXPECT_EQ(sprite.Index(), 2);
  sprite.SetIndex(-1);
  EXPECT_EQ(sprite.Index(), 0);
}

// A keyed pixel is white in the mask and black in the sprite image; other pixels are black in the
// mask and keep their colour. Both images span the whole strip: x 150 falls in frame 150 / 100 =
// 1, whose colour is 2.
TEST(TSprite, FrameSizeAndMasks) {
  TSprite sprite;
  sprite.SetCount(3);
  const auto strip = Strip(3, 100);
  sprite.SetColorKey(platform::clWhite);
  sprite.SetPicture(&strip);
  EXPECT_EQ(sprite.Width(), 100);
  EXPECT_EQ(sprite.Height(), 100);
  EXPECT_EQ(sprite.MaskImage().Row(0)[5], 0xFFFFFFu);
  EXPECT_EQ(sprite.MaskImage().Row(50)[50], 0u);
  EXPECT_EQ(sprite.SpriteImage().Row(0)[5], 0u);
  EXPECT_EQ(sprite.SpriteImage().Row(50)[150], 2u);
}

TEST(TSprite, TransparentDrawTakesTheMiddleThirdAndShowsThroughTheRing) {
  TSprite sprite;
  const auto strip = Strip(3, 100);
  sprite.SetPicture(&strip);
  sprite.SetCount(3);
  sprite.SetIndex(1);
  sprite.SetColorKey(platform::clWhite);
  FakeSurface dest(120, 120);
  dest.FillRect(0, 0, 120, 120, 0x00332211);  // BGR, pixel 0x112233
  sprite.SetDestination(&dest);
  sprite.X = 10;
  sprite.Y = 20;
  // Read after the fill, so the difference counts Draw alone.
  const int putsBefore = dest.puts;
  sprite.Draw();
  EXPECT_EQ(dest.puts, putsBefore + 1);
  EXPECT_EQ(dest.repaints, 0);
  // (50, 60) less X 10, Y 20 is (40, 40) in the frame, so strip column 140.
  EXPECT_EQ(dest.At(50, 60), 2u);          // middle frame's colour
  EXPECT_EQ(dest.At(10, 20), 0x112233u);   // ring: the destination shows
  EXPECT_EQ(dest.At(109, 119), 0x112233u);
  EXPECT_EQ(dest.At(9, 60), 0x112233u);    // outside the frame
}

TEST(TSprite, OpaqueDrawCopiesTheFrameWithItsRing) {
  TSprite sprite;
  const auto strip = Strip(2, 10);
  sprite.SetPicture(&strip);
  sprite.SetCount(2);
  sprite.SetIndex(1);
  sprite.Transparent = false;
  FakeSurface dest(20, 20);
  dest.FillRect(0, 0, 20, 20, platform::clBlack);
  sprite.SetDestination(&dest);
  sprite.Draw();
  EXPECT_EQ(dest.At(0, 0), kRing);
  EXPECT_EQ(dest.At(5, 5), 2u);
  EXPECT_EQ(dest.At(10, 5), 0u);
}

TEST(TSprite, CenteringPutsTheFramesMiddleAtXY) {
  TSprite sprite;
  const auto strip = Strip(1, 100);
  sprite.SetPicture(&strip);
  sprite.Transparent = false;
  sprite.Centering = true;
  // The left edge lands at 50 - 100 / 2 = 0, so the frame covers the surface exactly.
  sprite.X = sprite.Y = 50;
  FakeSurface dest(100, 100);
  sprite.SetDestination(&dest);
  sprite.Draw();
  EXPECT_EQ(dest.At(0, 0), kRing);
  EXPECT_EQ(dest.At(1, 1), 1u);
  EXPECT_EQ(dest.At(99, 99), kRing);
}

TEST(TSprite, NothingIsDrawnWithoutPictureOrDestinationOrWithAFrameOutsideTheStrip) {
  TSprite sprite;
  FakeSurface dest(10, 10);
  sprite.SetDestination(&dest);
  sprite.Draw();
  EXPECT_EQ(dest.puts, 0);
  const auto strip = Strip(3, 4);
  sprite.SetPicture(&strip);
  sprite.SetCount(3);
  sprite.SetIndex(2);
  sprite.Draw();
  EXPECT_EQ(dest.puts, 1);
  sprite.SetCount(1);  // index 2 stays: its frame lies beyond the strip
  sprite.Draw();
  EXPECT_EQ(dest.puts, 1);
  // Brings the frame back inside the strip, so the missing picture alone stops the next draw.
  sprite.SetIndex(0);
  sprite.SetPicture(nullptr);
  sprite.Draw();
  EXPECT_EQ(dest.puts, 1);
  EXPECT_EQ(sprite.Width(), 0);
}

TEST(TSprite, ChangingTheKeyRebuildsTheMasks) {
  TSprite sprite;
  const auto strip = Strip(1, 5);
  sprite.SetPicture(&strip);  // key black: nothing keyed
  EXPECT_EQ(sprite.MaskImage().Row(0)[0], 0u);
  sprite.SetColorKey(platform::clWhite);
  EXPECT_EQ(sprite.MaskImage().Row(0)[0], 0xFFFFFFu);
  // The interior pixel is 0x000001, so a key compared without swapping red and blue would match
  // it.
  sprite.SetColorKey(0x000001);  // BGR red 1 = pixel 0x010000, not present
  EXPECT_EQ(sprite.MaskImage().Row(2)[2], 0u);
}

}  // namespace
}  // namespace tavlo::player
