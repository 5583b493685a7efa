/*
 * Drives a widget that shows a surface's picture enlarged by a whole scale, by a zoom factor or to
 * fit the screen. Picture pixels go through the target rectangle to reach the window, and mouse
 * positions come back the same way, so both directions are checked with the same sizes. Input
 * events are sent straight to the widget and its callbacks record them in lists. The cases that
 * count repaints first show the widget and handle events, so that the first paint is over, and
 * then compare with the counts taken at that point.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/qt/ImageControl.h"

namespace tavlo::platform {
namespace {

// The defaulted comparison lets whole lists be compared, which checks number, order and positions
// of the reports at once.
struct Click {
  MouseButton button;
  int x, y;
  bool operator==(const Click&) const = default;
};

// sendEvent() delivers before it returns, so the event can live on the stack and the callbacks
// have run when this function ends.
void SendMouse(QWidget& widget, QEvent::Type type, QPointF pos, Qt::MouseButton button) {
  // Qt reports the buttons held after the event: a press includes its own button, a release no
  // longer does.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, pos, widget.mapToGlobal(pos), button, held, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

TEST(ImageControl, ScaleTwoMapsMousePositionsBackToImagePixels) {
  ImageControl control;
  control.SetScale(2);
  control.SetImageSize(100, 50);
  EXPECT_EQ(control.size(), QSize(200, 100));
  EXPECT_EQ(control.TargetRect(), QRect(0, 0, 200, 100));

  std::vector<Click> downs, ups;
  std::vector<QPoint> moves;
  control.OnMouseDown = [&](MouseButton b, int x, int y) { downs.push_back({b, x, y}); };
  control.OnMouseUp = [&](MouseButton b, int x, int y) { ups.push_back({b, x, y}); };
  control.OnMouseMove = [&](int x, int y) { moves.push_back({x, y}); };

  // Positions are halved and rounded down: 1.5 gives 0, 199 gives 99, and 21 gives 10.
  SendMouse(control, QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton);
  SendMouse(control, QEvent::MouseButtonPress, {1.5, 1.5}, Qt::RightButton);
  SendMouse(control, QEvent::MouseButtonPress, {199, 99}, Qt::MiddleButton);
  SendMouse(control, QEvent::MouseButtonRelease, {21, 40}, Qt::LeftButton);
  SendMouse(control, QEvent::MouseMove, {22, 41}, Qt::NoButton);
  SendMouse(control, QEvent::MouseButtonPress, {10, 10}, Qt::BackButton);  // not reported

  EXPECT_EQ(downs, (std::vector<Click>{{MouseButton::Left, 0, 0},
                                        {MouseButton::Right, 0, 0},
                                        {MouseButton::Middle, 99, 49}}));
  EXPECT_EQ(ups, (std::vector<Click>{{MouseButton::Left, 10, 20}}));
  EXPECT_EQ(moves, (std::vector<QPoint>{{11, 20}}));
}

TEST(ImageControl, ScreenModeLetterboxesAndMapsBack) {
  struct Case {
    QSize widget;
    QRect target;
    QPointF at;
    QPoint image;
  } cases[] = {
      // 640 x 480 picture on a wide screen: bars left and right.
      {{1920, 1080}, {240, 0, 1440, 1080}, {240, 0}, {0, 0}},
      {{1920, 1080}, {240, 0, 1440, 1080}, {1679, 1079}, {639, 479}},
      {{1920, 1080}, {240, 0, 1440, 1080}, {960, 540}, {320, 240}},
      {{1920, 1080}, {240, 0, 1440, 1080}, {100, 540}, {-63, 240}},  // in the margin
      // On a tall area: bars at the top and the bottom.
      {{640, 960}, {0, 240, 640, 480}, {320, 240}, {320, 0}},
      {{640, 960}, {0, 240, 640, 480}, {10, 100}, {10, -140}},
      // Exactly fitting.
      {{1280, 960}, {0, 0, 1280, 960}, {3, 3}, {1, 1}},
  };
  for (const Case& c : cases) {
    ImageControl control;
    // A scale that matches none of the rows, to show that screen mode does not use it.
    control.SetScale(3);
    control.SetImageSize(640, 480);
    control.SetScreenMode(true);
    EXPECT_TRUE(control.ScreenMode());
    // Comes after switching to screen mode, because otherwise the control takes its size from the
    // picture and the scale.
    control.resize(c.widget);
    EXPECT_EQ(control.TargetRect(), c.target) << c.widget.width() << "x" << c.widget.height();
    std::vector<Click> downs;
    control.OnMouseDown = [&](MouseButton b, int x, int y) { downs.push_back({b, x, y}); };
    SendMouse(control, QEvent::MouseButtonPress, c.at, Qt::LeftButton);
    // ASSERT, because the next line reads the first entry.
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(QPoint(downs[0].x, downs[0].y), c.image) << c.at.x() << "," << c.at.y();
  }
}

TEST(ImageControl, PaintsScaledPictureWithNearestNeighbourAndBlackMargins) {
  ImageControl control;
  control.SetScale(2);
  control.SetImageSize(2, 1);
  // Colours are 0x00RRGGBB: one red pixel, then one blue.
  const uint32_t row[] = {0x00FF0000, 0x000000FF};
  // PutPixels() takes one pointer per row, so even a single row needs this array.
  const uint32_t* rows[] = {row};
  control.Screen().PutPixels(0, 0, 2, 1, rows);
  QImage shot = control.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(4, 2));
  // The top byte is masked off, since the grabbed picture may hold an alpha value there.
  EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(shot.pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
  // Columns 1 and 2 meet where red turns to blue. Smooth scaling would mix the two colours there.
  EXPECT_EQ(shot.pixel(2, 0) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(shot.pixel(3, 1) & 0xFFFFFF, 0x0000FFu);

  control.SetScreenMode(true);
  control.resize(8, 8);
  shot = control.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(8, 8));
  // A 2 x 1 picture in 8 x 8 is enlarged four times to 8 x 4, which leaves (8 - 4) / 2 = 2 black
  // rows above and below. Red fills columns 0 to 3 and blue 4 to 7, so the last two pixels checked
  // lie on either side of the seam.
  EXPECT_EQ(control.TargetRect(), QRect(0, 2, 8, 4));
  EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(shot.pixel(7, 7) & 0xFFFFFF, 0u);
  EXPECT_EQ(shot.pixel(3, 2) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(shot.pixel(4, 5) & 0xFFFFFF, 0x0000FFu);
}

// The size is changed through the surface and not through the control, which has to follow by
// itself, multiplied by the current scale.
TEST(ImageControl, SurfaceSizeChangesResizeTheControl) {
  ImageControl control;
  control.SetScale(1);
  Surface& screen = control.Screen();
  screen.SetSize(30, 20);
  EXPECT_EQ(control.size(), QSize(30, 20));
  control.SetScale(3);
  EXPECT_EQ(control.size(), QSize(90, 60));
  EXPECT_EQ(control.sizeHint(), QSize(90, 60));
  control.SetScale(0);  // at least 1
  EXPECT_EQ(control.Scale(), 1);
}

// Notes each paint event before passing it on. The rectangle is the box around the region, so only
// the region can tell separate blocks from one large one.
class CountingControl : public ImageControl {
 public:
  int paints = 0;
  QRect lastPainted;
  QRegion lastRegion;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    lastPainted = event->rect();
    lastRegion = event->region();
    // Without this call nothing would be drawn, and the pixel counts read by the cases below would
    // not grow.
    ImageControl::paintEvent(event);
  }
};

TEST(ImageControl, SurfaceRepaintPaintsNowAndInvalidateLater) {
  CountingControl control;
  control.SetScale(1);
  control.SetImageSize(20, 10);
  control.show();
  QApplication::processEvents();
  // Showing the window may paint it more than once, so later counts are taken relative to this
  // one.
  const int before = control.paints;
  Surface& screen = control.Screen();
  screen.Repaint();
  // Repaint() has painted by the time it returns, without any event handling in between.
  EXPECT_EQ(control.paints, before + 1);
  screen.Invalidate();
  EXPECT_EQ(control.paints, before + 1);
  // Invalidate() only asks for a paint, which comes with the events. The loop ends after 100
  // rounds, so a paint that never comes fails the check instead of hanging.
  for (int i = 0; i < 100 && control.paints == before + 1; ++i) QApplication::processEvents();
  EXPECT_EQ(control.paints, before + 2);
}

TEST(ImageControl, RepaintBlockPaintsNowOnlyWhereTheBlockShows) {
  // Clipped row: columns -2 to 7 leave 0 to 7, or 16 widget pixels at scale 2, and rows 95 to 99
  // leave 10. The last row has scale 1.5 and a margin of 75: picture pixel 1 covers 1.5 to 3,
  // which is rounded outwards to 1 to 3, giving x = 76 and width 2.
  struct Case {
    int scale;
    QSize screen;  // screen mode when not empty
    TBlock block;
    QRect painted;
  } cases[] = {
      {1, {}, {3, 4, 5, 6}, {3, 4, 5, 6}},
      {2, {}, {3, 4, 5, 6}, {6, 8, 10, 12}},
      {2, {}, {-2, 95, 10, 20}, {0, 190, 16, 10}},      // clipped to the picture
      {1, {400, 200}, {0, 0, 10, 10}, {100, 0, 20, 20}},  // letterboxed, twice as large
      {1, {300, 150}, {1, 1, 1, 1}, {76, 1, 2, 2}},       // 1.5 times: every pixel that shows it
  };
  for (const Case& c : cases) {
    CountingControl control;
    control.SetScale(c.scale);
    control.SetImageSize(100, 100);
    // A default QSize is invalid and so counts as empty, which keeps the first three rows out of
    // screen mode.
    if (!c.screen.isEmpty()) {
      control.SetScreenMode(true);
      control.resize(c.screen);
    }
    control.show();
    QApplication::processEvents();
    const int before = control.paints;
    control.Screen().RepaintBlock(c.block);
    EXPECT_EQ(control.paints, before + 1) << c.scale;
    EXPECT_EQ(control.lastPainted, c.painted) << c.scale << " " << c.block.X << "," << c.block.Y;
  }
  CountingControl control;
  control.SetImageSize(10, 10);
  control.show();
  QApplication::processEvents();
  const int before = control.paints;
  control.Screen().RepaintBlock({20, 20, 5, 5});  // outside: nothing to paint
  EXPECT_EQ(control.paints, before);
}

// The window is read back from the screen, which shows what was painted
// and flushed, not a new rendering.
TEST(ImageControl, RepaintBlocksDrawsOnlyTheBlocksInOnePainting) {
  std::vector<TBlock> many;
  // Single pixels along the diagonal, the last at 78, so the box around all of them is 79 x 79.
  for (int k = 0; k < 40; ++k) many.push_back({2 * k, 2 * k, 1, 1});
  struct Case {
    int scale;
    std::vector<TBlock> blocks;
    QRegion drawn;  // widget pixels; empty: no painting
  } cases[] = {
      {1, {{0, 0, 2, 3}, {50, 60, 4, 1}}, QRegion(0, 0, 2, 3) + QRegion(50, 60, 4, 1)},
      {2, {{0, 0, 2, 3}, {98, 10, 10, 1}}, QRegion(0, 0, 4, 6) + QRegion(196, 20, 4, 2)},  // clipped
      {1, {{1, 1, 5, 5}, {3, 3, 5, 5}}, QRegion(1, 1, 5, 5) + QRegion(3, 3, 5, 5)},
      {1, many, QRegion(0, 0, 79, 79)},  // too many rectangles: the block around them
      {1, {}, QRegion()},
      {1, {{100, 0, 5, 5}, {0, -5, 5, 5}}, QRegion()},  // all outside
  };
  for (const Case& c : cases) {
    CountingControl control;
    control.SetScale(c.scale);
    control.SetImageSize(100, 100);
    control.show();
    QApplication::processEvents();
    // Changes the picture only. The window stays white until it is repainted, so each red pixel
    // read back marks a place that was painted.
    control.Screen().FillRect(0, 0, 100, 100, clRed);  // shown only where repainted
    const int before = control.paints;
    const uint64_t pixelsBefore = control.PixelTraffic().windowPixels;
    control.Screen().RepaintBlocks(c.blocks);
    const QImage shown = control.screen()->grabWindow(control.winId()).toImage();
    if (c.drawn.isEmpty()) {
      EXPECT_EQ(control.paints, before) << c.blocks.size();
      continue;
    }
    EXPECT_EQ(control.paints, before + 1) << c.blocks.size();
    EXPECT_EQ(control.lastRegion, c.drawn) << c.blocks.size();
    uint64_t area = 0;
    // A region is made of rectangles that do not overlap, so shared pixels count once: the two 5 x
    // 5 blocks that share 3 x 3 give 25 + 25 - 9 = 41.
    for (const QRect& r : c.drawn) area += uint64_t(r.width()) * r.height();
    EXPECT_EQ(control.PixelTraffic().windowPixels - pixelsBefore, area) << c.blocks.size();
    ASSERT_EQ(shown.size(), control.size());
    // Counts the wrong pixels and checks once, instead of reporting each of up to 40000 pixels by
    // itself.
    int wrong = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        wrong += (shown.pixel(x, y) & 0xFFFFFF) != (c.drawn.contains(QPoint(x, y)) ? 0xFF0000u : 0xFFFFFFu);
    EXPECT_EQ(wrong, 0) << c.blocks.size();
  }
}

TEST(ImageControl, PixelTrafficCountsWhatReachesThePictureAndTheWindow) {
  // First row: of 5 x 4 pixels put at (-2, -1), columns 0 to 2 and rows 0 to 2 fall inside, which
  // is 9. Second row: 2 x 2 remain, and a 2 x 3 block at scale 2 paints 4 x 6 = 24 window pixels.
  struct Case {
    int scale;
    TBlock put;      // clipped to the 10 x 10 picture
    uint64_t putPixels;
    TBlock repaint;  // scaled
    uint64_t windowPixels;
  } cases[] = {
      {1, {-2, -1, 5, 4}, 9, {0, 0, 4, 2}, 8},
      {2, {8, 8, 5, 5}, 4, {1, 1, 2, 3}, 24},
      {1, {10, 0, 3, 3}, 0, {9, 9, 4, 4}, 1},
      {3, {0, 0, 10, 10}, 100, {0, 0, 10, 10}, 900},
  };
  for (const Case& c : cases) {
    ImageControl control;
    control.SetScale(c.scale);
    control.SetImageSize(10, 10);
    control.show();
    QApplication::processEvents();
    const ImageControl::Traffic before = control.PixelTraffic();
    // Holds the block at its full size before clipping, because PutPixels() gets pointers to whole
    // rows and does the clipping itself.
    std::vector<uint32_t> pixels(static_cast<size_t>(c.put.W) * c.put.H, 0x00123456);
    std::vector<const uint32_t*> rows(c.put.H);
    for (int j = 0; j < c.put.H; ++j) rows[j] = pixels.data() + static_cast<size_t>(j) * c.put.W;
    control.Screen().PutPixels(c.put.X, c.put.Y, c.put.W, c.put.H, rows.data());
    EXPECT_EQ(control.PixelTraffic().picturePixels - before.picturePixels, c.putPixels) << c.scale;
    // Putting pixels changes the picture alone; the window's count grows only with the repaint
    // that follows.
    EXPECT_EQ(control.PixelTraffic().windowPixels, before.windowPixels) << c.scale;
    control.Screen().RepaintBlock(c.repaint);
    EXPECT_EQ(control.PixelTraffic().windowPixels - before.windowPixels, c.windowPixels) << c.scale;
  }
}

// Expects Windows key codes: 32 for space, 65 for A, 116 for F5. Return and the keypad's Enter
// both give 13, and a key without a code is reported as 0 and not left out.
TEST(ImageControl, KeysAreReportedAsVirtualKeys) {
  ImageControl control;
  std::vector<std::pair<int, bool>> downs, ups;
  control.OnKeyDown = [&](int key, bool repeat) { downs.push_back({key, repeat}); };
  control.OnKeyUp = [&](int key, bool repeat) { ups.push_back({key, repeat}); };
  auto send = [&](QEvent::Type type, int key, bool repeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(&control, &event);
  };
  send(QEvent::KeyPress, Qt::Key_Space);
  send(QEvent::KeyPress, Qt::Key_Space, true);
  send(QEvent::KeyRelease, Qt::Key_Space);
  send(QEvent::KeyPress, Qt::Key_Return);
  send(QEvent::KeyPress, Qt::Key_Enter);
  send(QEvent::KeyPress, Qt::Key_A);
  send(QEvent::KeyPress, Qt::Key_F5);
  send(QEvent::KeyPress, Qt::Key_Eject);
  EXPECT_EQ(downs, (std::vector<std::pair<int, bool>>{
                       {32, false}, {32, true}, {13, false}, {13, false}, {65, false}, {116, false}, {0, false}}));
  EXPECT_EQ(ups, (std::vector<std::pair<int, bool>>{{32, false}}));
}

// Qt does not support exceptions that pass through its event handling, so the control has to stop
// them. The second press shows that it still reports events after the first one threw.
TEST(ImageControl, CallbacksThatThrowDoNotEscapeTheEventHandler) {
  ImageControl control;
  control.SetImageSize(10, 10);
  int calls = 0;
  control.OnMouseDown = [&](MouseButton, int, int) {
    ++calls;
    throw std::runtime_error("boom");
  };
  SendMouse(control, QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton);
  SendMouse(control, QEvent::MouseButtonPress, {2, 2}, Qt::LeftButton);
  EXPECT_EQ(calls, 2);
}

// Restores an environment variable when it goes out of scope.
class SavedVariable {
 public:
  // The value is copied because the pointer from getenv() may no longer hold after setenv(). had_
  // tells an unset variable from an empty one. Only the pointer to the name is kept, so the name
  // must outlive this object; the callers pass literals.
  explicit SavedVariable(const char* name) : name_(name) {
    const char* value = std::getenv(name);
    had_ = value != nullptr;
    if (had_) value_ = value;
  }
  ~SavedVariable() {
    if (had_) setenv(name_, value_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string value_;
};

TEST(ImageControl, TavloScaleBecomesQtsScaleFactor) {
  // Declared before any change, so the three variables are put back even when a check fails.
  const SavedVariable scale("TAVLO_SCALE"), factor("QT_SCALE_FACTOR"),
      highDpi("QT_ENABLE_HIGHDPI_SCALING");
  // 0 stands for no request. It is the answer for numbers outside the range, for text after the
  // digits and for the empty value.
  struct Case {
    const char* tavloScale;
    int requested;
  } const cases[] = {{"3", 3}, {"8", 8}, {"junk", 0}, {"0", 0}, {"9", 0}, {"2x", 0}, {"", 0}};
  for (const Case& c : cases) {
    setenv("TAVLO_SCALE", c.tavloScale, 1);
    // A marker: a rejected request must leave it in place, and a valid one must overwrite it.
    setenv("QT_SCALE_FACTOR", "untouched", 1);
    unsetenv("QT_ENABLE_HIGHDPI_SCALING");
    EXPECT_EQ(RequestedScale(), c.requested) << c.tavloScale;
    ApplyRequestedScale();
    const std::string expected = c.requested ? std::to_string(c.requested) : "untouched";
    EXPECT_EQ(std::getenv("QT_SCALE_FACTOR"), expected) << c.tavloScale;
    EXPECT_EQ(std::getenv("QT_ENABLE_HIGHDPI_SCALING") != nullptr, c.requested != 0) << c.tavloScale;
  }
  unsetenv("TAVLO_SCALE");
  // An unset variable has to be handled apart from the empty one in the table, as getenv() gives
  // null for it.
  EXPECT_EQ(RequestedScale(), 0);
  // Qt enlarges the windows: the control itself draws one pixel per pixel.
  setenv("TAVLO_SCALE", "3", 1);
  EXPECT_EQ(ImageControl().Scale(), 1);
}

TEST(ImageControl, ZoomSizesTheControlAndMapsBack) {
  // Sizes are multiplied by the zoom and positions divided by it and rounded down. At 1.6, 160 x
  // 30 becomes 256 x 48; position 1.6 is the first of column 1, while 1.59 still belongs to row 0.
  // At 3.2, (100, 50) gives 31.25 and 15.6, so (31, 15).
  struct Case {
    double zoom;
    QSize size;
    QPointF at;
    QPoint image;
  } const cases[] = {
      {4.0, {640, 120}, {639, 119}, {159, 29}},
      {4.0, {640, 120}, {4, 3.9}, {1, 0}},
      {1.6, {256, 48}, {255, 47}, {159, 29}},
      {1.6, {256, 48}, {1.6, 1.59}, {1, 0}},
      {3.2, {512, 96}, {100, 50}, {31, 15}},
  };
  for (const Case& c : cases) {
    ImageControl control;
    control.SetImageSize(160, 30);
    control.SetZoom(c.zoom);
    EXPECT_EQ(control.size(), c.size) << c.zoom;
    EXPECT_EQ(control.TargetRect(), QRect(QPoint(0, 0), c.size)) << c.zoom;
    EXPECT_EQ(control.ToImage(c.at), c.image) << c.zoom << " at " << c.at.x() << "," << c.at.y();
    control.SetZoom(0);  // back to the whole scale
    EXPECT_EQ(control.size(), QSize(160, 30));
  }
}

}  // namespace
}  // namespace tavlo::platform
