// Installing and updating titles from install packages (.tvi) and update
// packages (.tvu): the archive context of one reading or installation, and
// the steps of an installation without any window.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "linkage/Linkage.h"
#include "manager/Inst_cfg.h"

namespace tavlo::manager {

class TTavloPackageList;

// The package being read (primary source), during an update the installed
// build (secondary source), and the title package being written (build).
class InstallContext {
 public:
  InstallContext();
  ~InstallContext();
  InstallContext(const InstallContext&) = delete;
  InstallContext& operator=(const InstallContext&) = delete;

  bool OpenPackage(std::string_view path);
  bool OpenPreviousBuild(std::string_view path);

  struct TFoundMember {
    linkage::LinkageReader* Source;
    linkage::LinkageEntry Entry;
  };
  // First in the primary source, then in the secondary one; ASCII letters
  // without regard to case.
  std::optional<TFoundMember> FindMember(std::string_view name);
  // The member's stored bytes, unchanged, to a new (or truncated) file,
  // never through a link; false unless every byte its entry declares could
  // be read (a damaged package).
  bool ExtractMember(std::string_view name, std::string_view destination);
  // The same into a file the caller created.
  bool ExtractMember(std::string_view name, const platform::TFileDescriptor& file);

  // Header with the first 8 bytes of signature and the builder's comment;
  // creates the output and the two work files.
  bool BeginBuild(std::string_view output, std::string_view signature, std::string_view entryWorkFile,
                  std::string_view dataWorkFile);
  // The same on files the caller created (and removes).
  bool BeginBuild(platform::TFileDescriptor output, std::string_view signature,
                  platform::TFileDescriptor entryWorkFile, platform::TFileDescriptor dataWorkFile);
  // Copies a member (flags and stored bytes) into the build under name.
  bool AddMember(std::string_view name);
  bool BuildOpen() const;

  // Closes the sources and writes out the build. False when a build was open
  // and could not be written completely.
  bool CloseContext();

 private:
  linkage::LinkageReader primary_;
  linkage::LinkageReader secondary_;
  std::unique_ptr<linkage::LinkageWriter> build_;
};

// Whether an update package's id accepts an installed build: the build opens
// as an archive, its 8-byte signature equals the id's first 8 bytes (zero
// filled) and its comment is the one every installation writes.
bool UpdateIdAccepts(std::string_view updateId, std::string_view buildPath);

enum class InstallStep { InstallCheck, UpdateCheck, PackageAdd, FileCopy, CreateShortcut, MakeUninstall };
enum class StepStyle { Regular, Bold, StruckOut };
enum class InstallKind { New, Overwrite, Update };

// Step labels and painting between the steps.
using TStepNotifier = std::function<void(InstallStep, StepStyle)>;

// One package's installation: reading its settings, then installing it.
// Every failure is reported in an error box and answered with false.
class TPackageInstaller {
 public:
  // The title list is not owned; the manager folder holds "_install.txt"
  // and the install folders.
  TPackageInstaller(TTavloPackageList* list, std::string managerFolder);

  std::string Category = "Tavlos";

  // Removes what an installation that never finished left in the install
  // folders, opens the package, extracts its install.txt to the manager
  // folder, loads and validates it.
  bool ReadSettings(std::string_view path);
  const TInstallConfig& Settings() const { return settings_; }
  const std::string& PackagePath() const { return packagePath_; }

  InstallKind Kind() const;
  std::string TitleCaption() const;  // 「title」をインストールします
  std::string KindCaption() const;   // 種別：...

  // The folder the title goes to (with a trailing separator); empty when
  // it would not be one plain folder directly below the manager folder.
  std::string Destination() const;

  // Builds the title package and extracts the plain files into work files
  // of the install folder; only when all of it succeeded do they replace
  // the earlier files, install.txt last. Nothing is written outside the
  // install folder and nothing through a symbolic link.
  bool Install(const TStepNotifier& notify = {});

 private:
  struct TStaged {
    std::string work;
    platform::TFilePlace place;
  };
  void Notify(InstallStep step, StepStyle style) const;
  bool UpdateCheck(InstallContext& context, const std::string& target) const;
  // The install folder's name below the manager folder.
  std::optional<std::string> DestinationName() const;
  // The package names no file that an installation keeps for its work.
  bool NamesFitTheFolder() const;
  void RemoveExtractedSettings() const;

  TTavloPackageList* list_;
  std::string managerFolder_;
  TInstallConfig settings_;
  std::string packagePath_;
  const TStepNotifier* notify_ = nullptr;
};

// Deletes what the installation of a title put into its folder (install.txt,
// the title package, the plain files) and its shortcut in the category.
// Nothing when the install.txt cannot be read or is not valid; failures to
// delete are not reported. Answers whether install.txt was usable.
bool UninstallTitle(std::string_view installFile, std::string_view category);

// The existing file for a path (letter case ignored) or the path itself, as
// the native name.
std::string NativeExistingPath(std::string_view cp932Path);

}  // namespace tavlo::manager
