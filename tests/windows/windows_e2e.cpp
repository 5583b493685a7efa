// Opens the six display windows of a header (a UTF-8 file), each painted in
// its own colour, MainWindow at the position given, and runs until killed.
// Prints one line per window: index, caption, left, top, width, height.
#include <QApplication>
#include <QTimer>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/windows/FakeHost.h"
#include "platform/qt/QtPlatform.h"
#include "player/windows/Window.h"

namespace {

using namespace tavlo;
using namespace tavlo::platform;
using namespace tavlo::player;

// The header block a window reads, its offset from MainWindow, and its image size. The numbers are
// copied to the Default fields, which serve where the header gives no usable value.
struct TDefaults {
  const char* block;
  int32_t x, y, w, h;
};
// The place in the table is the window's index, and entry 0 is MainWindow. kColours is indexed the
// same way.
constexpr TDefaults kDefaults[6] = {
    {"Tavlo", 0, 0, 640, 480},          {"MessageWindow", 60, 350, 520, 110},
    {"SelectWindow", 80, 220, 400, 110}, {"UserWindow1", 0, 0, 100, 100},
    {"UserWindow2", 0, 0, 100, 100},    {"UserWindow3", 0, 0, 100, 100},
};
// 0x00BBGGRR
constexpr TColor kColours[6] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: windows_e2e HEADER MAIN_LEFT MAIN_TOP\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const int left = std::atoi(argv[2]), top = std::atoi(argv[3]);

  // Qt needs its application object before a widget is made. The result is held in a local
  // declared ahead of the host and the windows, so it is also destroyed after them.
  auto qt = platform::InitPlatform(argc, argv, "windows_e2e");
  test::FakeHost host;
  TTavloFileCtrl document = test::Document(text.str());
  std::array<std::unique_ptr<TfrmWindow>, 6> windows;
  for (int i = 0; i < 6; ++i) {
    auto& window = windows[i] = std::make_unique<TfrmWindow>(host);
    window->WindowIndex = i;
    window->IsMainWindow = i == 0;
    window->BlockName = kDefaults[i].block;
    window->DefaultRelativeToMainX = kDefaults[i].x;
    window->DefaultRelativeToMainY = kDefaults[i].y;
    window->DefaultImageWidth = kDefaults[i].w;
    window->DefaultImageHeight = kDefaults[i].h;
    window->DefaultFont = Sj("ＭＳ Ｐゴシック");
  }
  // Passes MainWindow's position on to the other five. The loop starts at 1 because window 0 is
  // the one that moved.
  host.OnMainMoved = [&](int mainLeft, int mainTop) {
    for (int i = 1; i < 6; ++i) {
      windows[i]->MainLeft = mainLeft;
      windows[i]->MainTop = mainTop;
      windows[i]->FollowMain();
    }
  };
  // MainWindow is placed before its set-up, because a picture as large as the screen makes the
  // set-up move it to the origin, and that must win.
  windows[0]->MoveTo(left, top);
  for (int i = 0; i < 6; ++i) {
    windows[i]->SetupWindow(document);
    platform::Surface& image = windows[i]->Image();
    // Painting waits until after SetupWindow, which gives the image its size.
    image.FillRect(0, 0, image.Width(), image.Height(), kColours[i]);
  }
  windows[0]->SetCaption(document.ReadHeadValue("Tavlo", "Title", "Interactive Tavlo Player"));
  // Called by hand once so that the five windows stand in place before they are shown. The
  // position is read back from the window, as the set-up may have changed it.
  host.OnMainMoved(windows[0]->Left(), windows[0]->Top());
  for (auto& window : windows) window->Show();
  for (int i = 0; i < 6; ++i) {
    const auto& w = *windows[i];
    std::printf("window %d \"%s\" %d %d %d %d\n", i, Cp932ToUtf8(w.Caption()).c_str(), w.Left(), w.Top(),
                w.ClientWidth(), w.ClientHeight());
  }
  // The program runs on until it is killed, which would lose lines still buffered for a pipe.
  std::fflush(stdout);
  // Never outlive the test; exit, as the windows other than MainWindow
  // refuse to close.
  QTimer::singleShot(90000, [] { QCoreApplication::exit(0); });
  return QApplication::exec();
}
