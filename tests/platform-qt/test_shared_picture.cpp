// The image control on a real X server (Xvfb, bare and under openbox): a
// picture shown pixel for pixel moves onto memory shared with the server
// and goes straight to the window; what cannot go so is painted as before.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/qt/ImageControl.h"
#include "platform/qt/SharedPicture.h"
#include "tests/e2e/E2e.h"

namespace tavlo::platform {
namespace {

constexpr int kW = 160, kH = 120;

// Fills the block with a pattern that differs from pixel to pixel.
void Fill(QImageSurface& surface, const TBlock& block, uint32_t seed) {
  std::vector<uint32_t> pixels(size_t(block.W) * block.H);
  std::vector<const uint32_t*> rows(block.H);
  for (int y = 0; y < block.H; ++y) {
    for (int x = 0; x < block.W; ++x)
      pixels[size_t(y) * block.W + x] = (seed * 0x9E3779B1u + uint32_t(x * 7 + y * 131)) & 0xFFFFFF;
    rows[y] = pixels.data() + size_t(y) * block.W;
  }
  surface.PutPixels(block.X, block.Y, block.W, block.H, rows.data());
}

// What the X server shows in the window now.
QImage OnScreen(const QWidget& window) {
  return QGuiApplication::primaryScreen()
      ->grabWindow(window.winId(), 0, 0, kW, kH)
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// A display window like the player's: a form with the control at its
// origin, shown and waited for until it is on the screen.
struct Form : QObject {
  QWidget form;
  ImageControl* control = new ImageControl(&form);
  int exposes = 0;

  Form() {
    control->SetImageSize(kW, kH);
    form.setFixedSize(kW, kH);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Expose) ++exposes;
    return false;
  }
  bool Show() {
    form.show();
    if (form.windowHandle()) form.windowHandle()->installEventFilter(this);
    return e2e::PollUntil(
        [&] {
          QApplication::processEvents();
          return form.windowHandle() && form.windowHandle()->isExposed();
        },
        30000);
  }
  // Settles the painting of the window's first showing.
  void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
};

long Differences(const QImage& screen, const QImage& picture, const QRect& area) {
  return e2e::CountDifferences(screen, area.x(), area.y(), picture, area.x(), area.y(), area.width(),
                               area.height(), 0);
}

TEST(SharedPicture, AWholeFrameAndABlockGoStraightToTheWindow) {
  Form f;
  ASSERT_TRUE(f.Show());
  f.Settle();
  QImageSurface& picture = f.control->Screen();
  // Shared once it first goes to the window, not before.
  EXPECT_FALSE(IsSharedPicture(picture.Image()));

  Fill(picture, {0, 0, kW, kH}, 1);
  const ImageControl::Traffic before = f.control->PixelTraffic();
  picture.Repaint();
  EXPECT_TRUE(IsSharedPicture(picture.Image()));
  EXPECT_EQ(f.control->PixelTraffic().sharedPixels - before.sharedPixels, uint64_t(kW) * kH);
  EXPECT_EQ(f.control->PixelTraffic().windowPixels, before.windowPixels);
  EXPECT_EQ(Differences(OnScreen(f.form), picture.Image(), {0, 0, kW, kH}), 0);

  // A new frame in the picture shows only where its block is put.
  const QImage first = picture.Image().copy();
  Fill(picture, {0, 0, kW, kH}, 2);
  picture.RepaintBlock({10, 20, 30, 40});
  const QImage shown = OnScreen(f.form);
  EXPECT_EQ(Differences(shown, picture.Image(), {10, 20, 30, 40}), 0);
  EXPECT_EQ(Differences(shown, first, {50, 0, kW - 50, kH}), 0);
  EXPECT_EQ(Differences(shown, first, {0, 70, kW, kH - 70}), 0);
}

TEST(SharedPicture, AnExposedWindowShowsTheLatestFrameNotAnOlderPainting) {
  Form f;
  ASSERT_TRUE(f.Show());
  f.Settle();
  QImageSurface& picture = f.control->Screen();
  Fill(picture, {0, 0, kW, kH}, 5);
  picture.Repaint();
  // The server asks the window to be painted again, as when it is
  // uncovered; Qt's backing store still holds the first, white painting.
  const int exposed = f.exposes;
  xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
  xcb_clear_area(c, 1, xcb_window_t(f.form.winId()), 0, 0, 0, 0);
  xcb_flush(c);
  ASSERT_TRUE(e2e::PollUntil(
      [&] {
        QApplication::processEvents();
        return f.exposes > exposed;
      },
      30000));
  f.Settle();
  EXPECT_EQ(Differences(OnScreen(f.form), picture.Image(), {0, 0, kW, kH}), 0);
}

TEST(SharedPicture, WidgetsOverThePictureStayOverIt) {
  Form f;
  auto* notice = new QLabel("notice", &f.form);
  notice->setStyleSheet("QLabel { background: rgba(0,0,0,180); color: white; }");
  notice->setGeometry(20, 30, 60, 40);
  notice->show();
  ASSERT_TRUE(f.Show());
  f.Settle();
  QImageSurface& picture = f.control->Screen();
  Fill(picture, {0, 0, kW, kH}, 3);
  const ImageControl::Traffic before = f.control->PixelTraffic();
  picture.Repaint();

  const QImage shown = OnScreen(f.form);
  // The translucent notice darkens the picture under it.
  EXPECT_GT(Differences(shown, picture.Image(), notice->geometry()), 60 * 40 * 9 / 10);
  EXPECT_EQ(Differences(shown, picture.Image(), {80, 0, kW - 80, kH}), 0);
  EXPECT_EQ(Differences(shown, picture.Image(), {0, 70, kW, kH - 70}), 0);
  EXPECT_EQ(f.control->PixelTraffic().sharedPixels - before.sharedPixels, uint64_t(kW) * kH - 60 * 40);
  EXPECT_EQ(f.control->PixelTraffic().windowPixels - before.windowPixels, uint64_t(60) * 40);
}

TEST(SharedPicture, EveryWayToTheWindowShowsThePicture) {
  struct Case {
    const char* what;
    int scale;
    bool keepCopy;  // a copy held while the picture is written takes it off its shared memory
    bool straight;  // put from shared memory rather than painted
  } cases[] = {
      {"enlarged twice", 2, false, false},
      {"written while a copy of it was held", 1, true, true},
  };
  for (const Case& c : cases) {
    Form f;
    f.control->SetScale(c.scale);
    f.form.setFixedSize(kW * c.scale, kH * c.scale);
    ASSERT_TRUE(f.Show()) << c.what;
    f.Settle();
    QImageSurface& picture = f.control->Screen();
    picture.Repaint();
    const QImage kept = c.keepCopy ? picture.Image() : QImage();
    Fill(picture, {0, 0, kW, kH}, 4);
    EXPECT_FALSE(IsSharedPicture(picture.Image())) << c.what;
    const ImageControl::Traffic before = f.control->PixelTraffic();
    picture.Repaint();
    const uint64_t shown = uint64_t(kW) * kH * c.scale * c.scale;
    EXPECT_EQ(f.control->PixelTraffic().sharedPixels - before.sharedPixels, c.straight ? shown : 0) << c.what;
    EXPECT_EQ(f.control->PixelTraffic().windowPixels - before.windowPixels, c.straight ? 0 : shown) << c.what;
    const QImage expected = picture.Image().scaled(kW * c.scale, kH * c.scale);
    const QImage onScreen = QGuiApplication::primaryScreen()
                                ->grabWindow(f.form.winId(), 0, 0, kW * c.scale, kH * c.scale)
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(e2e::CountDifferences(onScreen, 0, 0, expected, 0, 0, kW * c.scale, kH * c.scale, 0), 0)
        << c.what;
  }
}

}  // namespace
}  // namespace tavlo::platform

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!tavlo::e2e::StartXServer()) {
    std::fprintf(stderr, "no X server could be started\n");
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  int status = 1;
  {
    QApplication app(argc, argv);
    status = RUN_ALL_TESTS();
  }
  tavlo::e2e::StopXServer();
  return status;
}
