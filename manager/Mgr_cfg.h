// TfrmConfig, the manager's settings dialog: file types, uninstaller entry, Start-menu
// category and the closing after a start; registers on OK.
#pragma once
#include <QDialog>
#include <string>

#include "manager/Registration.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tavlo::manager {

class TfrmConfig : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmConfig(QWidget* owner);

  std::string Category = "Tavlos";
  bool StartingClose = true;

  // Shows the dialog modally (first-run mode presets the three
  // registrations); after OK applies the choices and answers true. False
  // after Cancel or when applying failed. In unattended mode it takes OK
  // with the state it opened with.
  bool Show(bool firstRun);

  // The dialog's state as Apply sees it.
  TConfigChoices Choices() const;

  QCheckBox* chkExtLinkChange;
  QCheckBox* chkExtLink_tvifile;
  QCheckBox* chkExtLink_tvsfile;
  QCheckBox* chkExtLink_tvpfile;
  QCheckBox* chkRegistUninstaller;
  QLineEdit* edtCategory;
  QCheckBox* chkRegist_StartMenu;
  QCheckBox* chkStartingClose;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  void chkExtLinkChangeClick();
  void edtCategoryChange();

 private:
  bool Apply();
};

}  // namespace tavlo::manager
