/*
 * Checks the calls of TTrueCanvasCtrl that move pixels between a window's source canvas, its
 * screen canvas, the one shared backup and the window's image. DrawSource and StretchDrawSource go
 * from source to screen, ShowScreen and GrabScreen work between screen and image, SaveScreen and
 * RestoreScreen between screen and backup. The fixture starts from a black screen, so a pixel that
 * is still 0 was left out by the draw. Transparent and HalfTone change what a draw does, and
 * KeyFromPicture decides where the key colour comes from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/canvas/CanvasTestUtil.h"
#include "tests/support/FakeSurface.h"
#include "player/canvas/TrueCanvasCtrl.h"

namespace tavlo::player {
namespace {

using test::FakeSurface;
using test::FillPattern;
using test::Pixels;

// Red and blue are equal, so the value reads the same in canvas order and in the swapped order of
// KeyColor.
constexpr uint32_t kMagenta = 0x00FF00FF;

class CanvasCtrlTest : public ::testing::Test {
 protected:
  // Window 2: an 8 x 6 screen over black, a 4 x 3 picture with magenta
  // pixels (one at its bottom-left corner).
  void SetUp() override {
    ctrl.SetScreenSize(2, 8, 6);
    // SetScreenSize paints white, so the black fill has to follow it.
    ctrl.GetScreenDC(2).Fill(0, 0, 0);
    ctrl.SetSourceSize(2, 4, 3);
    FillPattern(ctrl.GetSourceDC(2), 4);
    // Rows count from the top, so row 2 is the bottom one of three. The second magenta pixel shows
    // that the key is a colour and not a position.
    ctrl.GetSourceDC(2).Row(2)[0] = kMagenta;
    ctrl.GetSourceDC(2).Row(0)[2] = kMagenta;
  }
  uint32_t Screen(int x, int y) const { return ctrl.GetScreenDC(2).Pixel(x, y); }
  uint32_t Source(int x, int y) const { return ctrl.GetSourceDC(2).Pixel(x, y); }

  TTrueCanvasCtrl ctrl;
};

TEST(TTrueCanvasCtrl, StartsWithTenByTenCanvasesAndPlainModes) {
  TTrueCanvasCtrl ctrl;
  for (int i = 0; i < TTrueCanvasCtrl::kWindowCount; ++i) {
    EXPECT_EQ(ctrl.GetScreenWidth(i), 10);
    EXPECT_EQ(ctrl.GetScreenHeight(i), 10);
    EXPECT_EQ(ctrl.GetSourceDC(i).Width(), 10);
  }
  EXPECT_EQ(ctrl.BackupCanvas().Width(), 10);
  EXPECT_FALSE(ctrl.HalfTone);
  EXPECT_FALSE(ctrl.Transparent);
  EXPECT_FALSE(ctrl.KeyFromPicture);
  EXPECT_EQ(ctrl.KeyColor, platform::clWhite);
  // Twenty steps of pi / 10 cover one full turn.
  for (int k = 0; k < 20; ++k)
    EXPECT_DOUBLE_EQ(ctrl.SinTable()[k], std::sin(k * std::numbers::pi / 10));
}

TEST_F(CanvasCtrlTest, SetScreenSizePaintsWhite) {
  ctrl.SetScreenSize(2, 3, 2);
  EXPECT_EQ(ctrl.GetScreenWidth(2), 3);
  for (uint32_t p : Pixels(ctrl.GetScreenDC(2))) EXPECT_EQ(p, 0xFFFFFFu);
}

TEST_F(CanvasCtrlTest, PlainDrawSourceAtANegativeXCutsTheLeftPart) {
  // Columns 1 to 3 of the picture land on screen columns 0 to 2, and its three rows on rows 2 to
  // 4.
  ctrl.DrawSource(2, -1, 2);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x < 3 && y >= 2 && y < 5;
      EXPECT_EQ(Screen(x, y), inside ? Source(x + 1, y - 2) : 0u) << x << "," << y;
    }
}

TEST_F(CanvasCtrlTest, KeyFromPictureLeavesOutEveryPixelOfTheBottomLeftColour) {
  ctrl.Transparent = true;
  ctrl.KeyFromPicture = true;
  ctrl.KeyColor = platform::clWhite;  // ignored
  // With the picture at (1, 1), source (0, 2) falls on (1, 3) and source (2, 0) on (3, 1).
  ctrl.DrawSource(2, 1, 1);
  EXPECT_EQ(Screen(1, 3), 0u);      // bottom-left magenta
  EXPECT_EQ(Screen(3, 1), 0u);      // the other magenta pixel
  EXPECT_EQ(Screen(2, 1), Source(1, 0));
  EXPECT_EQ(Screen(4, 3), Source(3, 2));
}

TEST_F(CanvasCtrlTest, KeyColorIsSwappedToCanvasOrder) {
  ctrl.Transparent = true;
  ctrl.GetSourceDC(2).Row(1)[1] = 0x00123456;
  // The outer bytes trade places: key 0x00563412 matches canvas pixel 0x00123456.
  ctrl.KeyColor = 0x00563412;
  ctrl.DrawSource(2, 0, 0);
  EXPECT_EQ(Screen(1, 1), 0u);
  EXPECT_EQ(Screen(0, 2), kMagenta);  // not the key now
}

TEST_F(CanvasCtrlTest, SystemColourKeyIsResolvedFirst) {
  ctrl.Transparent = true;
  ctrl.KeyColor = platform::clBtnFace;
  // A system colour is not an RGB value yet. ColorToRGB has to resolve it before ColorToPixel puts
  // the bytes in canvas order.
  const uint32_t face = platform::ColorToPixel(platform::ColorToRGB(platform::clBtnFace));
  ctrl.GetSourceDC(2).Row(1)[2] = face;
  ctrl.DrawSource(2, 0, 0);
  EXPECT_EQ(Screen(2, 1), 0u);
  EXPECT_EQ(Screen(1, 1), Source(1, 1));
}

TEST_F(CanvasCtrlTest, HalfToneBlendsAndWithTransparentSkipsTheKey) {
  ctrl.GetScreenDC(2).Fill(255, 255, 255);
  ctrl.HalfTone = true;
  ctrl.Transparent = true;
  ctrl.KeyFromPicture = true;
  ctrl.DrawSource(2, 0, 0);
  EXPECT_EQ(Screen(0, 2), 0xFFFFFFu);  // key: untouched
  const uint32_t s = Source(1, 1);
  // Half the source plus half of the white screen. The mask drops the bit that the shift carries
  // from one channel into the next; magenta below gives 0x7F007F + 0x7F7F7F = 0xFE7FFE.
  EXPECT_EQ(Screen(1, 1), ((s >> 1) & 0x7F7F7F) + 0x7F7F7F);
  ctrl.Transparent = false;
  ctrl.DrawSource(2, 0, 0);
  EXPECT_EQ(Screen(0, 2), ((kMagenta >> 1) & 0x7F7F7F) + 0x7F7F7F);
}

TEST_F(CanvasCtrlTest, StretchDrawSourceFillsTheInclusiveRectangle) {
  // The last two arguments are the right and bottom pixel, not a size: 7 - 0 + 1 = 8 columns.
  ctrl.StretchDrawSource(2, 0, 0, 7, 5);  // 4 x 3 to 8 x 6
  EXPECT_EQ(Screen(0, 0), Source(0, 0));
  EXPECT_EQ(Screen(7, 5), Source(3, 2));
  for (uint32_t p : Pixels(ctrl.GetScreenDC(2))) EXPECT_NE(p, 0u);
}

TEST_F(CanvasCtrlTest, StretchDrawSourceWithRightBeforeLeftDrawsNothing) {
  // The width is 3 - 5 + 1 = -1 here and 0 in the next call.
  ctrl.StretchDrawSource(2, 5, 0, 3, 5);
  ctrl.StretchDrawSource(2, 5, 0, 4, 5);  // DW 0
  for (uint32_t p : Pixels(ctrl.GetScreenDC(2))) EXPECT_EQ(p, 0u);
}

TEST_F(CanvasCtrlTest, StretchDrawSourceKeysFromThePicture) {
  ctrl.Transparent = true;
  ctrl.KeyFromPicture = true;
  ctrl.StretchDrawSource(2, 0, 0, 7, 5);
  // Doubled, the key pixel at source (0, 2) covers columns 0 to 1 and rows 4 to 5.
  EXPECT_EQ(Screen(0, 5), 0u);
  EXPECT_EQ(Screen(1, 1), Source(0, 0));
}

TEST_F(CanvasCtrlTest, ShowScreenPutsThePictureAndRepaintsOnlyWhenAsked) {
  FakeSurface image(8, 6);
  ctrl.SetWindowImage(2, &image);
  ctrl.DrawSource(2, 0, 0);
  // The flag governs the repaint alone; the pixels are put into the image either way.
  ctrl.ShowScreen(2, false);
  EXPECT_EQ(image.puts, 1);
  EXPECT_EQ(image.repaints, 0);
  EXPECT_EQ(image.At(3, 2), Screen(3, 2));
  ctrl.ShowScreen(2, true);
  EXPECT_EQ(image.repaints, 1);
  ctrl.ShowScreen(3, true);  // no image for window 3: nothing happens
  EXPECT_EQ(image.puts, 2);
}

TEST_F(CanvasCtrlTest, GrabScreenTakesTheImageBackWithAZeroFourthByte) {
  FakeSurface image(8, 6);
  ctrl.SetWindowImage(2, &image);
  image.SetPixelsRaw(5, 4, 0xEE112233);
  // The old fourth byte is not 0, so the 0 expected below must have been written and cannot be
  // left over.
  ctrl.GetScreenDC(2).Row(4)[5] = 0x44000000;
  ctrl.GrabScreen(2);
  EXPECT_EQ(Screen(5, 4), 0x00112233u);
  EXPECT_EQ(Screen(0, 0), 0xFFFFFFu);
}

TEST_F(CanvasCtrlTest, SaveRestoreAndScreenToSource) {
  ctrl.DrawSource(2, 0, 0);
  const auto shown = Pixels(ctrl.GetScreenDC(2));
  ctrl.SaveScreen(2);
  EXPECT_EQ(Pixels(ctrl.BackupCanvas()), shown);
  // A new colour separates the screen from the backup: the source must take the 9s while the
  // backup keeps the first picture.
  ctrl.GetScreenDC(2).Fill(9, 9, 9);
  ctrl.ScreenToSource(2);
  EXPECT_EQ(ctrl.GetSourceDC(2).Width(), 8);
  EXPECT_EQ(Source(7, 5), 0x090909u);
  ctrl.RestoreScreen(2);
  EXPECT_EQ(Pixels(ctrl.GetScreenDC(2)), shown);
}

TEST_F(CanvasCtrlTest, OneBackupForAllWindows) {
  ctrl.SetScreenSize(0, 3, 3);
  ctrl.SaveScreen(2);
  // The second save replaces the first and brings its own size, so window 2's saved picture is
  // gone.
  ctrl.SaveScreen(0);
  EXPECT_EQ(ctrl.BackupCanvas().Width(), 3);
  EXPECT_EQ(ctrl.BackupCanvas().Pixel(1, 1), 0xFFFFFFu);
}

}  // namespace
}  // namespace tavlo::player
