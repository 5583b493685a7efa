// TfrmMain, the manager's main window: the installed titles with their catalogue
// pictures, and the actions that start, install, uninstall and register
// them.
#pragma once
#include <QMainWindow>
#include <QPixmap>
#include <memory>
#include <string>
#include <vector>

#include "manager/Settings.h"

class QAction;
class QCloseEvent;
class QListWidget;
class QPainter;
class QRect;
class QToolBar;

namespace tavlo::manager {

class TTavloPackageList;

class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  TfrmMain();
  ~TfrmMain() override;

  // Start-up: list, settings, the ExePath question, first-run settings and
  // the package of the command line (empty for none). Answers false only
  // when that package was given and its installation failed.
  bool FormCreate(const std::string& packagePath);
  // Exit: saves the list and the settings (once).
  void FormDestroy();

  std::string Category = "Tavlos";
  bool StartingClose = true;
  TTavloPackageList& Packages() { return *list_; }

  // The selected list position, or -1.
  int SelectedIndex() const;
  void Refresh(bool scan);
  bool InstallPackagePath(const std::string& path);
  void OpenConfig(bool firstRun);
  void UpdateActions();
  void TavloListDrawItem(QPainter& painter, int index, const QRect& rect, bool selected);

  void actExecExecute();
  void actInstallExecute();
  void actUninstallExecute();
  void actSearchExecute();
  void actConfigExecute();
  void actTavloRegistExecute();

  QToolBar* ToolBar;
  QListWidget* TavloList;
  QAction* actExec;
  QAction* actInstall;
  QAction* actUninstall;
  QAction* actSearch;
  QAction* actConfig;
  QAction* actTavloRegist;
  std::vector<QPixmap> CatalogImageList;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();

  std::unique_ptr<TTavloPackageList> list_;
  TManagerSettings settings_;
  bool created_ = false;
  bool destroyed_ = false;
};

}  // namespace tavlo::manager
