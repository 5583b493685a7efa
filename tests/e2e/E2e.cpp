/*
 * Starts a private X server, runs the player on it as a child process, and drives and inspects it
 * from outside. StartXServer has to succeed first, because it sets the DISPLAY that later children
 * inherit. Input and window queries go through command line tools started by Run; both Run and
 * Player build on Spawn. Screen contents are grabbed through Qt, which needs a running
 * QGuiApplication, and are compared pixel by pixel with a tolerance. Waiting is done by polling up
 * to a time limit, and most helpers report a timeout through their result.
 */
#include "tests/e2e/E2e.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace tavlo::e2e {
namespace {

// Holds a name such as ":200" once a server is up. StopXServer does not clear it.
std::string g_display;
// For both process ids, -1 means that there is nothing to stop.
pid_t g_xvfb = -1;
pid_t g_wm = -1;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Forks and runs argv; the child's standard output goes to `outFd` when it
// is not -1, its standard error to /dev/null unless keepStderr.
pid_t Spawn(const std::vector<std::string>& args, int outFd, const std::string& workDir = {},
            bool keepStderr = false) {
  // The parent returns at once with the child's id, or with -1 if the fork failed. Everything
  // below runs in the child, which leaves through exec or _exit, so the exit handlers and buffered
  // output copied from the parent are not run twice.
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // With a work folder, the child also gets it as its home, configuration and runtime folder,
  // which keeps its settings apart from the user's. An exit code of 126 means that the folder
  // could not be entered, 127 that the program could not be started.
  if (!workDir.empty()) {
    if (::chdir(workDir.c_str()) != 0) ::_exit(126);
    ::setenv("HOME", workDir.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (workDir + "/.config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", workDir.c_str(), 1);
  }
  const int devNull = ::open("/dev/null", O_RDWR);
  ::dup2(devNull, 0);
  ::dup2(outFd != -1 ? outFd : devNull, 1);
  if (!keepStderr) ::dup2(devNull, 2);
  // The pointers refer to the strings in args, which stay alive until exec replaces the process.
  // The list must end in a null pointer.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

}  // namespace

const std::string& Display() { return g_display; }

// Tries the display numbers 200 to 259 and keeps the first one on which its own server comes up.
// On success DISPLAY is set for this process and its later children.
bool StartXServer() {
  for (int n = 200; n < 260; ++n) {
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    // This check just saves time. Another process can still take the number before Xvfb does,
    // which is why the lock's owner is compared below.
    if (Exists(lock) || Exists(socket)) continue;
    // No reset when the last client leaves: a program connecting during
    // the reset would fail.
    const pid_t pid = Spawn({"Xvfb", ":" + std::to_string(n), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp", "-noreset"},
                            -1);
    bool up = false;
    // Allows about 5 s: 100 rounds of 50 ms.
    for (int i = 0; i < 100 && !up; ++i) {
      Pause(50);
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) break;  // lost the race for this number
      // Ours only when the lock names our process.
      std::ifstream in(lock);
      // The lock file holds the server's process id as text; reading it as a number skips the
      // padding. A missing or still empty file makes the read fail, and the next round tries
      // again.
      long owner = 0;
      if (Exists(socket) && (in >> owner) && owner == pid) up = true;
    }
    if (!up) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
      continue;
    }
    // Stored before the window manager starts: the manager needs DISPLAY to connect, and
    // StopXServer needs the process id if the manager fails. Such a failure ends the whole start;
    // no other number is tried.
    g_xvfb = pid;
    g_display = ":" + std::to_string(n);
    ::setenv("DISPLAY", g_display.c_str(), 1);
    if (StartWindowManager()) return true;
    StopXServer();
    return false;
  }
  return false;
}

bool UnderWindowManager() { return g_wm > 0; }

// An unset or empty variable, or "none", counts as success without a manager, and
// UnderWindowManager then stays false.
bool StartWindowManager() {
  const char* wanted = std::getenv("TAVLO_E2E_WM");
  // getenv returns null for an unset variable, and a std::string must not be built from null.
  const std::string wm = wanted ? wanted : "";
  if (wm.empty() || wm == "none") return true;
  if (wm != "openbox") {
    std::fprintf(stderr, "TAVLO_E2E_WM=%s: only openbox is known\n", wm.c_str());
    return false;
  }
  const pid_t pid = Spawn({"openbox", "--sm-disable"}, -1);
  for (int i = 0; i < 200; ++i) {
    int status = 0;
    // The process has ended by itself and is reaped here, so nothing is left to kill.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      std::fprintf(stderr, "openbox did not start (is it installed? see scripts/setup.sh)\n");
      return false;
    }
    // A running process is not enough; the manager counts as ready once it has put its name on the
    // display. The process id is stored only then.
    if (WindowManagerName() == "Openbox") {
      g_wm = pid;
      return true;
    }
    Pause(50);
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  std::fprintf(stderr, "openbox did not take over the display\n");
  return false;
}

std::string WindowManagerName() {
  // The root window names a window that carries the manager's name.
  const std::string check = Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
  // The output ends in something like "# 0x40000a". Adding 2 skips "# " and leaves the id from
  // "0x" on, up to a blank, comma or line end. Without a manager there is no such id and the name
  // is empty.
  const size_t hash = check.find("# 0x");
  if (hash == std::string::npos) return {};
  const std::string id = check.substr(hash + 2, check.find_first_of(" \n,", hash + 2) - hash - 2);
  const std::string name = Run({"xprop", "-id", id, "_NET_WM_NAME"});
  // The name stands between the first and the last quote, as in = "Openbox".
  const size_t open = name.find('"');
  const size_t close = name.rfind('"');
  if (open == std::string::npos || close <= open) return {};
  return name.substr(open + 1, close - open - 1);
}

namespace {

// Asks the process to end and waits for it; one that has not ended within
// 10 s is killed, so a stuck server never holds up the test's exit.
void EndProcess(pid_t& pid, const char* what) {
  // The id is set back to -1 at the end, so a second call does nothing.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // waitpid gives 0 while the child still runs. Both its id and an error end the loop.
  while (::waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "%s did not end within 10 s of SIGTERM: killed\n", what);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid = -1;
}

}  // namespace

void StopXServer() {
  // The manager is a client of the server, so it is ended while its connection still exists.
  EndProcess(g_wm, "the window manager");
  EndProcess(g_xvfb, "the X server");
}

// Returns right after the fork, so a program that cannot be started shows up later as exit code
// 127. A relative path containing a slash is resolved from workDir, because the child changes
// folder before exec.
Player::Player(const std::string& workDir, const std::vector<std::string>& args,
               const std::string& program) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = Spawn(argv, -1, workDir);
}

Player::~Player() { Kill(); }

void Player::Kill() {
  // Running also collects a process that has already ended, so its real exit code is not
  // overwritten with 137 below.
  if (pid_ <= 0 || !Running()) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::wait4(pid_, &status, 0, &usage_);
  // 128 plus 9, the number of SIGKILL, in the same form that Running uses for signals.
  exitCode_ = 137;
}

bool Player::Running() {
  // An exit code other than -1 means that the process was already collected. It must not be waited
  // for again, since the system may reuse its id.
  if (pid_ <= 0 || exitCode_ != -1) return false;
  int status = 0;
  if (::wait4(pid_, &status, WNOHANG, &usage_) == pid_) {
    // A normal end gives the program's own code, a signal 128 plus its number: 139 for signal 11.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

bool Player::WaitForExit(int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    if (!Running()) return true;
    Pause(50);
  }
  // One more look after the last pause, so that a program that ended during it is not reported as
  // timed out.
  if (!Running()) return true;
  Kill();
  return false;
}

// Splits each line at its tabs and keeps empty fields, so "a", tab, tab, "b" gives three fields. A
// file that does not exist yet gives an empty list, which lets WaitForTrace poll before the player
// has written anything.
std::vector<std::vector<std::string>> ReadTrace(const std::string& path) {
  std::vector<std::vector<std::string>> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    lines.push_back(std::move(fields));
  }
  return lines;
}

int WaitForTrace(const std::string& path, const std::vector<std::string>& prefix, int timeoutMs,
                 size_t skip) {
  // Reads the file anew in each round, and at least once even with a timeout of 0. The result
  // counts from the start of the file, so passing it plus 1 as skip finds the next match.
  for (int waited = 0;; waited += 50) {
    const auto lines = ReadTrace(path);
    for (size_t i = skip; i < lines.size(); ++i) {
      // With the prefix "show", "bg", a line with the fields "show", "bg.bmp", "1" matches, but
      // one starting with "shown" does not.
      bool match = lines[i].size() >= prefix.size();
      for (size_t k = 0; match && k < prefix.size(); ++k) {
        // The last field given only has to begin the trace's field.
        match = k + 1 < prefix.size() ? lines[i][k] == prefix[k]
                                      : lines[i][k].rfind(prefix[k], 0) == 0;
      }
      if (match) return static_cast<int>(i);
    }
    if (waited >= timeoutMs) return -1;
    Pause(50);
  }
}

std::string Run(const std::vector<std::string>& args, int* status) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  // The parent has to close its own copy of the write end next; otherwise read would never see the
  // end of the output.
  const pid_t pid = Spawn(args, fds[1]);
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  // The wait comes after the output has been read to its end. A child with more output than the
  // pipe holds would otherwise block while the parent waits for it.
  int st = 0;
  ::waitpid(pid, &st, 0);
  // A status of -1 stands for an end by signal, 127 for a tool that could not be run.
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

unsigned long WaitForWindow(const std::string& title, int timeoutMs) {
  // xdotool matches a regular expression; anchor it and escape the title.
  std::string pattern = "^";
  // A title such as "Save (1)" becomes "^Save \(1\)$".
  for (char c : title) {
    if (std::strchr(".^$*+?()[]{}|\\", c)) pattern += '\\';
    pattern += c;
  }
  pattern += "$";
  for (int waited = 0; waited <= timeoutMs; waited += 100) {
    std::istringstream ids(Run({"xdotool", "search", "--onlyvisible", "--name", pattern}));
    unsigned long id = 0;
    // No output means no visible window yet. If several match, the first one listed is taken; 0 is
    // returned after the time limit.
    if (ids >> id) return id;
    Pause(100);
  }
  return 0;
}

bool WindowGeometry(unsigned long window, int& x, int& y, int& w, int& h) {
  // The client area on the root window; under a window manager the window's
  // own position is relative to the frame it was put in.
  std::istringstream out(Run({"xwininfo", "-id", std::to_string(window)}));
  std::string line;
  int found = 0;
  while (std::getline(out, line)) {
    // The search respects case, so the "Border width:" line is not taken for "Width:", which would
    // upset the count of four.
    auto value = [&](const char* key, int& v) {
      const size_t at = line.find(key);
      if (at != std::string::npos) {
        v = std::atoi(line.c_str() + at + std::strlen(key));
        ++found;
      }
    };
    value("Absolute upper-left X:", x);
    value("Absolute upper-left Y:", y);
    value("Width:", w);
    value("Height:", h);
  }
  // If a value is missing the result is false, although some of the outputs may already be set.
  return found == 4;
}

void MouseMove(int x, int y) {
  // --sync waits for the pointer to move, which it does not when it is
  // there already.
  int atX = -1, atY = -1;
  // If the output cannot be read, both values stay at -1 and the pointer is moved.
  std::sscanf(Run({"xdotool", "getmouselocation"}).c_str(), "x:%d y:%d", &atX, &atY);
  if (atX == x && atY == y) return;
  Run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
}
void Click(int button) { Run({"xdotool", "click", std::to_string(button)}); }
void DoubleClick(int button) {
  Run({"xdotool", "click", "--repeat", "2", "--delay", "80", std::to_string(button)});
}
void Key(const std::string& keys) { Run({"xdotool", "key", "--delay", "60", keys}); }
void KeyDown(const std::string& key) { Run({"xdotool", "keydown", key}); }
void KeyUp(const std::string& key) { Run({"xdotool", "keyup", key}); }
void Type(const std::string& text) { Run({"xdotool", "type", "--delay", "40", text}); }
void Focus(unsigned long window) { Run({"xdotool", "windowfocus", "--sync", std::to_string(window)}); }

bool WaitForPopup(int timeoutMs, int& w, int& h) {
  return PollUntil([&] {
    std::istringstream tree(Run({"xwininfo", "-root", "-children"}));
    std::string line;
    while (std::getline(tree, line)) {
      // Both the title and the class name must match, so other children of the root window are
      // passed over.
      if (line.find("\"Tavlo Player\": (\"TavloRun\"") == std::string::npos) continue;
      std::istringstream fields(line);
      std::string id;
      fields >> id;
      const std::string info = Run({"xwininfo", "-id", id});
      if (info.find("IsViewable") == std::string::npos) continue;
      std::istringstream rows(info);
      std::string row;
      // Reset for each candidate, because the caller's variables are also written for windows that
      // are then rejected.
      w = h = 0;
      while (std::getline(rows, row)) {
        if (row.find("Width:") != std::string::npos) w = std::atoi(row.c_str() + row.find(':') + 1);
        if (row.find("Height:") != std::string::npos) h = std::atoi(row.c_str() + row.find(':') + 1);
      }
      // Windows of a single pixel in either direction are not taken for the menu.
      if (w > 1 && h > 1) return true;
    }
    return false;
  }, timeoutMs);
}

bool OpenPopupMenu(int x, int y, int timeoutMs) {
  MouseMove(x, y);
  Click(3);
  int w = 0, h = 0;
  return WaitForPopup(timeoutMs, w, h);
}

QImage Grab(int x, int y, int w, int h) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  // Converted to the same format as in LoadPicture, so that both sides of a comparison hold plain
  // RGB values.
  return screen->grabWindow(0, x, y, w, h).toImage().convertToFormat(QImage::Format_RGB32);
}

long CountDifferences(const QImage& a, int ax, int ay, const QImage& b, int bx, int by, int w,
                      int h, int tolerance) {
  // A missing image or an area outside either image counts as wholly different, so a failed grab
  // cannot pass for a match.
  if (a.isNull() || b.isNull() || ax < 0 || ay < 0 || bx < 0 || by < 0 || ax + w > a.width() ||
      ay + h > a.height() || bx + w > b.width() || by + h > b.height())
    return static_cast<long>(w) * h;
  long differences = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The limit applies to each colour channel separately and is inclusive: with a tolerance of
      // 2, 100 and 102 are equal while 100 and 103 differ.
      const QRgb p = a.pixel(ax + x, ay + y), q = b.pixel(bx + x, by + y);
      if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
          std::abs(qBlue(p) - qBlue(q)) > tolerance)
        ++differences;
    }
  return differences;
}

bool PollUntil(const std::function<bool()>& done, int timeoutMs) {
  // The condition is tested before the time, so it runs at least once and again after the last
  // pause. A limit of 250 gives four tests, at 0, 100, 200 and 300 ms. Time spent inside the
  // condition is not counted.
  for (int waited = 0;; waited += 100) {
    if (done()) return true;
    if (waited >= timeoutMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Returns an empty text on a match, otherwise the description of the last attempt. The grab
// already starts at x,y, so it is compared from 0,0, while px,py is the offset within the picture.
std::string WaitForPicture(int x, int y, int w, int h, const QImage& picture, int px, int py,
                           int timeoutMs, int tolerance) {
  std::string differences;
  PollUntil([&] {
    differences = DescribeDifferences(Grab(x, y, w, h), 0, 0, picture, px, py, w, h, tolerance);
    return differences.empty();
  }, timeoutMs);
  return differences;
}

std::string DescribeDifferences(const QImage& a, int ax, int ay, const QImage& b, int bx, int by,
                                int w, int h, int tolerance) {
  const long n = CountDifferences(a, ax, ay, b, bx, by, w, h, tolerance);
  if (n == 0) return {};
  std::string text = std::to_string(n) + " pixels differ";
  // The first difference and the box around all of them tell a stacking
  // fault from a stale strip.
  bool found = false;
  // The box starts inside out, so the first differing pixel sets all four sides.
  int left = w, top = h, right = -1, bottom = -1;
  char first[96] = "";
  // The extra limits keep the loop inside both images, since the count above may stand for an area
  // that does not fit. A null image has no size, so then just the count is returned.
  for (int y = 0; y < h && y + ay < a.height() && y + by < b.height(); ++y)
    for (int x = 0; x < w && x + ax < a.width() && x + bx < b.width(); ++x) {
      const QRgb p = a.pixel(ax + x, ay + y), q = b.pixel(bx + x, by + y);
      if (std::abs(qRed(p) - qRed(q)) <= tolerance && std::abs(qGreen(p) - qGreen(q)) <= tolerance &&
          std::abs(qBlue(p) - qBlue(q)) <= tolerance)
        continue;
      if (!found)
        std::snprintf(first, sizeof first, ", first at +%d,+%d: %06X instead of %06X", x, y,
                      unsigned(p & 0xFFFFFF), unsigned(q & 0xFFFFFF));
      found = true;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  if (!found) return text;
  char box[96];
  // Sides are inclusive: columns 3 to 7 give a width of 5. The offsets are relative to the
  // compared area.
  std::snprintf(box, sizeof box, ", all within %dx%d+%d+%d", right - left + 1, bottom - top + 1, left, top);
  return text + first + box;
}

// A file that cannot be loaded gives a null image, which the comparison counts as wholly
// different.
QImage LoadPicture(const std::string& path) {
  QImage image(QString::fromStdString(path));
  return image.convertToFormat(QImage::Format_RGB32);
}

std::vector<SnapshotSet> ReadSnapshots(const std::string& folder) {
  // Names: NNNN-windowK.png and NNNN-timer.png.
  std::map<int, SnapshotSet> byWait;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      int wait = 0, window = 0;
      // "0012-window1.png" goes to set 12 under key 1. The timer picture of the same number goes
      // into that set under key -1.
      if (std::sscanf(name.c_str(), "%d-window%d.png", &wait, &window) == 2)
        byWait[wait][window] = folder + "/" + name;
      else if (name.size() > 9 && name.compare(name.size() - 9, 9, "timer.png") == 0 &&
               std::sscanf(name.c_str(), "%d-", &wait) == 1)
        byWait[wait][-1] = folder + "/" + name;
    }
    ::closedir(dir);
  }
  // The numbers are dropped here: a set's index is its place in the order, so gaps in the
  // numbering close up.
  std::vector<SnapshotSet> sets;
  for (auto& [wait, set] : byWait) sets.push_back(std::move(set));
  return sets;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ToCp932(const std::string& utf8) {
  iconv_t cd = ::iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  // A character takes at most two bytes in CP932 and at least one in UTF-8, so twice the input
  // length is always enough. The input is copied because iconv wants a pointer to non-const data.
  std::string in = utf8, out(utf8.size() * 2 + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t srcLeft = in.size(), dstLeft = out.size();
  ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  ::iconv_close(cd);
  // Cuts off the unused rest. If iconv stops at a character it cannot convert, the part before it
  // is returned.
  out.resize(out.size() - dstLeft);
  return out;
}

}  // namespace tavlo::e2e
