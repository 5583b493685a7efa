/*
 * Shows a modal about box, built anew at each call from the Version, TvsFile and FileCopyright
 * texts. Everything sits at fixed positions, without layouts. Execute returns false at once when
 * the dialog is to be skipped, and otherwise whatever RunModal answers.
 */
#include "player/windows/Version.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "platform/Cp932.h"
#include "platform/qt/ModalDialog.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtText.h"

namespace tavlo::player {
namespace {

constexpr const char* kAuthorLine = "Tavlo Player for Linux";

std::function<void()>& Driver() {
  static std::function<void()> driver;
  return driver;
}

// The parent owns the label, so callers must not delete it. Without a layout nothing else sizes
// it, hence adjustSize once the text is set.
QLabel* MakeLabel(QWidget& parent, const char* name, const QString& text, int x, int y) {
  auto* label = new QLabel(text, &parent);
  label->setObjectName(name);
  label->move(x, y);
  label->adjustSize();
  return label;
}

QPixmap ProgramPicture() {
  QIcon icon = QApplication::windowIcon();
  // An application without an icon of its own shows the style's desktop icon instead.
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_DesktopIcon);
  return icon.pixmap(64, 64);
}

}  // namespace

void TfrmVersion::SetTestDriver(std::function<void()> driver) { Driver() = std::move(driver); }

bool TfrmVersion::Execute() {
  const std::string caption = platform::Sj("バージョン情報");
  // Asked before any widget is built, so a skipped dialog creates nothing.
  if (platform::ModalSkipped(caption, Driver())) return false;
  // Lives on the stack; the children made with new below are deleted with it on return.
  QDialog form{platform::DialogParent()};  // transient for the window in use
  form.setObjectName("frmVersion");
  // Closing a dialog never ends the application.
  form.setAttribute(Qt::WA_QuitOnClose, false);
  form.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  form.setWindowTitle(platform::ToQString(caption));
  form.setFixedSize(281, 188);

  auto* panel = new QFrame(&form);
  panel->setObjectName("Panel1");
  panel->setGeometry(8, 8, 265, 137);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  // Needed for the white set below to show: a plain frame does not fill its own background.
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, Qt::white);
  panel->setPalette(palette);

  auto* icon = new QLabel(panel);
  icon->setObjectName("ProgramIcon");
  icon->setPixmap(ProgramPicture());
  icon->move(16, 16);
  icon->adjustSize();
  MakeLabel(*panel, "ProductName", platform::ToQString(platform::Sj("Tavloプレーヤー２")), 104, 24);
  MakeLabel(*panel, "Version", platform::ToQString(Version), 176, 44);
  MakeLabel(*panel, "AuthorLine", QString::fromLatin1(kAuthorLine), 104, 64);
  MakeLabel(*panel, "TvsFile", platform::ToQString(TvsFile), 24, 96);
  MakeLabel(*panel, "FileCopyright", platform::ToQString(FileCopyright), 32, 112);

  auto* ok = new QPushButton(QStringLiteral("OK"), &form);
  ok->setObjectName("OKButton");
  // Centred in the form's width: (281 - 75) / 2 = 103.
  ok->setGeometry(103, 156, 75, 25);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);

  // Relies on the fixed size set above; without a screen the position is left alone.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    form.move(screen->availableGeometry().center() - form.rect().center());
  return platform::RunModal(form, caption, Driver());
}

}  // namespace tavlo::player
