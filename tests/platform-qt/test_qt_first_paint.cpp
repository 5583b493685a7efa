// Work put off until the first window has been painted. A program of its
// own: the first paint of the process is what is watched.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "platform/qt/QtPlatform.h"

namespace tavlo::platform {
namespace {

class CountingWidget final : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

// Runs the event loop until `loop` is quit, at most 10 s.
void RunUntilQuit(QEventLoop& loop) {
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST(FirstPaintWait, RunsOnceFromTheLoopAfterTheFirstPaintWasDelivered) {
  QIcon::setThemeName(QString());  // the icon comes from the build's share folder
  SetApplicationIconAfterFirstPaint("io.github.tavlo.TavloRun");
  EXPECT_EQ(QGuiApplication::desktopFileName(), "io.github.tavlo.TavloRun");

  CountingWidget widget;
  widget.resize(40, 30);
  QEventLoop loop;
  int runs = 0, paintsBefore = -1;
  const FirstPaintWait first([&] {
    ++runs;
    paintsBefore = widget.paints;
    loop.quit();
  });
  int cancelledRuns = 0;
  std::optional<FirstPaintWait> cancelled(std::in_place, [&] { ++cancelledRuns; });
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 0) << "ran before any window was painted";
  EXPECT_TRUE(QApplication::windowIcon().isNull()) << "the icon was loaded before the first paint";

  cancelled.reset();
  widget.show();
  RunUntilQuit(loop);
  ASSERT_EQ(runs, 1);
  EXPECT_EQ(paintsBefore, 1) << "must run after the paint event, not from inside it";
  QCoreApplication::processEvents();  // the icon's turn
  const QIcon icon = QApplication::windowIcon();
  EXPECT_TRUE(icon.availableSizes().contains(QSize(48, 48)));
  EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
  EXPECT_EQ(cancelledRuns, 0) << "destroyed before the paint, yet ran";

  // Later paints run nothing more.
  widget.repaint();
  QCoreApplication::processEvents();
  EXPECT_GE(widget.paints, 2);
  EXPECT_EQ(runs, 1);

  // A wait begun after the first paint waits for the next one.
  int late = 0;
  const FirstPaintWait next([&] {
    ++late;
    loop.quit();
  });
  QCoreApplication::processEvents();
  EXPECT_EQ(late, 0);
  widget.update();
  RunUntilQuit(loop);
  EXPECT_EQ(late, 1);
}

TEST(FirstPaintWait, WithoutAPaintRunsWhenItsLatestTimeHasCome) {
  QEventLoop loop;
  int runs = 0;
  const FirstPaintWait wait(
      [&] {
        ++runs;
        loop.quit();
      },
      20);
  QCoreApplication::processEvents();
  RunUntilQuit(loop);
  EXPECT_EQ(runs, 1);
  // Neither a paint afterwards runs it again.
  CountingWidget widget;
  widget.resize(10, 10);
  widget.show();
  QEventLoop painted;
  const FirstPaintWait marker([&] { painted.quit(); });
  RunUntilQuit(painted);
  EXPECT_GE(widget.paints, 1);
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace tavlo::platform
