// Support for the end-to-end tests: a private X server, the player as a
// child process, the X tools that drive it, and picture comparisons.
#pragma once
#include <QImage>
#include <QString>

#include <sys/resource.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace tavlo::e2e {

// The display the test's own X server serves (":N"); empty until started.
const std::string& Display();
// Starts Xvfb on the first free display number from 200 on and points
// DISPLAY at it; false when no server could be started.
// With TAVLO_E2E_WM=openbox the server also gets openbox as its window
// manager, waited for until it manages windows; false when it cannot be
// started (a missing openbox is a failure, not a reason to test less).
bool StartXServer();
void StopXServer();
bool StartWindowManager();
// True when a window manager runs on the test's server.
bool UnderWindowManager();
// The name the running window manager announces ("" when none).
std::string WindowManagerName();

// A fresh folder for one run, removed by its destructor.
struct TempFolder : test::TempDir {
  TempFolder() : TempDir("tavlo-e2e") {}
};

// The player, started in a working folder with its own settings and a
// silent audio driver.
class Player {
 public:
  Player(const std::string& workDir, const std::vector<std::string>& args,
         const std::string& program = TAVLO_RUN_PATH);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  bool Running();
  // Waits for the exit; false when it did not end within timeoutMs (the
  // player is then killed).
  bool WaitForExit(int timeoutMs);
  int ExitCode() const { return exitCode_; }
  int Pid() const { return pid_; }
  // Ends the process; its resource use is then in Usage().
  void Kill();
  const struct rusage& Usage() const { return usage_; }

 private:
  int pid_ = -1;
  int exitCode_ = -1;
  struct rusage usage_ {};
};

// Trace lines of the player (tab-separated fields, UTF-8).
std::vector<std::vector<std::string>> ReadTrace(const std::string& path);
// Waits until the trace holds a line whose fields start with `prefix`
// after the first `skip` lines; answers its index or -1 after timeoutMs.
int WaitForTrace(const std::string& path, const std::vector<std::string>& prefix, int timeoutMs,
                 size_t skip = 0);

// Runs a program with arguments; answers its standard output.
std::string Run(const std::vector<std::string>& args, int* status = nullptr);
// xdotool helpers. A window is found by its exact title (UTF-8).
unsigned long WaitForWindow(const std::string& title, int timeoutMs);
bool WindowGeometry(unsigned long window, int& x, int& y, int& w, int& h);
void MouseMove(int x, int y);
void Click(int button);
void DoubleClick(int button);
void Key(const std::string& keys);
// A key pressed and, apart, released (the release may reach another window).
void KeyDown(const std::string& key);
void KeyUp(const std::string& key);
void Type(const std::string& text);
void Focus(unsigned long window);
// A shown popup window of the player (menus are not managed windows, so
// xdotool does not find them by name): false when none came, else its size.
bool WaitForPopup(int timeoutMs, int& w, int& h);
// Right-clicks at (x, y) and waits until the window menu is on the screen
// (keys pressed before would reach the window below).
bool OpenPopupMenu(int x, int y, int timeoutMs);

// The screen as it is now, a part of the root window.
QImage Grab(int x, int y, int w, int h);

// Pixels of `a` at (ax, ay) that differ by more than `tolerance` in any
// channel from `b` at (bx, by), over a w x h block; a block outside either
// picture counts as all different.
long CountDifferences(const QImage& a, int ax, int ay, const QImage& b, int bx, int by, int w,
                      int h, int tolerance = 0);
// The same, describing where the first difference lies ("" when none).
std::string DescribeDifferences(const QImage& a, int ax, int ay, const QImage& b, int bx, int by,
                                int w, int h, int tolerance = 0);
QImage LoadPicture(const std::string& path);

// Asks `done` every 100 ms until it answers true (then true) or timeoutMs
// have passed (then false).
bool PollUntil(const std::function<bool()>& done, int timeoutMs);
// Polls the screen until the block (x, y, w, h) equals `picture` at
// (px, py) within `tolerance` per channel; answers how the last look
// differed ("" when it matched).
std::string WaitForPicture(int x, int y, int w, int h, const QImage& picture, int px, int py,
                           int timeoutMs, int tolerance = 0);

// Snapshots of one wait: window number (or -1 for the count-down) -> file.
using SnapshotSet = std::map<int, std::string>;
std::vector<SnapshotSet> ReadSnapshots(const std::string& folder);

std::string ReadFileBytes(const std::string& path);
std::string ToCp932(const std::string& utf8);

}  // namespace tavlo::e2e
