/*
 * Builds and drives the manager's main window. The constructor makes the actions, menus, tool bar
 * and list widget; FormCreate then loads titles and settings and may install a package, and
 * FormDestroy writes the state back. Rows of the list widget stand for positions in list_ and are
 * painted from it through a delegate, so Refresh must rebuild them whenever the list changes. The
 * action handlers run inside Guarded; those that install or uninstall end in a rescan of the
 * folders.
 */
#include "manager/Mgr_main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QImage>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPolygon>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>

#include "manager/Addpath.h"
#include "platform/Bitmap.h"
#include "platform/qt/Dialogs.h"
#include "platform/FileSystem.h"
#include "manager/Inst_cfg.h"
#include "manager/Install.h"
#include "platform/MessageBox.h"
#include "manager/Mgr_cfg.h"
#include "manager/Mgr_inst.h"
#include "manager/Mgr_util.h"
#include "manager/Pkg_list.h"
#include "platform/qt/QtPlatform.h"
#include "manager/Registration.h"
#include "manager/Shortcut.h"

namespace tavlo::manager {
namespace {

// A row is the picture height plus 2 pixels above and below: 2 + 60 + 2 = 64. The offsets in
// TavloListDrawItem depend on these sizes.
constexpr int kItemHeight = 64;
constexpr int kCatalogWidth = 80;
constexpr int kCatalogHeight = 60;

// Passes Qt's item painting on to the form. The list items carry no title of their own, so the row
// number is what identifies the entry and must match its position in the package list.
class TTavloListDelegate : public QStyledItemDelegate {
 public:
  explicit TTavloListDelegate(TfrmMain& form) : QStyledItemDelegate(&form), form_(form) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    // TavloListDrawItem changes the font and draws with the pen set here, so the painter's state
    // is put back before the next row.
    painter->save();
    painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    form_.TavloListDrawItem(*painter, index.row(), option.rect, selected);
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), kItemHeight};
  }

 private:
  TfrmMain& form_;
};

// The three tool bar pictures: run, install, uninstall.
QIcon ButtonPicture(int which) {
  QPixmap picture(24, 24);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
  if (which == 0) {
    painter.setBrush(QColor(0x30, 0xA0, 0x40));
    painter.drawPolygon(QPolygon({QPoint(6, 3), QPoint(20, 12), QPoint(6, 21)}));
  } else if (which == 1) {
    painter.setBrush(QColor(0xD0, 0xB0, 0x60));
    painter.drawRect(3, 13, 18, 8);
    painter.setBrush(QColor(0x30, 0x70, 0xC0));
    painter.drawPolygon(QPolygon({QPoint(9, 2), QPoint(15, 2), QPoint(15, 8), QPoint(19, 8), QPoint(12, 15),
                                  QPoint(5, 8), QPoint(9, 8)}));
  } else {
    painter.setPen(QPen(QColor(0xC0, 0x30, 0x30), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(5, 5, 19, 19);
    painter.drawLine(19, 5, 5, 19);
  }
  return QIcon(picture);
}

// The picture cut (or extended) to 80 x 60 from its top-left corner.
std::optional<QPixmap> LoadCatalogPicture(const std::string& file) {
  platform::TBitmap bitmap;
  if (file.empty() || !platform::FileExists(file) || !platform::LoadBitmapFromFile(file, bitmap)) return {};
  QImage image(kCatalogWidth, kCatalogHeight, QImage::Format_RGB32);
  // Where the bitmap is smaller this white remains: from a 100 x 40 bitmap the loops copy 80
  // columns of 40 rows, and rows 40 to 59 stay white.
  image.fill(Qt::white);
  for (int y = 0; y < std::min(bitmap.Height, kCatalogHeight); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const uint32_t* source = bitmap.Row(y);
    // Format_RGB32 expects 0xFF in the top byte, so it is forced whatever the bitmap holds there.
    for (int x = 0; x < std::min(bitmap.Width, kCatalogWidth); ++x) line[x] = 0xFF000000u | source[x];
  }
  return QPixmap::fromImage(image);
}

}  // namespace

// The order matters: menus and tool bar take the actions made by CreateActions, and UpdateActions
// reads TavloList, so it comes last. list_ stays null until FormCreate.
TfrmMain::TfrmMain() {
  setObjectName("frmMain");
  setWindowTitle("Tavlo Manager");
  platform::SetMainWindow(this);
  setFont(PGothic(12));
  resize(600, 400);
  CreateActions();
  CreateMenus();

  ToolBar = addToolBar("ToolBar");
  ToolBar->setMovable(false);
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ToolBar->setFont(PGothic(13));
  ToolBar->addAction(actExec);
  auto* gap = new QWidget(ToolBar);
  gap->setFixedWidth(21);
  ToolBar->addWidget(gap);
  ToolBar->addAction(actInstall);
  ToolBar->addAction(actUninstall);
  for (QAction* action : {actExec, actInstall, actUninstall}) {
    if (QWidget* button = ToolBar->widgetForAction(action)) button->setMinimumWidth(116);
  }

  TavloList = new QListWidget(this);
  TavloList->setItemDelegate(new TTavloListDelegate(*this));
  TavloList->setUniformItemSizes(true);
  setCentralWidget(TavloList);
  connect(TavloList, &QListWidget::itemDoubleClicked, this, [this] { Guarded([this] { actExecExecute(); }); });
  // SelectedIndex depends on the current row and on its selected state, and either can change
  // without the other, so both signals update the actions.
  connect(TavloList, &QListWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
  connect(TavloList, &QListWidget::currentRowChanged, this, [this] { UpdateActions(); });
  statusBar();
  UpdateActions();
}

// The main window pointer is cleared only while it still points here, so another window registered
// since then keeps its place.
TfrmMain::~TfrmMain() {
  FormDestroy();
  if (platform::MainWindow() == this) platform::SetMainWindow(nullptr);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  // Closing a box or dialog never ends the manager; closing this does.
  if (event->isAccepted()) QCoreApplication::exit(0);
}

void TfrmMain::CreateActions() {
  // picture is the number for ButtonPicture; -1 gives no icon, as for the actions that appear in
  // menus alone.
  const auto make = [this](const char* name, const std::string& caption, const std::string& hint, int picture,
                           void (TfrmMain::*handler)()) {
    auto* action = new QAction(platform::ToQString(caption), this);
    action->setObjectName(name);
    action->setStatusTip(platform::ToQString(hint));
    action->setToolTip(platform::ToQString(hint));
    if (picture >= 0) action->setIcon(ButtonPicture(picture));
    // handler is captured by value because make has returned by the time the action is triggered.
    // Guarded keeps exceptions out of Qt's event loop.
    connect(action, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    return action;
  };
  actExec = make("actExec", platform::Sj("ゲームを実行する(&G)"), platform::Sj("選択したTavloパッケージを起動します"), 0,
                 &TfrmMain::actExecExecute);
  actInstall = make("actInstall", platform::Sj("Tavloファイルのインストール(&I)"), platform::Sj("Tavloパッケージのインストールを行います"),
                    1, &TfrmMain::actInstallExecute);
  actUninstall = make("actUninstall", platform::Sj("Tavloファイルのアンインストール(&D)"),
                      platform::Sj("選択したTavloパッケージをアンインストールします"), 2, &TfrmMain::actUninstallExecute);
  actSearch = make("actSearch", platform::Sj("Tavloファイルの検索(&S)"),
                   platform::Sj("Tavloマネージャに登録可能なTavloパッケージを再検索します"), -1, &TfrmMain::actSearchExecute);
  actConfig = make("actConfig", platform::Sj("環境設定(&C)"), platform::Sj("Tavloマネージャの環境設定を変更します"), -1,
                   &TfrmMain::actConfigExecute);
  actTavloRegist = make("actTavloRegist", platform::Sj("スタートメニューに再登録(&R)"),
                        platform::Sj("選択したTavloパッケージをスタートメニューに再登録します"), -1,
                        &TfrmMain::actTavloRegistExecute);
  // Tool bar buttons carry the short captions.
  actExec->setIconText(platform::ToQString(platform::Sj("ゲームの実行")));
  actInstall->setIconText(platform::ToQString(platform::Sj("インストール")));
  actUninstall->setIconText(platform::ToQString(platform::Sj("アンインストール")));
}

void TfrmMain::CreateMenus() {
  QMenu* game = menuBar()->addMenu(platform::ToQString(platform::Sj("ゲームの実行(&G)")));
  game->addAction(actExec);
  game->addSeparator();
  game->addAction(actConfig);
  game->addSeparator();
  QAction* quit = game->addAction(platform::ToQString(platform::Sj("終了(&X)")));
  connect(quit, &QAction::triggered, this, &QWidget::close);
  QMenu* manage = menuBar()->addMenu(platform::ToQString(platform::Sj("追加と削除(&A)")));
  manage->addAction(actInstall);
  manage->addAction(actUninstall);
  manage->addSeparator();
  manage->addAction(actTavloRegist);
  manage->addSeparator();
  manage->addAction(actSearch);
}

// Creating the list loads its cached file, so Refresh(false) can show the titles without scanning
// folders. Category and StartingClose are the working copies of the settings from here on;
// FormDestroy copies them back.
bool TfrmMain::FormCreate(const std::string& packagePath) {
  created_ = true;
  list_ = std::make_unique<TTavloPackageList>();
  const std::string program = platform::FromNativePath(platform::ProgramPath());
  settings_.Load(program);
  Category = settings_.Category;
  StartingClose = settings_.StartingClose;
  // The stored position is the frame's, so the title bar comes back where it was.
  resize(settings_.Width, settings_.Height);
  move(settings_.Left, settings_.Top);
  platform::BringOntoScreen(*this);
  if (settings_.ExePath != program) {
    const auto answer = platform::MessageBox(
        platform::BoxKind::Warning, platform::BoxButtons::YesNo,
        platform::Sj("Tavloマネージャーが前回と異なるパスから起動しました\n現在のパスを登録してもよろしいですか？"));
    if (answer == platform::BoxAnswer::Yes) {
      // A failed write is shown and start-up goes on, with the path in memory updated all the
      // same. After a No, settings_ keeps the loaded path.
      Guarded([&] { TManagerSettings::WriteExePath(program); });
      settings_.ExePath = program;
    }
  }
  Refresh(false);
  // Comes before the command-line package, so that its installation already uses the Category
  // chosen in this dialog.
  if (settings_.Version < kManagerVersion) OpenConfig(true);
  if (packagePath.empty()) return true;
  bool installed = false;
  Guarded([&] { installed = InstallPackagePath(packagePath); });
  return installed;
}

// created_ keeps a window whose FormCreate never ran from saving default values over the stored
// settings; destroyed_ turns a second call, such as the destructor's, into nothing.
void TfrmMain::FormDestroy() {
  if (!created_ || destroyed_) return;
  destroyed_ = true;
  // Destroying the list saves it. list_ is null afterwards, which is why the handlers and the
  // drawing code test it.
  list_.reset();
  // pos() includes the window frame and geometry() does not, matching move and resize in
  // FormCreate. Mixing them would shift or grow the window from one start to the next.
  settings_.Left = pos().x();
  settings_.Top = pos().y();
  settings_.Width = geometry().width();
  settings_.Height = geometry().height();
  settings_.Category = Category;
  settings_.StartingClose = StartingClose;
  Guarded([this] { settings_.Save(); });
}

// A row can be current without being selected, so both are checked. Handlers pass the -1 straight
// to Item, which answers nullptr for it.
int TfrmMain::SelectedIndex() const {
  const int row = TavloList->currentRow();
  if (row < 0 || !TavloList->item(row) || !TavloList->item(row)->isSelected()) return -1;
  return row;
}

// Clearing CatalogImageList makes the stored picture positions meaningless, so each ImageIndex
// goes back to -1 and pictures load again on the next painting. Clearing the widget drops the
// selection, hence the update of the actions at the end.
void TfrmMain::Refresh(bool scan) {
  if (!list_) return;
  if (scan) list_->Search(ManagerFolder());
  CatalogImageList.clear();
  TavloList->clear();
  for (int i = 0; i < list_->Count(); ++i) {
    list_->Item(i)->ImageIndex = -1;
    auto* item = new QListWidgetItem(QStringLiteral(" "), TavloList);
    item->setSizeHint(QSize(0, kItemHeight));
  }
  UpdateActions();
}

// Loads a title's picture when its row is first painted, so rows not yet scrolled into view cost
// no file access. Pictures are stored in painting order: if row 5 is painted first, its ImageIndex
// becomes 0.
void TfrmMain::TavloListDrawItem(QPainter& painter, int index, const QRect& rect, bool) {
  if (!list_) return;
  TavloPackageEntry* entry = list_->Item(index);
  if (!entry) return;
  if (entry->ImageIndex == -1) {
    // Set before the attempt, so a missing or unreadable picture stays at -2 and is not tried
    // again at each repaint.
    entry->ImageIndex = -2;
    if (auto picture = LoadCatalogPicture(entry->ImageFile)) {
      CatalogImageList.push_back(*picture);
      entry->ImageIndex = static_cast<int32_t>(CatalogImageList.size() - 1);
    }
  }
  if (entry->ImageIndex >= 0 && static_cast<size_t>(entry->ImageIndex) < CatalogImageList.size())
    painter.drawPixmap(rect.left() + 2, rect.top() + 2, CatalogImageList[entry->ImageIndex]);
  QFont font = PGothic(12);
  font.setPointSize(12);
  font.setBold(true);
  painter.setFont(font);
  // 90 pixels leave room for a margin of 2, the picture's 80 and a gap of 8; max keeps the width
  // from turning negative in a very narrow list.
  const QRect textRect(rect.left() + 90, rect.top(), std::max(0, rect.width() - 90), rect.height());
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, platform::ToQString(entry->Title));
  font.setBold(false);
  font.setPointSize(10);
  painter.setFont(font);
}

void TfrmMain::UpdateActions() {
  const bool selected = SelectedIndex() >= 0;
  actExec->setEnabled(selected);
  actUninstall->setEnabled(selected);
  // The Start-menu shortcut is filed under Category, so an empty one leaves nowhere to register
  // the title.
  actTavloRegist->setEnabled(selected && !Category.empty());
  actInstall->setEnabled(true);
  actSearch->setEnabled(true);
  actConfig->setEnabled(true);
}

void TfrmMain::actExecExecute() {
  if (!list_) return;
  const TavloPackageEntry* entry = list_->Item(SelectedIndex());
  if (!entry) return;
  const std::string folder = platform::ExtractFolder(entry->PackageFile);
  // Without an opener to ask, unattended runs only log what would be opened.
  const bool logOnly = platform::Unattended() && !std::getenv("TAVLO_OPENER");
  if (logOnly ? !platform::OpenWithDesktop(entry->PackageFile, folder)
              : !OpenWithDefaultProgram(entry->PackageFile, folder)) {
    platform::ShowError(platform::Sj("ゲームを実行できません\n") + entry->PackageFile);
    return;
  }
  // Reached only after a successful start; a failed one leaves the manager open.
  if (StartingClose) close();
}

void TfrmMain::actInstallExecute() {
  if (platform::Unattended()) return;
  const QString file = QFileDialog::getOpenFileName(
      this, QString(), QString(),
      platform::ToQString(platform::Sj("インストールパッケージ (*.tvi *.TVI);;アップデートパッケージ (*.tvu *.TVU);;すべてのファイル (*)")));
  if (file.isEmpty()) return;
  InstallPackagePath(platform::FromNativePath(file.toStdString()));
}

// The dialog sits in an inner block so that it is gone before the rescan. The rescan also follows
// a cancelled or failed installation, so the list shows what is on disk.
bool TfrmMain::InstallPackagePath(const std::string& path) {
  bool installed = false;
  {
    TfrmInstall dialog(this);
    dialog.SetPackageList(list_.get());
    dialog.Category = Category;
    Guarded([&] { installed = dialog.InstallPackage(path); });
  }
  Refresh(true);
  return installed;
}

void TfrmMain::actUninstallExecute() {
  if (!list_) return;
  const TavloPackageEntry* entry = list_->Item(SelectedIndex());
  if (!entry) return;
  const auto answer =
      platform::MessageBox(platform::BoxKind::Warning, platform::BoxButtons::YesNo,
                           platform::Sj("「") + entry->Title + platform::Sj("」をアンインストールします\nよろしいですか？"));
  if (answer != platform::BoxAnswer::Yes) return;
  UninstallTitle(entry->InstallFile, Category);
  // entry points into the table that this call refills, so it must not be used afterwards.
  Refresh(true);
}

void TfrmMain::actSearchExecute() { Refresh(true); }

void TfrmMain::actConfigExecute() { OpenConfig(false); }

// The dialog works on copies, taken back only when Show answers true. The actions are updated
// because Category decides whether a title can be registered.
void TfrmMain::OpenConfig(bool firstRun) {
  TfrmConfig dialog(this);
  dialog.Category = Category;
  dialog.StartingClose = StartingClose;
  if (dialog.Show(firstRun)) {
    Category = dialog.Category;
    StartingClose = dialog.StartingClose;
  }
  UpdateActions();
}

void TfrmMain::actTavloRegistExecute() {
  if (!list_) return;
  const TavloPackageEntry* entry = list_->Item(SelectedIndex());
  if (!entry) return;
  // The list entry holds only paths, id and title, so the full settings are read again from
  // install.txt. If they cannot be read or are not valid, the action ends without a message.
  TInstallConfig settings;
  if (!settings.LoadFromFile(entry->InstallFile) || !settings.Validate()) return;
  CreateTitleShortcut(settings, platform::ExtractFolder(entry->InstallFile), Category);
}

}  // namespace tavlo::manager
