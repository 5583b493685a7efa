// Cursor slots, cursor files and the screen modes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdio>
#include <fstream>

#include "player/canvas/ChangeDisplay.h"
#include "player/windows/CursorTargets.h"
#include "tests/windows/FakeHost.h"
#include "platform/FileSystem.h"
#include "platform/IntConv.h"
#include "player/windows/QtDisplayModes.h"
#include "player/windows/Screen.h"
#include "player/windows/Window.h"

namespace tavlo::player {
namespace {

using test::Document;
using test::FakeHost;

// Builds cursor files byte by byte, loads them and the built-in cursors into slots, and compares
// what the slots and the windows then show; the later tests switch the screen mode and watch the
// main window follow. Slots, the screen cursor and DisplayModes() are shared by all tests in the
// process, so a test loads the slots it compares and restores the mode it changed. XDG_CONFIG_HOME
// has to be set, as the temporary files go there.
std::string TempPath(const std::string& name) {
  return std::string(std::getenv("XDG_CONFIG_HOME")) + "/" + name;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // Binary mode keeps bytes equal to a newline unchanged on every platform; the stream is flushed
  // and closed on return, before a loader opens the file.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Low byte first, as Windows files store numbers: 0x1234 is appended as 34 12.
void PutWord(std::string& bytes, uint16_t value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>(value >> 8);
}
// Low word first, which with PutWord gives four little-endian bytes: 0xFF00FF00 becomes 00 FF 00
// FF, that is blue, green, red, alpha.
void PutLong(std::string& bytes, uint32_t value) {
  PutWord(bytes, static_cast<uint16_t>(value & 0xFFFF));
  PutWord(bytes, static_cast<uint16_t>(value >> 16));
}

// A 16 x 16 Windows cursor file, 32 bits per pixel, with its hot spot.
std::string CursorFile(uint16_t hotX, uint16_t hotY) {
  constexpr int kSize = 16;
  std::string image;
  PutLong(image, 40);
  PutLong(image, kSize);
  PutLong(image, kSize * 2);  // colour and mask
  PutWord(image, 1);
  PutWord(image, 32);
  // The remaining six header fields, 24 bytes, which bring the header to the 40 bytes it
  // announces.
  for (int i = 0; i < 6; ++i) PutLong(image, 0);
  for (int p = 0; p < kSize * kSize; ++p) PutLong(image, 0xFF00FF00);  // opaque green
  // A mask row has one bit per pixel and is padded to four bytes: 16 pixels need two bytes, so one
  // long makes a row.
  for (int row = 0; row < kSize; ++row) PutLong(image, 0);              // mask: all shown
  std::string file;
  PutWord(file, 0);
  PutWord(file, 2);  // a cursor
  PutWord(file, 1);
  file += static_cast<char>(kSize);
  file += static_cast<char>(kSize);
  file += '\0';
  file += '\0';
  // In a cursor's directory entry these two words are the hot spot; an icon has planes and bit
  // depth in the same place.
  PutWord(file, hotX);
  PutWord(file, hotY);
  PutLong(file, static_cast<uint32_t>(image.size()));
  // Where the image starts: 6 bytes of file header and one directory entry of 16 bytes. It has to
  // change if another entry is added.
  PutLong(file, 22);
  return file + image;
}

// Compared as QImage because its equality looks at the pixels, which QPixmap does not offer.
QImage CursorImage(int slot) { return detail::SlotCursor(slot).pixmap().toImage(); }

TEST(Cursors, TheBuiltinCursorsDiffer) {
  LoadBuiltinCursor(crNormal, "DEFCUR");
  LoadBuiltinCursor(crKeyWait, "KEYCUR");
  LoadBuiltinCursor(crTimeCount, "TIMECUR");
  LoadBuiltinCursor(crClickAble, "SELCUR");
  for (int slot = 1; slot <= 4; ++slot) {
    EXPECT_FALSE(CursorImage(slot).isNull()) << slot;
    // Starting at slot + 1 compares each pair once, six pairs for four slots.
    for (int other = slot + 1; other <= 4; ++other) EXPECT_NE(CursorImage(slot), CursorImage(other)) << slot << other;
  }
  EXPECT_EQ(detail::SlotCursor(crNormal).hotSpot(), QPoint(0, 0));
  EXPECT_EQ(detail::SlotCursor(crTimeCount).hotSpot(), QPoint(12, 12));
}

TEST(Cursors, CursorFiles) {
  const std::string cur = TempPath("Point.cur");
  WriteFile(cur, CursorFile(5, 7));
  ASSERT_TRUE(LoadCursorFile(crClickAble, platform::FromNativePath(cur)));
  EXPECT_EQ(detail::SlotCursor(crClickAble).hotSpot(), QPoint(5, 7));
  EXPECT_EQ(CursorImage(crClickAble).size(), QSize(16, 16));
  // The alpha byte is masked off, so only the colour is compared: 0xFF00FF00 becomes 0x00FF00.
  EXPECT_EQ(CursorImage(crClickAble).pixel(3, 3) & 0xFFFFFF, 0x00FF00u);

  // Any picture will do, with its hot spot at the corner.
  const std::string png = TempPath("wait.png");
  QImage picture(8, 8, QImage::Format_ARGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(QString::fromStdString(png)));
  ASSERT_TRUE(LoadCursorFile(crKeyWait, platform::FromNativePath(png)));
  EXPECT_EQ(detail::SlotCursor(crKeyWait).hotSpot(), QPoint(0, 0));
  // Names as titles write them, in another letter case.
  EXPECT_TRUE(LoadCursorFile(crKeyWait, platform::FromNativePath(TempPath("WAIT.PNG"))));

  const std::string garbage = TempPath("broken.cur");
  WriteFile(garbage, "not a cursor at all");
  EXPECT_FALSE(LoadCursorFile(crNormal, platform::FromNativePath(garbage)));
  EXPECT_FALSE(LoadCursorFile(crNormal, platform::FromNativePath(TempPath("missing.cur"))));
  // This file loaded well above, so it is the slot number that is refused.
  EXPECT_FALSE(LoadCursorFile(9, platform::FromNativePath(cur)));
}

TEST(Cursors, TheScreenCursorGoesToEveryDisplayWindow) {
  LoadBuiltinCursor(crNormal, "DEFCUR");
  LoadBuiltinCursor(crTimeCount, "TIMECUR");
  FakeHost host;
  TfrmWindow first(host), second(host);
  first.SetCaption("cursor-first");
  second.SetCaption("cursor-second");
  // Finds a window's widget by its title, which is why each window was given a caption of its own.
  auto form = [](const char* title) -> QWidget* {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->windowTitle() == QLatin1String(title)) return widget;
    return nullptr;
  };
  ASSERT_NE(form("cursor-first"), nullptr);
  SetScreenCursor(crTimeCount);
  EXPECT_EQ(ScreenCursor(), crTimeCount);
  for (const char* title : {"cursor-first", "cursor-second"})
    EXPECT_EQ(form(title)->cursor().pixmap().toImage(), CursorImage(crTimeCount)) << title;
  SetScreenCursor(0);  // not a slot
  EXPECT_EQ(ScreenCursor(), crTimeCount);
  SetScreenCursor(crNormal);
  EXPECT_EQ(form("cursor-second")->cursor().pixmap().toImage(), CursorImage(crNormal));
  // A slot loaded again while shown is shown at once.
  LoadBuiltinCursor(crNormal, "SELCUR");
  EXPECT_EQ(form("cursor-first")->cursor().pixmap().toImage(), CursorImage(crNormal));
  // Gives the slot its own picture back, since it outlives this test.
  LoadBuiltinCursor(crNormal, "DEFCUR");
}

TEST(DisplayModes, TheRealScreenComesFirst) {
  TDisplayMode mode;
  ASSERT_TRUE(DisplayModes().EnumMode(0, mode));
  EXPECT_EQ(mode.Width, RealScreenWidth());
  EXPECT_EQ(mode.Height, RealScreenHeight());
  int32_t count = 0;
  while (DisplayModes().EnumMode(count, mode)) ++count;
  // The loop stopped at the first index refused, so count is the number of modes.
  EXPECT_GT(count, 2);
  EXPECT_FALSE(DisplayModes().EnumMode(-1, mode));
  std::string bits;
  ASSERT_TRUE(DisplayModes().BitsPerPixelSetting(bits));
  EXPECT_EQ(platform::StrToInt(bits), ScreenDepth());
}

TEST(DisplayModes, AChangeMakesTheMainWindowCoverTheScreen) {
  TChangeDisplay change(DisplayModes());
  EXPECT_EQ(change.OriginalWidth(), RealScreenWidth());
  ASSERT_TRUE(change.ChangeMode(640, 480, 16));
  EXPECT_TRUE(DisplayModes().CoversScreen());
  EXPECT_EQ(ScreenWidth(), 640);
  EXPECT_EQ(ScreenHeight(), 480);
  EXPECT_EQ(DisplayModes().CurrentMode().BitsPerPixel, 16);

  FakeHost host;
  TfrmWindow main(host);
  main.IsMainWindow = true;
  auto document = Document("<Head=\"Tavlo\">\nImageWidth=640\nImageHeight=480\n<Head End>\n");
  // Set up while the mode covers the screen, the main window takes the real screen's size, but
  // ImageWidth stays at the 640 of the document.
  main.SetupWindow(document);
  EXPECT_TRUE(main.FullScreen());
  EXPECT_EQ(main.Left(), 0);
  EXPECT_EQ(main.Top(), 0);
  EXPECT_EQ(main.ClientWidth(), RealScreenWidth());
  EXPECT_EQ(main.ClientHeight(), RealScreenHeight());
  EXPECT_EQ(main.ImageWidth, 640);
  // Leaving full screen brings the window back to the picture's size although the changed mode is
  // still in force; only RestoreMode below ends that.
  main.SetFullScreen(false);
  EXPECT_FALSE(main.FullScreen());
  EXPECT_EQ(main.BorderStyle(), TBorderStyle::Single);
  EXPECT_EQ(main.ClientWidth(), 640);

  ASSERT_TRUE(change.RestoreMode());
  EXPECT_FALSE(DisplayModes().CoversScreen());
  EXPECT_EQ(ScreenWidth(), RealScreenWidth());
}

TEST(DisplayModes, OfferedSizesCanBeChosen) {
  TChangeDisplay change(DisplayModes());
  // The same call fails here and succeeds after OfferSize, so the offer alone makes the
  // difference.
  EXPECT_FALSE(change.ChangeResolution(333, 222));
  DisplayModes().OfferSize(333, 222);
  ASSERT_TRUE(change.ChangeResolution(333, 222));
  EXPECT_EQ(ScreenWidth(), 333);
  EXPECT_TRUE(change.RestoreMode());
  // A size that was not offered is still refused, so offering one does not open the list to
  // others.
  EXPECT_FALSE(DisplayModes().TestMode({123, 45, 16, 60}));
}

}  // namespace
}  // namespace tavlo::player
