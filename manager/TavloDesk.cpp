// TavloDesk: the package manager.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "manager/Addpath.h"
#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "manager/Mgr_main.h"
#include "platform/qt/QtPlatform.h"

namespace {

constexpr const char* kUsage =
    "Usage: TavloDesk [--unattended] [--root DIR] [PACKAGE]\n"
    "Installs and starts Tavlo titles.\n"
    "\n"
    "  PACKAGE        an install (.tvi) or update (.tvu) package to install\n"
    "  --root DIR     the manager folder (installed titles and Tavlos.ini)\n"
    "  --unattended   show no window and no message box (messages go to\n"
    "                 stderr); install PACKAGE, if given, and end. The exit\n"
    "                 status is 1 when the installation failed\n"
    "  --help         show this help\n"
    "  --version      show the version\n";

struct TOptions {
  bool unattended = false;
  std::string root;     // native
  std::string package;  // native
};

// 0 to go on, otherwise the exit status + 1.
int ParseOptions(int argc, char** argv, TOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help") {
      std::fputs(kUsage, stdout);
      // Results are one more than the exit status, because 0 means go on. This 1 ends the program
      // with status 0, while the 3 of a bad option becomes status 2.
      return 1;
    }
    if (argument == "--version") {
      std::puts("TavloDesk 1.04");
      return 1;
    }
    if (argument == "--unattended") {
      options.unattended = true;
    } else if (argument == "--root") {
      // Steps over the folder as well, so the loop does not read it as an argument of its own.
      // Whatever follows --root is taken, even a word that begins with "--".
      if (++i >= argc) {
        std::fputs("TavloDesk: --root needs a folder\n", stderr);
        return 3;
      }
      options.root = argv[i];
    } else if (argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
      std::fprintf(stderr, "TavloDesk: unknown option %s\n%s", argument.c_str(), kUsage);
      return 3;
    } else if (options.package.empty()) {
      // The first plain argument is the package and later ones are ignored. A lone "--" and
      // single-dash words such as "-x" also land here, since the test above wants "--" and at
      // least one more character.
      options.package = argument;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (const int status = ParseOptions(argc, argv, options)) return status - 1;
  // Must come before the display check and the first ShowError, so that their messages already
  // follow the unattended setting.
  if (options.unattended) tavlo::platform::SetUnattended(true);
  if (tavlo::platform::ReportMissingDisplay("TavloDesk")) return 1;
  auto platform = tavlo::platform::InitPlatform(argc, argv, "TavloDesk");
  tavlo::platform::SetApplicationTitle("Tavlo Manager");
  tavlo::platform::SetApplicationIcon("io.github.tavlo.TavloDesk");
  try {
    if (!options.root.empty()) tavlo::manager::SetManagerFolder(tavlo::platform::FromNativePath(options.root));
  } catch (const std::exception& error) {
    tavlo::platform::ShowError(error.what());
    return 1;
  }
  std::string package;
  if (!options.package.empty()) {
    std::error_code ec;
    // Makes a relative name independent of the current folder: "a.tvi" started in /tmp becomes
    // /tmp/a.tvi. With ec the call reports failure instead of throwing, and the name is then used
    // as given.
    const auto absolute = std::filesystem::absolute(options.package, ec);
    package = tavlo::platform::FromNativePath(ec ? options.package : absolute.string());
  }

  // Declared after platform, so it is destroyed before it. Both ways out below call FormDestroy
  // first.
  tavlo::manager::TfrmMain frmMain;
  const bool installed = frmMain.FormCreate(package);
  if (tavlo::platform::Unattended()) {
    frmMain.FormDestroy();
    // The result of the installation sets the exit status in this mode alone; with a window the
    // status is that of the event loop.
    return installed ? 0 : 1;
  }
  frmMain.show();
  const int status = platform->App().exec();
  frmMain.FormDestroy();
  return status;
}
