/*
 * Shows the installation window for one package and reports progress on its step labels.
 * InstallPackage needs a title list from SetPackageList; it reads the package through a new
 * TPackageInstaller, fills in the captions and waits for the user, or starts at once in unattended
 * mode. The install button runs the installer on the same thread, and its step reports come back
 * through ShowStep, which keeps the window painted. Two flags, installing_ and cancelRequested_,
 * settle what clicks do while that is going on.
 */
#include "manager/Mgr_inst.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "manager/Addpath.h"
#include "platform/MessageBox.h"
#include "manager/Mgr_util.h"
#include "platform/qt/QtPlatform.h"

namespace tavlo::manager {
namespace {

QPixmap Background() {
  QPixmap picture(500, 300);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, 0, 300);
  gradient.setColorAt(0, QColor(0x30, 0x50, 0x90));
  // A quarter of 300 pixels is 75, so the dark band lies behind the heading and the step labels,
  // which start at 88, stand on the light part.
  gradient.setColorAt(0.25, QColor(0xE8, 0xEE, 0xF8));
  gradient.setColorAt(1, QColor(0xFF, 0xFF, 0xFF));
  painter.fillRect(picture.rect(), gradient);
  painter.setPen(QColor(0xFF, 0xFF, 0xFF));
  QFont font = PGothic(24);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRect(16, 12, 468, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tavlo Manager"));
  return picture;
}

QLabel* MakeLabel(QWidget* parent, int left, int top, const std::string& text) {
  auto* label = new QLabel(platform::ToQString(text), parent);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->move(left, top);
  label->adjustSize();
  return label;
}

}  // namespace

TfrmInstall::TfrmInstall(QWidget* owner) : QDialog(owner) {
  setObjectName("frmInstall");
  setWindowTitle("frmInstall");
  setFixedSize(500, 300);
  setFont(PGothic(12));
  // Created before the other controls, since later siblings are stacked above earlier ones and
  // would otherwise be hidden by the picture.
  BackImage = new QLabel(this);
  BackImage->setGeometry(0, 0, 500, 300);
  BackImage->setPixmap(Background());
  lblInstallCheck = MakeLabel(this, 16, 88, platform::Sj("インストールの確認"));
  lblUpdateCheck = MakeLabel(this, 16, 112, platform::Sj("アップデートチェック"));
  lblPackageAdd = MakeLabel(this, 16, 136, platform::Sj("実行パッケージの作成"));
  lblFileCopy = MakeLabel(this, 16, 160, platform::Sj("ファイルのコピー"));
  lblCreateShortcut = MakeLabel(this, 16, 184, platform::Sj("ショートカットの作成"));
  lblMakeUninstall = MakeLabel(this, 16, 208, platform::Sj("Tavloマネージャに登録"));
  lblTitle = MakeLabel(this, 176, 72, "");
  lblTitle->setFont(PGothic(16));
  lblInstallType = MakeLabel(this, 184, 96, "");
  lblInstallType->setFont(PGothic(13));
  btnInstall = new QPushButton(platform::ToQString(platform::Sj("インストール開始(&I)")), this);
  btnInstall->setGeometry(248, 264, 121, 25);
  btnInstall->setDefault(true);
  btnCancel = new QPushButton(platform::ToQString(platform::Sj("キャンセル")), this);
  btnCancel->setGeometry(384, 264, 75, 25);
  connect(btnInstall, &QPushButton::clicked, this, [this] { Guarded([this] { btnInstallClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

TfrmInstall::~TfrmInstall() = default;

void TfrmInstall::SetPackageList(TTavloPackageList* list) { list_ = list; }

QLabel* TfrmInstall::StepLabel(InstallStep step) const {
  switch (step) {
    case InstallStep::InstallCheck: return lblInstallCheck;
    case InstallStep::UpdateCheck: return lblUpdateCheck;
    case InstallStep::PackageAdd: return lblPackageAdd;
    case InstallStep::FileCopy: return lblFileCopy;
    case InstallStep::CreateShortcut: return lblCreateShortcut;
    case InstallStep::MakeUninstall: return lblMakeUninstall;
  }
  return lblInstallCheck;
}

void TfrmInstall::ShowStep(InstallStep step, StepStyle style) {
  QLabel* label = StepLabel(step);
  // Starts from the label's own font, so that size and family stay and only weight and strike-out
  // change. The label is then resized because bold text is wider.
  QFont font = label->font();
  font.setBold(style == StepStyle::Bold);
  font.setStrikeOut(style == StepStyle::StruckOut);
  label->setFont(font);
  label->adjustSize();
  // The installation blocks the event loop, so pending events are handled here to repaint the
  // label. Button clicks can arrive here too, in the middle of an installation.
  QApplication::processEvents();
}

bool TfrmInstall::InstallPackage(const std::string& path) {
  if (!list_) return false;
  for (const auto step : {InstallStep::InstallCheck, InstallStep::UpdateCheck, InstallStep::PackageAdd,
                          InstallStep::FileCopy, InstallStep::CreateShortcut})
    ShowStep(step, StepStyle::Regular);
  // A new installer for each package, so settings and path of an earlier one cannot carry over.
  installer_ = std::make_unique<TPackageInstaller>(list_, ManagerFolder());
  installer_->Category = Category;
  if (!installer_->ReadSettings(path)) return false;
  ShowStep(InstallStep::InstallCheck, StepStyle::Bold);
  lblTitle->setText(platform::ToQString(installer_->TitleCaption()));
  lblTitle->adjustSize();
  lblInstallType->setText(platform::ToQString(installer_->KindCaption()));
  lblInstallType->adjustSize();
  // An earlier installation left the button disabled.
  btnInstall->setEnabled(true);
  succeeded_ = false;
  if (platform::Unattended()) {
    btnInstallClick();
    // The dialog was never executed in this mode, so the answer comes from the flag and not from a
    // dialog result.
    return succeeded_;
  }
  platform::CentreOnScreen(*this);
  return exec() == QDialog::Accepted;
}

void TfrmInstall::btnInstallClick() {
  // A click handled during a step report would otherwise start a second installation inside the
  // first.
  if (!installer_ || installing_) return;
  btnInstall->setEnabled(false);
  installing_ = true;
  cancelRequested_ = false;
  installer_->Category = Category;
  succeeded_ = installer_->Install([this](InstallStep step, StepStyle style) { ShowStep(step, style); });
  installing_ = false;
  // A finished installation counts as accepted even if Cancel was pressed meanwhile. After a
  // failure without Cancel the dialog stays open with the install button disabled, and the user
  // leaves it with Cancel.
  if (succeeded_) {
    accept();
  } else if (cancelRequested_) {
    reject();
  }
}

void TfrmInstall::btnCancelClick() {
  if (installing_) {
    // The running installation is not interrupted; the request is only noted, and btnInstallClick
    // closes the dialog afterwards if the installation failed.
    cancelRequested_ = true;
    return;
  }
  reject();
}

}  // namespace tavlo::manager
