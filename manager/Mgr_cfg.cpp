/*
 * Runs the settings dialog and applies what the user chose. Show presets the controls from
 * Category and StartingClose, brings dependent boxes into line, waits for OK and then calls Apply.
 * Apply collects the controls into a TConfigChoices, passes it to ApplyConfig and, only when that
 * succeeds, stores the category and the closing option back into the two public fields. The caller
 * therefore sets those fields before Show and reads them after it answers true.
 */
#include "manager/Mgr_cfg.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/MessageBox.h"
#include "manager/Mgr_util.h"
#include "platform/qt/QtPlatform.h"

namespace tavlo::manager {
namespace {

QCheckBox* MakeCheck(QWidget* parent, int left, int top, const std::string& caption, bool checked) {
  auto* box = new QCheckBox(platform::ToQString(caption), parent);
  box->move(left, top);
  box->adjustSize();
  box->setChecked(checked);
  return box;
}

void MakeSectionLabel(QWidget* parent, int left, int top, const std::string& caption) {
  auto* label = new QLabel(platform::ToQString(caption), parent);
  QFont font = PGothic(13);
  font.setBold(true);
  label->setFont(font);
  label->move(left, top);
  label->adjustSize();
}

}  // namespace

TfrmConfig::TfrmConfig(QWidget* owner) : QDialog(owner) {
  setObjectName("frmConfig");
  setWindowTitle(platform::ToQString(platform::Sj("環境設定")));
  setFixedSize(425, 337);
  setFont(PGothic(12));
  MakeSectionLabel(this, 16, 16, platform::Sj("関連付けの設定"));
  chkExtLinkChange = MakeCheck(this, 32, 40, platform::Sj("関連付け情報を変更する （管理者権限が必要です）"), false);
  chkExtLink_tvifile = MakeCheck(this, 48, 64, platform::Sj(".tvi ファイルをTavloマネージャーに関連付けする"), true);
  chkExtLink_tvsfile = MakeCheck(this, 48, 88, platform::Sj(".tvsファイルをTavloプレーヤーに関連付けする"), true);
  chkExtLink_tvpfile = MakeCheck(this, 48, 112, platform::Sj(".tvpファイルをTavloプレーヤーに関連付けする"), true);
  chkRegistUninstaller = MakeCheck(this, 32, 136, platform::Sj("アンインストーラを登録する （管理者権限が必要です）"), false);
  MakeSectionLabel(this, 16, 168, platform::Sj("カテゴリの設定"));
  edtCategory = new QLineEdit(platform::ToQString(Category), this);
  edtCategory->setGeometry(32, 184, 200, 20);
  chkRegist_StartMenu = MakeCheck(this, 32, 208, platform::Sj("Tavloマネージャーをスタートメニューに登録する"), false);
  MakeSectionLabel(this, 16, 240, platform::Sj("その他の設定"));
  chkStartingClose = MakeCheck(this, 32, 256, platform::Sj("ゲーム実行時にTavloマネージャーを終了する"), StartingClose);
  auto* bevel = new QFrame(this);
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel->setGeometry(8, 288, 409, 2);
  btnOK = new QPushButton("OK", this);
  btnOK->setGeometry(224, 304, 75, 25);
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setGeometry(320, 304, 75, 25);

  QWidget* order[] = {chkExtLinkChange, chkExtLink_tvifile, chkExtLink_tvsfile, chkExtLink_tvpfile,
                      chkRegistUninstaller, edtCategory, chkRegist_StartMenu, chkStartingClose, btnOK,
                      btnCancel};
  // Links neighbours pairwise, so the ten controls need nine calls; the order of the array is the
  // order in which Tab visits them.
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  // clicked is sent for user actions but not for setChecked, so code that changes this box has to
  // call the handler itself, as Show does.
  connect(chkExtLinkChange, &QCheckBox::clicked, this, [this] { chkExtLinkChangeClick(); });
  connect(edtCategory, &QLineEdit::textChanged, this, [this] { edtCategoryChange(); });
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmConfig::chkExtLinkChangeClick() {
  const bool on = chkExtLinkChange->isChecked();
  // The boxes are only disabled and keep their ticks, so switching the main box off and on again
  // restores the earlier selection.
  for (QCheckBox* box : {chkExtLink_tvifile, chkExtLink_tvsfile, chkExtLink_tvpfile}) box->setEnabled(on);
}

void TfrmConfig::edtCategoryChange() {
  if (edtCategory->text().isEmpty()) {
    // Without a category the Start menu entry cannot be chosen. Typing a name again enables the
    // box but does not bring the tick back.
    chkRegist_StartMenu->setChecked(false);
    chkRegist_StartMenu->setEnabled(false);
  } else {
    chkRegist_StartMenu->setEnabled(true);
  }
}

TConfigChoices TfrmConfig::Choices() const {
  TConfigChoices choices;
  choices.ExtLinkChange = chkExtLinkChange->isChecked();
  // A disabled box still reports its tick, so these three values mean something only together with
  // ExtLinkChange.
  choices.ExtLink = {chkExtLink_tvifile->isChecked(), chkExtLink_tvsfile->isChecked(),
                     chkExtLink_tvpfile->isChecked()};
  choices.RegistUninstaller = chkRegistUninstaller->isChecked();
  choices.RegistStartMenu = chkRegist_StartMenu->isChecked();
  choices.Category = platform::FromQString(edtCategory->text());
  choices.StartingClose = chkStartingClose->isChecked();
  return choices;
}

bool TfrmConfig::Show(bool firstRun) {
  if (firstRun) {
    chkExtLinkChange->setChecked(true);
    chkRegist_StartMenu->setChecked(true);
    chkRegistUninstaller->setChecked(true);
  }
  // Called after the presets because the file type boxes depend on the main box that may just have
  // been ticked.
  chkExtLinkChangeClick();
  edtCategory->setText(platform::ToQString(Category));
  // setText sends textChanged only if the text differs, so the handler is called directly. On a
  // first run with an empty category it also takes back the tick set above.
  edtCategoryChange();
  chkStartingClose->setChecked(StartingClose);
  if (!platform::Unattended()) {
    platform::CentreOnScreen(*this);
    if (exec() != QDialog::Accepted) return false;
  }
  return Apply();
}

bool TfrmConfig::Apply() {
  const TConfigChoices choices = Choices();
  // On failure both fields keep their old values, so the next Show starts from the settings last
  // applied.
  if (!ApplyConfig(choices)) return false;
  Category = choices.Category;
  StartingClose = choices.StartingClose;
  return true;
}

}  // namespace tavlo::manager
