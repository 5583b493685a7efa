// TfrmInstall, the install dialog: shows the title and the kind of installation, runs
// the installation on the user's go and shows its steps.
#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "manager/Install.h"

class QLabel;
class QPushButton;

namespace tavlo::manager {

class TTavloPackageList;

class TfrmInstall : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmInstall(QWidget* owner);
  ~TfrmInstall() override;

  // The main window's title list (not owned) and its Start-menu category.
  void SetPackageList(TTavloPackageList* list);
  std::string Category = "Tavlos";

  // Reads the package's settings and, when they are usable, shows the
  // dialog. True when the installation succeeded; false when the settings
  // are not usable or the user cancelled. In unattended mode the
  // installation starts at once and the dialog is not shown.
  bool InstallPackage(const std::string& path);

  QLabel* BackImage;
  QLabel* lblInstallCheck;
  QLabel* lblUpdateCheck;
  QLabel* lblPackageAdd;
  QLabel* lblFileCopy;
  QLabel* lblCreateShortcut;
  QLabel* lblMakeUninstall;
  QLabel* lblTitle;
  QLabel* lblInstallType;
  QPushButton* btnInstall;
  QPushButton* btnCancel;

 private:
  void btnInstallClick();
  void btnCancelClick();
  QLabel* StepLabel(InstallStep step) const;
  void ShowStep(InstallStep step, StepStyle style);

  TTavloPackageList* list_ = nullptr;
  std::unique_ptr<TPackageInstaller> installer_;
  bool installing_ = false;
  bool cancelRequested_ = false;
  bool succeeded_ = false;
};

}  // namespace tavlo::manager
