#include "player/windows/Window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMoveEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <optional>

#include "platform/Cp932.h"
#include "player/windows/CursorTargets.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/ImageControl.h"
#include "platform/IntConv.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtText.h"
#include "player/windows/QtDisplayModes.h"
#include "platform/qt/QtSurface.h"
#include "platform/VirtualKeys.h"
#include "player/windows/Screen.h"
#include "player/script/Tvs_ctrl.h"
#include "player/resources/ca_ctrl.h"

namespace tavlo::player {
namespace {

using platform::ImageControl;
using platform::TBitmap;

constexpr size_t kFaceNameBytes = 31;
constexpr size_t kMaxRememberedMoves = 16;
// Requests again for one placement the window system got wrong (a window
// manager that keeps the window elsewhere is not argued with for ever).
constexpr int kMaxPlaceCorrections = 3;
constexpr int kMenuItemCount = 8;

// At most `limit` bytes of the text, never splitting a double-byte character.
std::string CutBytes(const std::string& text, size_t limit) {
  size_t end = 0;
  while (end < text.size()) {
    const size_t next = end + platform::CharLength(text, end);
    if (next > limit) break;
    end = next;
  }
  return text.substr(0, end);
}

// Handlers run inside Qt's event delivery, which must not see exceptions.
template <typename Call>
void Guarded(Call&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    platform::ShowError(e.what());
  } catch (...) {
    platform::ShowError("unexpected failure in a window handler");
  }
}

bool IsWaitingForUser(int32_t state) { return state == wsKeyWait || state == wsClickWait; }
bool IsContinueKey(int key) { return key == platform::kKeySpace || key == platform::kKeyReturn; }

QRect PrimaryScreenRect() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 640, 480);
}

// The top-level widget of a display window; it reports its platform events.
class FormWidget final : public QWidget {
 public:
  std::function<void()> OnMoved;
  std::function<void()> OnClose;
  // Only MainWindow closes; a close request to another window is refused.
  bool Closable = true;
  std::function<void()> OnResized;
  std::function<void(int)> OnKeyDown;
  std::function<void(int)> OnKeyUp;
  // The window is on the screen, framed by the window manager if one runs.
  std::function<void()> OnExposed;
  std::function<void()> OnDeactivated;

 protected:
  bool event(QEvent* event) override {
    // The native window is made anew when the flags change: watch each one.
    if (event->type() == QEvent::WinIdChange && windowHandle()) windowHandle()->installEventFilter(this);
    return QWidget::event(event);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Every expose also repaints the whole picture (the image control
    // watches for it), so a flush lost while a window manager frames,
    // restacks and resizes windows at once leaves no strip behind.
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed() &&
        OnExposed)
      Guarded(OnExposed);
    return QWidget::eventFilter(watched, event);
  }
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    if (OnMoved) Guarded(OnMoved);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (OnResized) Guarded(OnResized);
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && OnDeactivated)
      Guarded(OnDeactivated);
  }
  void closeEvent(QCloseEvent* event) override {
    if (!Closable) return event->ignore();
    if (OnClose) Guarded(OnClose);
    event->accept();
  }
  void keyPressEvent(QKeyEvent* event) override {
    const int key = platform::ToVirtualKey(*event);
    if (OnKeyDown) Guarded([&] { OnKeyDown(key); });
  }
  void keyReleaseEvent(QKeyEvent* event) override {
    // X11 reports auto-repeat as release/press pairs; only the real release counts.
    if (event->isAutoRepeat()) return;
    const int key = platform::ToVirtualKey(*event);
    if (OnKeyUp) Guarded([&] { OnKeyUp(key); });
  }
};

int MenuIndex(TMenuItem item) { return static_cast<int>(item); }

}  // namespace

struct TfrmWindow::Impl {
  Impl(TfrmWindow& owner, IWindowHost& host);
  ~Impl() {
    detail::RemoveCursorTarget(&form);
    if (platform::MainWindow() == &form) platform::SetMainWindow(nullptr);
    detail::RemoveOverMain(&form);
    detail::RemoveScreenModeSwitch(this);
    if (owner.IsMainWindow) DisplayModes().SetMainPicture({});
  }

  void ApplyStyle();
  void TieToMainWindow();
  void FitFormToImage();
  void CoverScreen();
  void PublishMainPicture();
  void CoverOrFit(bool on, bool restyle);
  void SwitchScreenMode(bool on);
  void OpenPopupMenu(int32_t x, int32_t y);
  QMenu& Menu();
  // The items the header hides, on a menu already made.
  void ApplyHeaderMenuItems();
  void AddReadingSection();
  void ClickArea(int32_t k);
  bool TakeFreeSlot();
  void StoreArea(const TCmdClickAble& area, std::unique_ptr<TBitmap> image);
  bool Near(const QPoint& a, const QPoint& b) const;
  bool Asked(const QPoint& frame) const;
  bool ClientPlaceFor(const QPoint& frame, QPoint& client) const;
  void KeepPlace();
  bool OwnMove();

  TfrmWindow& owner;
  IWindowHost& host;
  FormWidget form;
  ImageControl* imgScreen = nullptr;  // owned by the form
  QMenu* PopupMenu = nullptr;         // owned by the form; made by Menu()
  std::array<QAction*, kMenuItemCount> items{};
  QAction* poplineSaveMenu = nullptr;
  QAction* poplineExitMenu = nullptr;
  std::array<bool, kMenuItemCount> hiddenByHeader{};
  std::array<QAction*, kReaderActionCount> readerItems{};

  std::array<TCmdClickAble, kMaxAreas> Areas;
  std::array<bool, kMaxAreas> AreaHover{};
  std::array<std::unique_ptr<TBitmap>, kMaxAreas> AreaImages;
  int32_t LastArea = -1;

  std::string caption = "frmWindow";
  TBorderStyle border = TBorderStyle::ToolWindow;
  bool borderIcons = true;
  bool stayOnTop = false;
  bool fullScreen = false;
  // MainWindow's place and border before it covered the screen.
  QPoint windowedAt;
  QPoint windowedClientAt;
  TBorderStyle windowedBorder = TBorderStyle::Single;
  bool framed = false;     // a window manager framed the window
  bool restyled = false;  // made anew since the windows above were tied
  // Frame places the program asked for lately, whose move reports may
  // still come, late and in any order.
  std::deque<QPoint> requestedMoves;
  // The frame's place the program chose last, until the user moves the window.
  std::optional<QPoint> placedAt;
  int placeCorrections = 0;
};

TfrmWindow::Impl::Impl(TfrmWindow& o, IWindowHost& h) : owner(o), host(h) {
  imgScreen = new ImageControl(&form);
  imgScreen->move(0, 0);
  imgScreen->OnMouseDown = [this](platform::MouseButton button, int x, int y) {
    const int code = button == platform::MouseButton::Left    ? 1
                     : button == platform::MouseButton::Right ? 2
                                                              : 3;
    Guarded([&] { owner.imgScreenMouseDown(code, x, y); });
  };
  imgScreen->OnMouseUp = [this](platform::MouseButton button, int x, int y) {
    const int code = button == platform::MouseButton::Left    ? 1
                     : button == platform::MouseButton::Right ? 2
                                                              : 3;
    Guarded([&] { owner.imgScreenMouseUp(code, x, y); });
  };
  imgScreen->OnMouseMove = [this](int x, int y) { Guarded([&] { owner.imgScreenMouseMove(x, y); }); };
  form.setFocusProxy(imgScreen);
  form.OnMoved = [this] { owner.FormMoved(); };
  form.OnExposed = [this] {
    if (!owner.IsMainWindow) KeepPlace();
  };
  form.OnClose = [this] { owner.FormClose(); };
  form.OnKeyDown = [this](int key) { owner.FormKeyDown(key); };
  form.OnKeyUp = [this](int key) { owner.FormKeyUp(key); };
  form.OnDeactivated = [this] { owner.FormDeactivated(); };
  form.OnResized = [this] {
    if (!fullScreen) return;
    imgScreen->setGeometry(form.rect());
    PublishMainPicture();
  };

  platform::TFontSpec font;
  font.Name = platform::Sj("ＭＳ Ｐゴシック");
  font.Size = 12;
  imgScreen->Screen().SetFont(font);

  detail::AddCursorTarget(&form);
  detail::AddScreenModeKeys(form);
  ApplyStyle();
  FitFormToImage();
}

// The popup menu is made when it is first wanted: most windows never show
// theirs, and making six of them delays the first picture.
QMenu& TfrmWindow::Impl::Menu() {
  if (PopupMenu) return *PopupMenu;
  PopupMenu = new QMenu(&form);
  struct Entry {
    TMenuItem item;
    const char* caption;
    void (TfrmWindow::*click)();
  };
  const Entry entries[] = {
      {TMenuItem::Save, "現在の状況をセーブする", &TfrmWindow::popSaveClick},
      {TMenuItem::Load, "セーブ内容をロードする", &TfrmWindow::popLoadClick},
      {TMenuItem::Document, "ドキュメントの表示", &TfrmWindow::popDocumentClick},
      {TMenuItem::Config, "環境設定", &TfrmWindow::popConfigClick},
      {TMenuItem::Help, "ヘルプ", &TfrmWindow::popHelpClick},
      {TMenuItem::Version, "バージョン情報", &TfrmWindow::popVersionClick},
      {TMenuItem::Setup, "セットアップ", &TfrmWindow::popSetupClick},
      {TMenuItem::Exit, "終了", &TfrmWindow::popExitClick},
  };
  for (const Entry& entry : entries) {
    if (entry.item == TMenuItem::Document) poplineSaveMenu = PopupMenu->addSeparator();
    if (entry.item == TMenuItem::Exit) poplineExitMenu = PopupMenu->addSeparator();
    QAction* action = PopupMenu->addAction(platform::ToQString(platform::Sj(entry.caption)));
    const auto click = entry.click;
    QObject::connect(action, &QAction::triggered, [this, click] { Guarded([&] { (owner.*click)(); }); });
    items[MenuIndex(entry.item)] = action;
  }
  AddReadingSection();
  ApplyHeaderMenuItems();
  return *PopupMenu;
}

void TfrmWindow::Impl::ApplyHeaderMenuItems() {
  if (!PopupMenu) return;
  for (const TMenuItem item : {TMenuItem::Save, TMenuItem::Load, TMenuItem::Config, TMenuItem::Setup})
    items[MenuIndex(item)]->setVisible(!hiddenByHeader[MenuIndex(item)]);
  poplineSaveMenu->setVisible(!hiddenByHeader[MenuIndex(TMenuItem::Save)] ||
                              !hiddenByHeader[MenuIndex(TMenuItem::Load)]);
}

void TfrmWindow::Impl::ApplyStyle() {
  const bool wasVisible = form.isVisible();
  const QPoint at = form.pos();
  Qt::WindowFlags flags = owner.IsMainWindow ? Qt::Window : Qt::Tool;
  switch (border) {
    case TBorderStyle::None:
      flags |= Qt::FramelessWindowHint;
      break;
    case TBorderStyle::Single:
      flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
      if (borderIcons) flags |= Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
      break;
    case TBorderStyle::ToolWindow:
      flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
      if (borderIcons) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      break;
  }
  if (stayOnTop) flags |= Qt::WindowStaysOnTopHint;
  form.setWindowFlags(flags);
  form.Closable = owner.IsMainWindow;
  if (owner.IsMainWindow) platform::SetMainWindow(&form);
  form.move(at);
  if (wasVisible) {
    TieToMainWindow();
    form.show();
  }
}

// A window other than MainWindow is transient for it: the window manager
// keeps it above MainWindow and treats the two as one application window.
// On X11 it is also marked a toolbar window, which window managers give
// neither a maximise nor a minimise button (a minimised one could not be
// brought back); a close request is refused by the form.
void TfrmWindow::Impl::TieToMainWindow() {
  QWidget* main = platform::MainWindow();
  if (owner.IsMainWindow || !main || main == &form) return;
  main->winId();
  form.winId();
  QWindow* own = form.windowHandle();
  if (!own) return;
  own->setTransientParent(main->windowHandle());
  // Read by the xcb platform when the window's flags are set.
  constexpr const char* kXcbWindowType = "_q_xcb_wm_window_type";
  constexpr int kXcbToolbar = 0x08;
  if (QGuiApplication::platformName() != QLatin1String("xcb") || own->isVisible() ||
      own->property(kXcbWindowType).toInt() == kXcbToolbar)
    return;
  own->setProperty(kXcbWindowType, kXcbToolbar);
  const Qt::WindowFlags flags = own->flags();
  own->setFlags(flags ^ Qt::WindowDoesNotAcceptFocus);
  own->setFlags(flags);
}

void TfrmWindow::Impl::FitFormToImage() {
  imgScreen->SetScreenMode(false);
  imgScreen->move(0, 0);
  form.setFixedSize(imgScreen->sizeHint());
  PublishMainPicture();
}

void TfrmWindow::Impl::CoverScreen() {
  const QRect screen = PrimaryScreenRect();
  form.setMinimumSize(0, 0);
  form.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  imgScreen->SetScreenMode(true);
  form.setGeometry(screen);
  imgScreen->setGeometry(form.rect());
  PublishMainPicture();
}

// The other windows take MainWindow's picture corner and zoom.
void TfrmWindow::Impl::PublishMainPicture() {
  if (!owner.IsMainWindow) return;
  TMainPicture picture;
  const int w = imgScreen->Screen().Width(), h = imgScreen->Screen().Height();
  if (fullScreen && w > 0 && h > 0) {
    const QRect target = imgScreen->TargetRect();
    picture.OffsetX = target.x();
    picture.OffsetY = target.y();
    picture.Zoom = std::min(static_cast<double>(imgScreen->width()) / w,
                            static_cast<double>(imgScreen->height()) / h);
    picture.FullScreen = true;
  }
  DisplayModes().SetMainPicture(picture);
}

// Screen mode asks the window system for the whole screen; with `restyle`
// the border goes too (and comes back), which makes the window a new one
// to a window manager, so windows tied to it must be tied again.
void TfrmWindow::Impl::CoverOrFit(bool on, bool restyle) {
  if (on) {
    if (!fullScreen) {
      windowedAt = form.pos();
      windowedClientAt = form.geometry().topLeft();
      windowedBorder = border;
      framed = form.isVisible() && form.frameGeometry() != form.geometry();
    }
    fullScreen = true;
    border = TBorderStyle::None;
    if (restyle) ApplyStyle();
    // Sizable first: a window manager keeps a fixed-size window as it is.
    CoverScreen();
    form.setWindowState(form.windowState() | Qt::WindowFullScreen);
    if (owner.IsMainWindow) detail::ScreenModeChanged();
    return;
  }
  fullScreen = false;
  border = owner.IsMainWindow ? TBorderStyle::Single : windowedBorder;
  restyled = restyle;
  // Restyled first, as on the way in: the window comes back to the window
  // manager still covering the screen and then leaves it. The other order
  // left it to the manager's timing which state the new window took.
  if (restyle) ApplyStyle();
  form.setWindowState(form.windowState() & ~Qt::WindowFullScreen);
  FitFormToImage();
  // The frame is not back yet: a framed window is placed by its client area.
  if (framed) form.setGeometry(QRect(windowedClientAt, form.size()));
  else form.move(windowedAt);
  if (owner.IsMainWindow) detail::ScreenModeChanged();
}

// The keys' switch: only a window that had no border before gets its
// border back; the other windows follow at once and stay above.
void TfrmWindow::Impl::SwitchScreenMode(bool on) {
  if (on == fullScreen) return;
  const bool retie = on && restyled;
  CoverOrFit(on, !on && (form.windowFlags() & Qt::FramelessWindowHint));
  if (on) restyled = false;
  host.MainWindowMoved(owner.ClientLeft(), owner.ClientTop());
  detail::RaiseOverMain(retie);
  // The restyled window is a new one to the window system: give it the keys back.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) form.activateWindow();
}

// A submenu of the reader's own actions above the exit separator, each
// caption with its key.
void TfrmWindow::Impl::AddReadingSection() {
  struct Entry {
    TReaderAction action;
    const char* caption;
    const char* key;
  };
  const Entry entries[] = {
      {TReaderAction::Backlog, "バックログ", "PageUp"},
      {TReaderAction::SkipMode, "スキップモード", "Tab"},
      {TReaderAction::AutoMode, "オートモード", "A"},
      {TReaderAction::QuickSave, "クイックセーブ", "F5"},
      {TReaderAction::QuickLoad, "クイックロード", "F9"},
      {TReaderAction::Screenshot, "スクリーンショット", "F12"},
      {TReaderAction::Settings, "リーダー設定", "F2"},
      {TReaderAction::KeyList, "キー一覧", "F1"},
  };
  auto* reading = new QMenu(platform::ToQString(platform::Sj("リーダー機能")), PopupMenu);
  reading->setObjectName("ReadingMenu");
  reading->setWindowTitle(reading->title());  // names its window on the screen
  for (const Entry& entry : entries) {
    QAction* action = reading->addAction(platform::ToQString(platform::Sj(entry.caption)) + '\t' + entry.key);
    const TReaderAction chosen = entry.action;
    action->setCheckable(chosen == TReaderAction::SkipMode || chosen == TReaderAction::AutoMode);
    QObject::connect(action, &QAction::triggered,
                     [this, chosen] { Guarded([&] { owner.popReaderClick(chosen); }); });
    readerItems[static_cast<int>(chosen)] = action;
  }
  PopupMenu->insertSeparator(poplineExitMenu);
  PopupMenu->insertMenu(poplineExitMenu, reading);
}

void TfrmWindow::Impl::OpenPopupMenu(int32_t x, int32_t y) {
  owner.PopupMenuPopup();
  // The mouse position: the image point as the control shows it.
  const QRect target = imgScreen->TargetRect();
  const int w = std::max(1, owner.ImageWidth), h = std::max(1, owner.ImageHeight);
  const QPoint local(target.x() + x * target.width() / w, target.y() + y * target.height() / h);
  Menu().popup(imgScreen->mapToGlobal(local));
}

void TfrmWindow::Impl::ClickArea(int32_t k) {
  const TCmdClickAble area = Areas[k];
  if (area.Call) host.CallTo(area.Book, area.Page);
  else host.JumpTo(area.Book, area.Page);
  owner.DrawArea(k, 3, true);
  if (owner.SelectionActive || area.ClearAll) {
    owner.ClearAreasAndShow();
    host.ShowScreen(owner.WindowIndex, true);
  }
}

bool TfrmWindow::Impl::TakeFreeSlot() {
  if (LastArea >= kMaxAreas - 1) {
    platform::ShowError(platform::Sj("クリッカブル領域の定義数が多すぎます"));
    return false;
  }
  return true;
}

void TfrmWindow::Impl::StoreArea(const TCmdClickAble& area, std::unique_ptr<TBitmap> image) {
  LastArea = LastArea + 1;
  Areas[LastArea] = area;
  AreaImages[LastArea] = (image && !image->Empty()) ? std::move(image) : nullptr;
  owner.DrawArea(LastArea, 1, true);
  AreaHover[LastArea] = false;
}

// Qt places in its own pixels, so when it enlarges them a frame of an odd
// width is rounded.
bool TfrmWindow::Impl::Near(const QPoint& a, const QPoint& b) const {
  const QWindow* own = form.windowHandle();
  const int slack = own && own->devicePixelRatio() > 1 ? 1 : 0;
  return std::abs(a.x() - b.x()) <= slack && std::abs(a.y() - b.y()) <= slack;
}

bool TfrmWindow::Impl::Asked(const QPoint& frame) const {
  return std::any_of(requestedMoves.begin(), requestedMoves.end(),
                     [&](const QPoint& asked) { return Near(asked, frame); });
}

// The client area's place for a frame at `frame`, once the window manager
// has told its frame (false before, or without a frame).
bool TfrmWindow::Impl::ClientPlaceFor(const QPoint& frame, QPoint& client) const {
  const QWindow* own = form.windowHandle();
  if (!own || !own->handle()) return false;
  const QMargins margins = own->frameMargins();
  const QPoint corner(margins.left(), margins.top());
  if (corner.isNull()) return false;
  client = frame + corner;
  return true;
}

// Asks again for the chosen frame place when the window is elsewhere. Once
// the frame is known the client area is asked for: Qt's own placement
// uses the frame it knew when asked (none before the window manager has
// framed the window), and a window manager keeps a client area where it
// was asked for, so the frame would lie off by its own size.
void TfrmWindow::Impl::KeepPlace() {
  if (!placedAt || !form.isVisible() || placeCorrections >= kMaxPlaceCorrections) return;
  QWindow* own = form.windowHandle();
  QPoint target;
  if (!ClientPlaceFor(*placedAt, target)) {
    if (!Near(form.pos(), *placedAt)) {
      ++placeCorrections;
      form.move(*placedAt);
    }
    return;
  }
  const QRect client = own->geometry();
  if (Near(client.topLeft(), target)) return;
  ++placeCorrections;
  own->setGeometry(QRect(target, client.size()));
}

// Whether a move the platform reports comes from the program's own
// placement rather than from the user; a place the window manager got
// wrong is asked for again.
bool TfrmWindow::Impl::OwnMove() {
  // The user moves only a window on the screen; a hidden one is reported
  // while the window manager takes it up again.
  const QWindow* own = form.windowHandle();
  if (own && !own->isExposed()) return true;
  if (!placedAt) return false;
  const QPoint at = form.pos();
  if (Near(at, *placedAt)) return true;
  // A place asked for earlier and reported late, or the client area put
  // where the frame was to go (or the frame where the client area was to
  // go) before the frame was known.
  const QPoint client = form.geometry().topLeft();
  const QPoint corner = client - at;
  if (Asked(at) || Asked(client) || Asked(client - corner - corner)) {
    KeepPlace();
    return true;
  }
  requestedMoves.clear();
  placedAt.reset();
  return false;
}

// FormCreate.
TfrmWindow::TfrmWindow(IWindowHost& host) : impl_(std::make_unique<Impl>(*this, host)) {
  AccessControl = nullptr;
  BlockName = "Tavlo";
  ClearAreas();
  DefaultImageWidth = 640;
  DefaultImageHeight = 480;
  DefaultRelativeToMainX = DefaultRelativeToMainY = 0;
  RelativeToMainX = RelativeToMainY = 0;
  DrawPending = SelectionActive = Positioning = false;
  WindowIndex = 0;
  SetImageSize(0, 0);
}

TfrmWindow::~TfrmWindow() = default;

void TfrmWindow::SetupWindow(TTavloFileCtrl& document) {
  auto read = [&](const char* key, std::string_view def) {
    return document.ReadHeadValue(BlockName, key, def);
  };
  auto readInt = [&](const char* key, int32_t def) { return platform::StrToIntDef(read(key, platform::IntToStr(def)), def); };
  auto flag = [&](const char* key, const char* def) { return platform::StrToInt(read(key, def)) > 0; };

  SetImageSize(readInt("ImageWidth", DefaultImageWidth), readInt("ImageHeight", DefaultImageHeight));
  RelativeToMainX = readInt("RelativeToMainX", DefaultRelativeToMainX);
  RelativeToMainY = readInt("RelativeToMainY", DefaultRelativeToMainY);
  TitleBar = platform::StrToIntDef(read("TitleBar", "1"), 1);

  platform::TFontSpec font = Image().Font();
  std::string face = read("FontName", platform::Sj("ＭＳ Ｐゴシック"));
  // Asked only when the answer matters: the font database takes
  // milliseconds to read, which would delay the first picture.
  if (face != DefaultFont && !platform::FontInstalled(face)) face = DefaultFont;
  font.Name = CutBytes(face, kFaceNameBytes);
  const bool bold = flag("FontTypeBold", "1");
  const bool italic = flag("FontTypeItalic", "0");
  if (bold || italic) {
    font.Bold = bold;
    font.Italic = italic;
  }
  Image().SetFont(font);

  FontTypeShadow = flag("FontTypeShadow", "1");
  FontTypeShadowColor = platform::StringToColor(read("FontTypeShadowColor", "clSilver"));
  SetCaption(read("Title", ""));

  const std::pair<TMenuItem, const char*> menuKeys[] = {
      {TMenuItem::Save, "Save"}, {TMenuItem::Load, "Load"},
      {TMenuItem::Config, "Config"}, {TMenuItem::Setup, "Setup"}};
  for (const auto& [item, key] : menuKeys)
    impl_->hiddenByHeader[MenuIndex(item)] =
        platform::StrToIntDef(document.ReadHeadValue("Menu", key, "Auto"), 1) == 0;
  impl_->ApplyHeaderMenuItems();

  if (IsMainWindow) {
    detail::SetScreenModeSwitch(impl_.get(), {&impl_->form, [this] { return FullScreen(); },
                                              [this](bool on) { impl_->SwitchScreenMode(on); }});
    if (ScreenWidth() == ImageWidth && ScreenHeight() == ImageHeight) {
      SetFullScreen(true);
    } else {
      impl_->border = TBorderStyle::Single;
      impl_->borderIcons = true;
      impl_->ApplyStyle();
      impl_->FitFormToImage();
    }
  } else {
    detail::RemoveOverMain(&impl_->form);
    detail::AddOverMain(&impl_->form);
    impl_->stayOnTop = true;
    impl_->border = TitleBar != 0 ? TBorderStyle::ToolWindow : TBorderStyle::None;
    impl_->borderIcons = false;
    impl_->ApplyStyle();
    impl_->FitFormToImage();
  }
}

void TfrmWindow::SetImageSize(int32_t width, int32_t height) {
  impl_->imgScreen->SetImageSize(width, height);
  if (impl_->fullScreen) impl_->CoverScreen();
  else impl_->FitFormToImage();
  ImageWidth = width;
  ImageHeight = height;
  DrawPending = false;
}

void TfrmWindow::ClearImage() {
  Image().FillRect(0, 0, Image().Width(), Image().Height(), platform::clWhite);
  Image().Invalidate();
}

void TfrmWindow::FollowMain() {
  if (IsMainWindow) return;
  Positioning = true;
  detail::FollowMainZoom(impl_->form, *impl_->imgScreen);
  const QPoint at = detail::PointFromMain(RelativeToMainX, RelativeToMainY, MainLeft, MainTop);
  impl_->requestedMoves.push_back(at);
  if (impl_->requestedMoves.size() > kMaxRememberedMoves) impl_->requestedMoves.pop_front();
  impl_->placedAt = at;
  impl_->placeCorrections = 0;
  impl_->form.move(at);
  impl_->KeepPlace();
  Positioning = false;
}

void TfrmWindow::FormMoved() {
  if (IsMainWindow) {
    impl_->host.MainWindowMoved(ClientLeft(), ClientTop());
    return;
  }
  if (Positioning || impl_->OwnMove()) return;
  const QPoint at(Left(), Top());
  const QPoint offset = detail::OffsetFromMain(at, MainLeft, MainTop);
  RelativeToMainX = offset.x();
  RelativeToMainY = offset.y();
}

// Clickable areas.

void TfrmWindow::AddArea(const TCmdClickAble& area) {
  if (!impl_->TakeFreeSlot()) return;
  std::unique_ptr<TBitmap> image;
  if (!area.Picture.empty() && AccessControl) {
    image = std::make_unique<TBitmap>();
    if (!AccessControl->LoadPicture(area.Picture, *image)) image.reset();
  }
  impl_->StoreArea(area, std::move(image));
}

void TfrmWindow::AddAreaWithImage(const TCmdClickAble& area, const TBitmap& image) {
  if (!impl_->TakeFreeSlot()) return;
  impl_->StoreArea(area, std::make_unique<TBitmap>(image));
}

bool TfrmWindow::GetArea(int32_t k, TCmdClickAble& area) const {
  if (k < 0 || k > impl_->LastArea) return false;
  area = impl_->Areas[k];
  return true;
}

int32_t TfrmWindow::GetLastArea() const { return impl_->LastArea; }

void TfrmWindow::ClearAreas() {
  SelectionActive = false;
  impl_->AreaHover.fill(false);
  for (auto& image : impl_->AreaImages) image.reset();
  impl_->LastArea = -1;
}

void TfrmWindow::ClearAreasAndShow() {
  ClearAreas();
  impl_->host.ShowScreen(WindowIndex, true);
}

void TfrmWindow::DrawAreas() {
  for (int32_t k = 0; k <= impl_->LastArea; ++k) {
    impl_->AreaHover[k] = false;
    DrawArea(k, 1, k == impl_->LastArea);
  }
}

bool TfrmWindow::DrawArea(int32_t k, int32_t state, bool repaint) {
  if (k < 0 || k > impl_->LastArea || state < 1 || state > 3) return false;
  const TCmdClickAble& area = impl_->Areas[k];
  const TBitmap* image = impl_->AreaImages[k].get();
  if (!image || area.ImageCount < state) return false;
  const int32_t h = image->Height / area.ImageCount;
  const int32_t w = std::min(area.Options.PosRight - area.Options.PosLeft, image->Width);
  if (w <= 0 || h <= 0) return false;
  std::vector<const uint32_t*> rows(static_cast<size_t>(h));
  for (int32_t r = 0; r < h; ++r) rows[r] = image->Row((state - 1) * h + r);
  Image().PutPixels(area.Options.PosLeft, area.Options.PosTop, w, h, rows.data());
  if (repaint) Image().Repaint();
  else Image().Invalidate();
  return true;
}

int32_t TfrmWindow::HitTest(int32_t x, int32_t y) const {
  for (int32_t k = impl_->LastArea; k >= 0; --k) {
    const TOptParam& pos = impl_->Areas[k].Options;
    if (pos.PosLeft <= x && x <= pos.PosRight && pos.PosTop <= y && y <= pos.PosBottom) return k;
  }
  return -1;
}

platform::Surface& TfrmWindow::Image() { return impl_->imgScreen->Screen(); }
const platform::Surface& TfrmWindow::Image() const { return impl_->imgScreen->Screen(); }

// The form.

void TfrmWindow::Show() {
  impl_->TieToMainWindow();
  if (!IsMainWindow) detail::KeepOverMain(&impl_->form);
  impl_->form.show();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) impl_->form.raise();
  if (IsMainWindow) detail::RaiseOverMain();
}
void TfrmWindow::Hide() { impl_->form.hide(); }
bool TfrmWindow::Visible() const { return impl_->form.isVisible(); }

void TfrmWindow::SetCaption(const std::string& caption) {
  impl_->caption = caption;
  impl_->form.setWindowTitle(platform::ToQString(caption));
}
std::string TfrmWindow::Caption() const { return impl_->caption; }

int32_t TfrmWindow::Left() const { return impl_->form.x(); }
int32_t TfrmWindow::Top() const { return impl_->form.y(); }
void TfrmWindow::MoveTo(int32_t left, int32_t top) { impl_->form.move(left, top); }
int32_t TfrmWindow::ClientLeft() const { return impl_->form.geometry().x(); }
int32_t TfrmWindow::ClientTop() const { return impl_->form.geometry().y(); }
int32_t TfrmWindow::ClientWidth() const { return impl_->form.width(); }
int32_t TfrmWindow::ClientHeight() const { return impl_->form.height(); }

void TfrmWindow::SetFullScreen(bool on) {
  if (on == impl_->fullScreen && !on) return;
  impl_->CoverOrFit(on, true);
}

bool TfrmWindow::FullScreen() const { return impl_->fullScreen; }
TBorderStyle TfrmWindow::BorderStyle() const { return impl_->border; }
bool TfrmWindow::StaysOnTop() const { return impl_->stayOnTop; }
bool TfrmWindow::HasBorderIcons() const { return impl_->border != TBorderStyle::None && impl_->borderIcons; }

bool TfrmWindow::SaveSnapshot(const std::string& utf8Path) const {
  return platform::SaveSurfacePng(impl_->imgScreen->Screen(), utf8Path);
}

// Input.

void TfrmWindow::imgScreenMouseDown(int button, int32_t x, int32_t y) {
  IWindowHost& host = impl_->host;
  const int32_t state = host.GetWaitState();
  if (button == 1 && IsWaitingForUser(state)) {
    const int32_t k = HitTest(x, y);
    if (k >= 0) {
      impl_->ClickArea(k);
      return;
    }
  }
  if (button == 1) {
    if (state == wsMessage) host.UserPress();
    else if (state == wsKeyWait) host.SetWaitState(wsReady);
  } else if (button == 2 && (state == wsKeyWait || state == wsMessage)) {
    impl_->OpenPopupMenu(x, y);
  }
  host.UpdateCursor();
}

void TfrmWindow::imgScreenMouseMove(int32_t x, int32_t y) {
  IWindowHost& host = impl_->host;
  int32_t under = -1;
  bool showCursor = false;
  if (IsWaitingForUser(host.GetWaitState()) && impl_->LastArea >= 0) {
    under = HitTest(x, y);
    if (under >= 0) showCursor = impl_->Areas[under].ShowCursor;
    bool redrawn = false;
    for (int32_t k = 0; k <= impl_->LastArea; ++k) {
      bool& hover = impl_->AreaHover[k];
      if (k == under) {
        if (!hover) {
          DrawArea(k, 2, false);
          hover = true;
          redrawn = true;
        }
      } else if (hover || redrawn) {
        DrawArea(k, 1, false);
        hover = false;
        redrawn = true;
      }
    }
    if (redrawn) Image().Repaint();
  }
  if (under >= 0 && showCursor) host.SetCursorSlot(crClickAble);
  else host.UpdateCursor();
}

void TfrmWindow::HoverAtPointer() {
  const QWidget& control = *impl_->imgScreen;
  if (!impl_->form.isVisible() || impl_->LastArea < 0) return;
  const QPoint pointer = QCursor::pos();
  // Not when another window lies over this one there.
  if (QApplication::widgetAt(pointer) != &control) return;
  const QPoint local = control.mapFromGlobal(pointer);
  const QPoint at = impl_->imgScreen->ToImage(QPointF(local));
  imgScreenMouseMove(at.x(), at.y());
}

void TfrmWindow::imgScreenMouseUp(int, int32_t, int32_t) {
  IWindowHost& host = impl_->host;
  if (host.GetWaitState() == wsMessage) host.UserRelease();
  host.UpdateCursor();
}

void TfrmWindow::FormKeyDown(int key) {
  IWindowHost& host = impl_->host;
  if (host.ReaderKey(key)) return;
  if (!IsContinueKey(key) || host.GetKeyHeld()) return;
  const int32_t state = host.GetWaitState();
  if (state == wsMessage) host.UserPress();
  else if (state == wsKeyWait) host.SetWaitState(wsReady);
  host.SetKeyHeld(true);
}

void TfrmWindow::FormKeyUp(int key) {
  if (!IsContinueKey(key)) return;
  IWindowHost& host = impl_->host;
  host.UserRelease();
  host.UpdateCursor();
  host.SetKeyHeld(false);
}

// A box or dialog opened by the key takes its release; without this the
// next key would count as the same one still held.
void TfrmWindow::FormDeactivated() {
  IWindowHost& host = impl_->host;
  if (!host.GetKeyHeld()) return;
  host.UserRelease();
  host.UpdateCursor();
  host.SetKeyHeld(false);
}

void TfrmWindow::FormClose() {
  if (IsMainWindow) impl_->host.MainWindowClosed();
}

// The popup menu.

void TfrmWindow::PopupMenuPopup() {
  const TMenuState state = impl_->host.MenuStateForPopup();
  impl_->Menu();
  auto& items = impl_->items;
  auto apply = [&](TMenuItem item, bool visible, bool enabled) {
    items[MenuIndex(item)]->setVisible(visible && !impl_->hiddenByHeader[MenuIndex(item)]);
    items[MenuIndex(item)]->setEnabled(enabled);
  };
  apply(TMenuItem::Save, true, state.SaveEnabled);
  apply(TMenuItem::Load, true, state.LoadEnabled);
  apply(TMenuItem::Setup, true, state.SetupEnabled);
  apply(TMenuItem::Document, state.DocumentVisible, true);
  apply(TMenuItem::Help, state.HelpVisible, true);
  auto visible = [&](TMenuItem item) { return items[MenuIndex(item)]->isVisible(); };
  impl_->poplineSaveMenu->setVisible(visible(TMenuItem::Save) || visible(TMenuItem::Load));
  impl_->poplineExitMenu->setVisible(visible(TMenuItem::Exit));
  impl_->readerItems[static_cast<int>(TReaderAction::SkipMode)]->setChecked(state.SkipMode);
  impl_->readerItems[static_cast<int>(TReaderAction::AutoMode)]->setChecked(state.AutoMode);
}

TMenuItemView TfrmWindow::MenuItemView(TMenuItem item) const {
  impl_->Menu();
  const QAction* action = impl_->items[MenuIndex(item)];
  return {action->isVisible(), action->isEnabled()};
}

TMenuItemView TfrmWindow::ReaderItemView(TReaderAction action) const {
  impl_->Menu();
  const QAction* item = impl_->readerItems[static_cast<int>(action)];
  return {item->isVisible(), item->isEnabled(), item->isChecked()};
}

bool TfrmWindow::SaveSeparatorVisible() const {
  impl_->Menu();
  return impl_->poplineSaveMenu->isVisible();
}
bool TfrmWindow::ExitSeparatorVisible() const {
  impl_->Menu();
  return impl_->poplineExitMenu->isVisible();
}
bool TfrmWindow::PopupMenuVisible() const { return impl_->PopupMenu && impl_->PopupMenu->isVisible(); }
void TfrmWindow::ClosePopupMenu() {
  if (impl_->PopupMenu) impl_->PopupMenu->hide();
}

void TfrmWindow::popSaveClick() { impl_->host.MenuAction(TMenuItem::Save); }
void TfrmWindow::popLoadClick() { impl_->host.MenuAction(TMenuItem::Load); }
void TfrmWindow::popDocumentClick() { impl_->host.MenuAction(TMenuItem::Document); }
void TfrmWindow::popConfigClick() { impl_->host.MenuAction(TMenuItem::Config); }
void TfrmWindow::popHelpClick() { impl_->host.MenuAction(TMenuItem::Help); }
void TfrmWindow::popVersionClick() { impl_->host.MenuAction(TMenuItem::Version); }
void TfrmWindow::popSetupClick() {
  if (impl_->host.GetWaitState() == wsKeyWait) impl_->host.MenuAction(TMenuItem::Setup);
}
void TfrmWindow::popExitClick() { impl_->host.MenuAction(TMenuItem::Exit); }
void TfrmWindow::popReaderClick(TReaderAction action) { impl_->host.ReaderAction(action); }

}  // namespace tavlo::player
