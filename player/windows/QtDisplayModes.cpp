/*
 * Answers display-mode queries from a list rebuilt on each call, remembers the accepted mode and
 * reports its size as the screen's. The functions in detail keep other forms in step with
 * MainWindow: they convert positions through the corner and zoom MainWindow stored, tie forms to
 * its native window and raise them in screen mode. The state sits in two process-wide objects, the
 * display and the OverMain table. Forms can be tied only once SetScreenModeSwitch has registered
 * MainWindow's form. The shortcuts just call the registered callbacks, so Escape follows a switch
 * only after ScreenModeChanged is called.
 */
#include <QAction>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPoint>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "platform/qt/ImageControl.h"
#include "player/windows/QtDisplayModes.h"

namespace tavlo::player {
namespace {

constexpr int32_t kRefreshRate = 60;
constexpr int32_t kLowColourBits = 16;

constexpr std::pair<int32_t, int32_t> kUsualSizes[] = {
    {640, 480},  {800, 600},  {1024, 768}, {1280, 720},  {1280, 960},
    {1280, 1024}, {1366, 768}, {1600, 900}, {1920, 1080},
};

// With no screen the null rectangle makes the real width and height 0.
QRect ScreenRect() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect();
}

}  // namespace

int32_t RealScreenWidth() { return ScreenRect().width(); }
int32_t RealScreenHeight() { return ScreenRect().height(); }

int32_t ScreenDepth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->depth() : 32;
}

std::vector<TDisplayMode> TQtDisplayModes::Modes() const {
  std::vector<std::pair<int32_t, int32_t>> sizes = {{RealScreenWidth(), RealScreenHeight()}};
  // Drops repeats: on a 1920x1080 screen the equal entry of kUsualSizes is skipped, which leaves
  // nine sizes before the offered ones.
  auto add = [&](std::pair<int32_t, int32_t> size) {
    if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
  };
  for (const auto& size : kUsualSizes) add(size);
  for (const auto& size : offered_) add(size);

  std::vector<int32_t> depths = {ScreenDepth()};
  // On a 24-bit screen index 0 is the real size at 16 bits and index 1 the same size at 24; on a
  // 16-bit screen each size is listed once.
  if (depths.front() != kLowColourBits) depths.insert(depths.begin(), kLowColourBits);
  std::vector<TDisplayMode> modes;
  for (const auto& [width, height] : sizes)
    for (const int32_t bits : depths) modes.push_back({width, height, bits, kRefreshRate});
  return modes;
}

// Callers can count up from 0 until this returns false. OfferSize appends, so a size offered in
// between does not shift earlier indexes.
bool TQtDisplayModes::EnumMode(int32_t index, TDisplayMode& mode) const {
  const std::vector<TDisplayMode> modes = Modes();
  if (index < 0 || static_cast<size_t>(index) >= modes.size()) return false;
  mode = modes[static_cast<size_t>(index)];
  return true;
}

// The refresh rate is not compared, so a request with another rate still matches.
bool TQtDisplayModes::TestMode(const TDisplayMode& mode) const {
  const std::vector<TDisplayMode> modes = Modes();
  return std::any_of(modes.begin(), modes.end(), [&](const TDisplayMode& listed) {
    return listed.Width == mode.Width && listed.Height == mode.Height &&
           listed.BitsPerPixel == mode.BitsPerPixel;
  });
}

bool TQtDisplayModes::SetMode(const TDisplayMode& mode) {
  // A refused mode leaves the one in force untouched.
  if (!TestMode(mode)) return false;
  current_ = mode;
  // Only the size counts: the real size at 16 bits is accepted but leaves changed_ false, and the
  // screen size is then read live again.
  changed_ = mode.Width != RealScreenWidth() || mode.Height != RealScreenHeight();
  return true;
}

int32_t TQtDisplayModes::ScreenWidth() const { return changed_ ? current_.Width : RealScreenWidth(); }
int32_t TQtDisplayModes::ScreenHeight() const { return changed_ ? current_.Height : RealScreenHeight(); }

bool TQtDisplayModes::BitsPerPixelSetting(std::string& text) const {
  // This is the real screen's depth, even while a 16-bit mode is in force.
  text = std::to_string(ScreenDepth());
  return true;
}

void TQtDisplayModes::OfferSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  offered_.emplace_back(width, height);
}

TQtDisplayModes& DisplayModes() {
  static TQtDisplayModes display;
  return display;
}

namespace detail {
namespace {

// lround takes halves away from zero, so offsets on either side of MainWindow mirror: 5 at zoom
// 1.5 gives 8 and -5 gives -8.
int32_t Scaled(int32_t value, double zoom) { return static_cast<int32_t>(std::lround(value * zoom)); }

// The windows above MainWindow, MainWindow's screen-mode switch and the
// Escape keys that leave the whole screen: one set per process, as there
// is one screen.
struct TOverMain {
  // Not owned. A form must be removed before it is destroyed, because RaiseOverMain calls into
  // each pointer here.
  std::vector<QWidget*> forms;
  // Compared for identity only and never dereferenced.
  const void* switchOwner = nullptr;
  TScreenModeSwitch modeSwitch;
  std::vector<QAction*> leaveKeys;
};

// Never freed: forms and their keys may outlive the statics.
TOverMain& OverMain() {
  static TOverMain* table = new TOverMain;
  return *table;
}

void SwitchTo(bool fullScreen) {
  TOverMain& table = OverMain();
  if (table.modeSwitch.SetFullScreen) table.modeSwitch.SetFullScreen(fullScreen);
}

}  // namespace

// With mainLeft 100, OffsetX 240 and zoom 1.5, a relativeX of 20 lands at 100 + 240 + 30 = 370.
QPoint PointFromMain(int32_t relativeX, int32_t relativeY, int32_t mainLeft, int32_t mainTop) {
  const TMainPicture& main = DisplayModes().MainPicture();
  return QPoint(mainLeft + main.OffsetX + Scaled(relativeX, main.Zoom),
                mainTop + main.OffsetY + Scaled(relativeY, main.Zoom));
}

QPoint OffsetFromMain(const QPoint& at, int32_t mainLeft, int32_t mainTop) {
  const TMainPicture& main = DisplayModes().MainPicture();
  // A zoom of 0 or less counts as 1, which keeps the division below defined. For the example
  // above, 370 gives 30 / 1.5 = 20 again.
  const double zoom = main.Zoom > 0 ? main.Zoom : 1.0;
  return QPoint(Scaled(at.x() - mainLeft - main.OffsetX, 1.0 / zoom),
                Scaled(at.y() - mainTop - main.OffsetY, 1.0 / zoom));
}

void FollowMainZoom(QWidget& form, platform::ImageControl& image) {
  const TMainPicture& main = DisplayModes().MainPicture();
  const double zoom = main.FullScreen ? main.Zoom : 0;
  // An unchanged zoom must not resize the form again.
  if (image.Zoom() == zoom) return;
  image.SetZoom(zoom);
  form.setFixedSize(image.sizeHint());
}

void AddOverMain(QWidget* form) { OverMain().forms.push_back(form); }

void RemoveOverMain(QWidget* form) {
  auto& forms = OverMain().forms;
  forms.erase(std::remove(forms.begin(), forms.end(), form), forms.end());
}

void KeepOverMain(QWidget* form, bool retie) {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  QWidget* main = OverMain().modeSwitch.Form;
  if (main && main->windowHandle()) {
    // A widget that was never shown has no native window yet; asking for winId creates one, so
    // that there is something to tie.
    if (!form->windowHandle()) form->winId();
    QWindow* own = form->windowHandle();
    // A tie that is already right is kept, which spares a visible form the hide and show below.
    if (own && (retie || own->transientParent() != main->windowHandle())) {
      own->setTransientParent(main->windowHandle());
      // The window system reads the tie when the window is shown.
      if (form->isVisible()) {
        form->hide();
        form->show();
      }
    }
  }
  // Stands outside the block above, so the form is raised even when MainWindow has no native
  // window to tie to.
  if (DisplayModes().MainPicture().FullScreen && form->isVisible()) form->raise();
}

// In screen mode each form is raised in turn, so the one added last ends on top.
void RaiseOverMain(bool retie) {
  for (QWidget* form : OverMain().forms)
    if (form->isVisible()) KeepOverMain(form, retie);
}

void ScreenModeChanged() {
  TOverMain& table = OverMain();
  // Without a registered switch this counts as windowed. A disabled action gives up its shortcut,
  // so Escape then reaches the window as an ordinary key.
  const bool full = table.modeSwitch.FullScreen && table.modeSwitch.FullScreen();
  for (QAction* key : table.leaveKeys) key->setEnabled(full);
}

void SetScreenModeSwitch(const void* owner, TScreenModeSwitch modeSwitch) {
  TOverMain& table = OverMain();
  table.switchOwner = owner;
  table.modeSwitch = std::move(modeSwitch);
  ScreenModeChanged();
}

void RemoveScreenModeSwitch(const void* owner) {
  TOverMain& table = OverMain();
  // A new MainWindow may register before the old one goes; the old one's late removal must not
  // wipe the new callbacks.
  if (table.switchOwner != owner) return;
  table.switchOwner = nullptr;
  table.modeSwitch = {};
}

void AddScreenModeKeys(QWidget& form) {
  auto* toggle = new QAction(&form);
  // Qt tells the main Return key from the keypad's Enter, so both are listed.
  toggle->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter),
                        QKeySequence(Qt::Key_F11)});
  QObject::connect(toggle, &QAction::triggered, [] { ToggleFullScreen(); });
  form.addAction(toggle);
  auto* leave = new QAction(&form);
  leave->setShortcut(QKeySequence(Qt::Key_Escape));
  QObject::connect(leave, &QAction::triggered, [] { LeaveFullScreen(); });
  form.addAction(leave);
  TOverMain& table = OverMain();
  table.leaveKeys.push_back(leave);
  // The form owns the action, so the pointer must leave the table when the form dies. The handler
  // only compares its address.
  QObject::connect(leave, &QObject::destroyed, [leave] {
    auto& keys = OverMain().leaveKeys;
    keys.erase(std::remove(keys.begin(), keys.end(), leave), keys.end());
  });
  // Gives the new Escape action the state of the current mode, as actions start enabled.
  ScreenModeChanged();
}

void ToggleFullScreen() {
  const TScreenModeSwitch& modeSwitch = OverMain().modeSwitch;
  if (modeSwitch.FullScreen) SwitchTo(!modeSwitch.FullScreen());
}

void LeaveFullScreen() {
  const TScreenModeSwitch& modeSwitch = OverMain().modeSwitch;
  // In a window the callback is not called at all, unlike in ToggleFullScreen.
  if (modeSwitch.FullScreen && modeSwitch.FullScreen()) SwitchTo(false);
}

}  // namespace detail

}  // namespace tavlo::player
