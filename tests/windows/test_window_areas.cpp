// Clickable areas: storing, hit test, state images and their drawing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/windows/FakeHost.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "tests/support/BoxRecorder.h"
#include "player/windows/Window.h"
#include "player/resources/ca_ctrl.h"

namespace tavlo::player {
namespace {

using test::BoxRecorder;
using test::FakeHost;

// These tests drive a TfrmWindow with a 200 x 100 image through a FakeHost and check how clickable
// areas are stored, hit, drawn and run. Each test adds areas, some with a stacked state image,
// then calls the mouse handlers directly. Results are read back as pixels of the window's image,
// as area indexes, or as call strings recorded in host.Calls. The window acts on host.WaitState,
// so a test sets the wait before the mouse call that depends on it. A click that runs an area ends
// the wait, so the wait must be set again before the next step.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

TCmdClickAble Area(int32_t left, int32_t top, int32_t right, int32_t bottom, const std::string& page,
                   int32_t imageCount = 0) {
  TCmdClickAble area;
  area.Book = "Book";
  area.Page = page;
  area.ImageCount = imageCount;
  area.Options.PosLeft = left;
  area.Options.PosTop = top;
  area.Options.PosRight = right;
  area.Options.PosBottom = bottom;
  return area;
}

// States stacked from top to bottom, each `h` rows of one colour.
platform::TBitmap Stack(int32_t w, int32_t h, std::initializer_list<uint32_t> colours) {
  platform::TBitmap bitmap;
  bitmap.Width = w;
  // Height covers the whole stack, so state n (from 1) starts at row (n - 1) * h. Stack(40, 20,
  // {kRed, kBlue}) is 40 x 40, with red in rows 0 to 19 and blue in rows 20 to 39.
  bitmap.Height = h * static_cast<int32_t>(colours.size());
  bitmap.Pixels.reserve(static_cast<size_t>(bitmap.Width) * bitmap.Height);
  for (const uint32_t colour : colours) bitmap.Pixels.insert(bitmap.Pixels.end(), size_t(w) * h, colour);
  return bitmap;
}

// GetPixels writes through an array of row pointers, so a single pixel needs an array of one
// pointer to one value. The mask drops the top byte, which the colour constants leave at zero.
uint32_t Pixel(TfrmWindow& window, int x, int y) {
  uint32_t pixel = 0;
  uint32_t* row = &pixel;
  window.Image().GetPixels(x, y, 1, 1, &row);
  return pixel & 0xFFFFFF;
}

// The host is declared before the window because members are built in that order and the window's
// constructor takes the host. WindowIndex 2 is the number that comes back in the "ShowScreen 2
// repaint" calls.
class AreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.WindowIndex = 2;
    window.SetImageSize(200, 100);
  }
  FakeHost host;
  TfrmWindow window{host};
};

// HitTest gives the index in the order of adding. The areas share x 40 to 60 and y 20 to 40, so
// (50, 30) lies in both and must give 1, while the other two points lie in one area each.
TEST_F(AreaTest, OverlappingAreasTheLastAddedWins) {
  window.AddArea(Area(10, 10, 60, 40, "first"));
  window.AddArea(Area(40, 20, 90, 60, "second"));
  EXPECT_EQ(window.HitTest(50, 30), 1);
  EXPECT_EQ(window.HitTest(20, 15), 0);
  EXPECT_EQ(window.HitTest(80, 55), 1);
  host.WaitState = wsClickWait;
  window.imgScreenMouseDown(1, 50, 30);
  EXPECT_TRUE(host.Called("JumpTo Book/second"));
  EXPECT_FALSE(host.Called("JumpTo Book/first"));
}

// Hits include the right and bottom edges: x 10 to 30 is 31 - 10 = 21 columns. Drawing differs,
// since a state image covers right - left pixels.
TEST_F(AreaTest, EdgesAreInside) {
  window.AddArea(Area(10, 20, 30, 40, "p"));
  struct Case {
    int x, y, expected;
  };
  const Case cases[] = {{10, 20, 0}, {30, 40, 0}, {30, 20, 0}, {10, 40, 0}, {20, 30, 0},
                        {9, 30, -1}, {31, 30, -1}, {20, 19, -1}, {20, 41, -1}};
  for (const Case& c : cases) EXPECT_EQ(window.HitTest(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST_F(AreaTest, TwoStateImagesShowNormalAndHoverButNoPressedState) {
  // The 40 x 40 stack is split into two states of 20 rows. Placed at (10, 10), the normal state
  // fills x 10 to 49 and y 10 to 29, which the next four checks probe at its corners and just
  // outside.
  window.AddAreaWithImage(Area(10, 10, 50, 30, "p", 2), Stack(40, 20, {kRed, kBlue}));
  EXPECT_EQ(Pixel(window, 10, 10), kRed);
  EXPECT_EQ(Pixel(window, 49, 29), kRed);
  EXPECT_EQ(Pixel(window, 50, 10), kWhite);  // right - left pixels wide
  EXPECT_EQ(Pixel(window, 10, 30), kWhite);  // one state high

  host.WaitState = wsClickWait;
  window.imgScreenMouseMove(20, 20);
  EXPECT_EQ(Pixel(window, 20, 20), kBlue);
  // With two images there is no third state, so DrawArea reports false and leaves the hover image
  // in place.
  EXPECT_FALSE(window.DrawArea(0, 3, true));
  window.imgScreenMouseDown(1, 20, 20);
  EXPECT_TRUE(host.Called("JumpTo Book/p"));
  EXPECT_EQ(Pixel(window, 20, 20), kBlue);  // nothing new when pressed
  EXPECT_EQ(window.GetLastArea(), 0);       // neither a selection nor ClearAll

  // The click took the state out of the wait, and hover images change only during a wait, so it is
  // set again before the pointer leaves the area.
  host.WaitState = wsClickWait;
  window.imgScreenMouseMove(150, 80);
  EXPECT_EQ(Pixel(window, 20, 20), kRed);
}

// With a third image the click draws state 3 over the area. Nothing draws the area again
// afterwards, so the pressed colour can still be read.
TEST_F(AreaTest, ThreeStateImagesFlashThePressedState) {
  window.AddAreaWithImage(Area(0, 0, 10, 10, "p", 3), Stack(10, 10, {kRed, kBlue, kGreen}));
  host.WaitState = wsKeyWait;
  window.imgScreenMouseDown(1, 5, 5);
  EXPECT_EQ(Pixel(window, 5, 5), kGreen);
}

// States count from 1, and DrawArea succeeds for 1 <= state <= ImageCount. The table tries both
// sides of that range, including state 0 and a count of 0.
TEST_F(AreaTest, DrawingNeedsAnImageAndEnoughStates) {
  struct Case {
    int32_t imageCount, state;
    bool drawn;
  };
  const Case cases[] = {{0, 1, false}, {1, 1, true}, {1, 2, false}, {2, 2, true},
                        {2, 3, false}, {3, 3, true}, {3, 0, false}, {3, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.imageCount) + " images, state " + std::to_string(c.state));
    // Clearing first makes the area added next index 0 again, which DrawArea is asked for.
    window.ClearAreas();
    window.AddAreaWithImage(Area(0, 0, 10, 10, "p", c.imageCount), Stack(10, 10, {kRed, kBlue, kGreen}));
    EXPECT_EQ(window.DrawArea(0, c.state, false), c.drawn);
  }
  window.ClearAreas();
  window.AddArea(Area(0, 0, 10, 10, "p", 1));  // no picture
  EXPECT_FALSE(window.DrawArea(0, 1, false));
  // AccessControl is not set in this test, so the picture name cannot be turned into an image. The
  // area is stored all the same.
  TCmdClickAble withPicture = Area(0, 0, 10, 10, "p", 1);
  withPicture.Picture = "button.bmp";
  window.AddArea(withPicture);  // no resource access: the area works without images
  EXPECT_FALSE(window.DrawArea(1, 1, false));
  // Both areas have the same rectangle, so the later one, index 1, takes the hit although it has
  // no image.
  EXPECT_EQ(window.HitTest(5, 5), 1);
}

TEST_F(AreaTest, AnImageCountAboveTheStackedImagesDividesTheImageAnyway) {
  // Two states of 10 rows, read as four states of 5 rows.
  window.AddAreaWithImage(Area(0, 0, 10, 10, "p", 4), Stack(10, 10, {kRed, kBlue}));
  // 20 rows divided by 4 gives 5 rows for a state, so state 1 ends at row 4 and row 5 keeps the
  // white background.
  EXPECT_EQ(Pixel(window, 5, 4), kRed);
  EXPECT_EQ(Pixel(window, 5, 5), kWhite);
  // State 3 starts at row (3 - 1) * 5 = 10, the first blue row of the stack.
  EXPECT_TRUE(window.DrawArea(0, 3, false));
  EXPECT_EQ(Pixel(window, 5, 0), kBlue);
}

// The areas overlap between x 30 and 40. Drawing "a" alone in its hover state would turn (35, 5)
// blue, so the areas added after it have to be drawn again in order.
TEST_F(AreaTest, HoverRedrawKeepsLaterAreasOnTop) {
  window.AddAreaWithImage(Area(0, 0, 40, 20, "a", 2), Stack(40, 20, {kRed, kBlue}));
  window.AddAreaWithImage(Area(30, 0, 70, 20, "b", 2), Stack(40, 20, {kGreen, kWhite}));
  EXPECT_EQ(Pixel(window, 35, 5), kGreen);
  host.WaitState = wsKeyWait;
  window.imgScreenMouseMove(10, 5);  // over "a" only
  EXPECT_EQ(Pixel(window, 10, 5), kBlue);
  EXPECT_EQ(Pixel(window, 35, 5), kGreen);  // "b" drawn again above
}

TEST_F(AreaTest, NoHoverOutsideAWait) {
  window.AddAreaWithImage(Area(0, 0, 40, 20, "a", 2), Stack(40, 20, {kRed, kBlue}));
  for (const int32_t state : {wsReady, wsBusy, wsMessage}) {
    host.WaitState = state;
    window.imgScreenMouseMove(10, 5);
    EXPECT_EQ(Pixel(window, 10, 5), kRed) << state;
  }
}

// The limit is 20 areas, indexes 0 to 19. One more brings up the error box and is dropped, without
// replacing an area already stored.
TEST_F(AreaTest, TheTwentyFirstAreaIsRefusedWithAnErrorBox) {
  BoxRecorder boxes;
  // Left equals right and top equals bottom, so each area is a single point and none of them can
  // cover (55, 55), which is tested at the end.
  for (int k = 0; k < 20; ++k) window.AddArea(Area(k, 0, k, 0, "p" + std::to_string(k)));
  EXPECT_TRUE(boxes.Boxes().empty());
  window.AddArea(Area(50, 50, 60, 60, "extra"));

  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].kind, platform::BoxKind::Error);
  EXPECT_EQ(boxes.Boxes()[0].buttons, platform::BoxButtons::Ok);
  EXPECT_EQ(boxes.Boxes()[0].text, platform::Sj("クリッカブル領域の定義数が多すぎます"));
  EXPECT_EQ(window.GetLastArea(), 19);
  TCmdClickAble stored;
  EXPECT_TRUE(window.GetArea(19, stored));
  EXPECT_EQ(stored.Page, "p19");
  EXPECT_FALSE(window.GetArea(20, stored));
  EXPECT_EQ(window.HitTest(55, 55), -1);
}

// The flags and the picture name are set too, so the comparison covers more than the rectangle.
// Indexes below 0 or past the last area give false.
TEST_F(AreaTest, GetAreaCopiesTheRecord) {
  TCmdClickAble area = Area(1, 2, 3, 4, "p", 2);
  area.Call = true;
  area.ClearAll = true;
  area.ShowCursor = false;
  area.Picture = "pic.bmp";
  window.AddArea(area);
  TCmdClickAble stored;
  ASSERT_TRUE(window.GetArea(0, stored));
  EXPECT_EQ(stored, area);
  EXPECT_FALSE(window.GetArea(1, stored));
  EXPECT_FALSE(window.GetArea(-1, stored));
}

TEST_F(AreaTest, ClearAreasAndShow) {
  window.AddAreaWithImage(Area(0, 0, 10, 10, "p", 1), Stack(10, 10, {kRed}));
  window.SelectionActive = true;
  window.ClearAreasAndShow();
  EXPECT_EQ(window.GetLastArea(), -1);
  EXPECT_FALSE(window.SelectionActive);
  // The whole call list is compared, so clearing asks the host for exactly one repaint and adding
  // the area asked for nothing.
  EXPECT_EQ(host.Calls, std::vector<std::string>{"ShowScreen 2 repaint"});
  EXPECT_EQ(window.HitTest(5, 5), -1);
}

TEST_F(AreaTest, DrawAreasRedrawsEveryAreaInItsNormalState) {
  window.AddAreaWithImage(Area(0, 0, 10, 10, "a", 2), Stack(10, 10, {kRed, kBlue}));
  window.AddAreaWithImage(Area(20, 0, 30, 10, "b", 1), Stack(10, 10, {kGreen}));
  host.WaitState = wsKeyWait;
  // This puts area 0 into its hover state, so that DrawAreas has something to set back.
  window.imgScreenMouseMove(5, 5);
  window.ClearImage();  // as when the screen canvas is shown again
  window.DrawAreas();
  EXPECT_EQ(Pixel(window, 5, 5), kRed);
  EXPECT_EQ(Pixel(window, 25, 5), kGreen);
  // The hover state was dropped: moving over it draws the hover image again.
  window.imgScreenMouseMove(5, 5);
  EXPECT_EQ(Pixel(window, 5, 5), kBlue);
}

// Either an active selection or the clicked area's own ClearAll flag removes the areas; with
// neither, the area stays and can be clicked again.
TEST_F(AreaTest, ClickedSelectionAndClearAllAreasAreRemoved) {
  struct Case {
    bool selection, clearAll, removed;
  };
  for (const Case& c : {Case{true, false, true}, Case{false, true, true}, Case{false, false, false}}) {
    SCOPED_TRACE(std::to_string(c.selection) + std::to_string(c.clearAll));
    // Calls and areas are emptied for each case, since the repaint count below must belong to this
    // click alone.
    host.Calls.clear();
    window.ClearAreas();
    TCmdClickAble area = Area(0, 0, 10, 10, "p");
    area.ClearAll = c.clearAll;
    window.AddArea(area);
    window.SelectionActive = c.selection;
    host.WaitState = wsClickWait;
    window.imgScreenMouseDown(1, 5, 5);
    EXPECT_EQ(window.GetLastArea(), c.removed ? -1 : 0);
    EXPECT_EQ(host.Count("ShowScreen 2 repaint"), c.removed ? 2 : 0);
    EXPECT_FALSE(host.Called("UpdateCursor"));  // the handler ends after the click
  }
}

// The Call flag replaces the jump with a call to the same book and page. The click at (0, 0) is on
// the corner, which counts as inside.
TEST_F(AreaTest, AnAreaWithTheCallFlagCalls) {
  TCmdClickAble area = Area(0, 0, 10, 10, "sub");
  area.Call = true;
  window.AddArea(area);
  host.WaitState = wsKeyWait;
  window.imgScreenMouseDown(1, 0, 0);
  EXPECT_TRUE(host.Called("CallTo Book/sub"));
  EXPECT_FALSE(host.Called("JumpTo Book/sub"));
}

// A 24-bit BMP file of the given top-down pixels.
std::string BmpFile(const platform::TBitmap& bitmap) {
  // BMP rows are padded to a multiple of 4 bytes. A width of 5 needs 15 bytes, and (15 + 3) & ~3
  // gives 16.
  const int32_t stride = (bitmap.Width * 3 + 3) & ~3;
  // 54 is the 14-byte file header plus the 40-byte info header. A 40 x 40 picture gives 54 + 120 *
  // 40 = 4854 bytes.
  const uint32_t size = 54 + static_cast<uint32_t>(stride * bitmap.Height);
  std::string out;
  // Writes the low byte first, as BMP needs, whatever the byte order of the machine.
  auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  out += "BM";
  put(size, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(static_cast<uint32_t>(bitmap.Width), 4);
  // A positive height means the rows are stored from the bottom up, which is why the loop below
  // starts at the last row.
  put(static_cast<uint32_t>(bitmap.Height), 4);
  put(1, 2);
  put(24, 2);
  // These 24 bytes finish the info header. The first zero is the compression field and stands for
  // uncompressed pixels.
  for (int i = 0; i < 6; ++i) put(0, 4);
  for (int32_t y = bitmap.Height - 1; y >= 0; --y) {
    const size_t start = out.size();
    for (int32_t x = 0; x < bitmap.Width; ++x) put(bitmap.Row(y)[x], 3);  // B, G, R
    out.append(static_cast<size_t>(stride) - (out.size() - start), '\0');
  }
  return out;
}

TEST_F(AreaTest, AreaPicturesComeThroughTheResourceAccess) {
  // XDG_CONFIG_HOME must be set for this test, because a string is built directly from its value.
  const std::string dir = std::string(std::getenv("XDG_CONFIG_HOME")) + "/area-title";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // Open reads it.
  std::ofstream(dir + "/title.tvs", std::ios::binary)
      << "<Head=\"Tavlo\">\r\nFileType=TVL21\r\nCmdVer=16\r\n<Head End>\r\n";
  std::ofstream(dir + "/button.bmp", std::ios::binary) << BmpFile(Stack(40, 20, {kRed, kBlue}));
  TTavloFileCtrl document;
  TTavloAccessControl access;
  access.Document = &document;
  ASSERT_TRUE(access.Open(platform::FromNativePath(dir + "/title.tvs")));
  window.AccessControl = &access;

  TCmdClickAble area = Area(10, 10, 50, 30, "p", 2);
  // The case differs from button.bmp on disk on purpose: the picture must still be found.
  area.Picture = "Button.BMP";
  window.AddArea(area);
  EXPECT_EQ(Pixel(window, 10, 10), kRed);
  host.WaitState = wsClickWait;
  window.imgScreenMouseMove(20, 20);
  EXPECT_EQ(Pixel(window, 20, 20), kBlue);

  // A picture that cannot be loaded leaves the area without an image, so nothing is drawn, yet the
  // area is stored and can be clicked.
  TCmdClickAble missing = Area(100, 10, 140, 30, "q", 2);
  missing.Picture = "missing.bmp";
  window.AddArea(missing);
  EXPECT_EQ(Pixel(window, 100, 10), kWhite);
  EXPECT_FALSE(window.DrawArea(1, 1, false));
  // The click wait set before the hover still holds, since moving the mouse does not end it.
  window.imgScreenMouseDown(1, 120, 20);
  EXPECT_TRUE(host.Called("JumpTo Book/q"));
  access.Close();
}

}  // namespace
}  // namespace tavlo::player
