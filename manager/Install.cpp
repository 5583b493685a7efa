/*
 * Installs titles from packages into folders below the manager folder, updates installed ones and
 * uninstalls them. TPackageInstaller::ReadSettings has to succeed first: it leaves the package's
 * settings in the manager folder and remembers the package path, without which Install refuses to
 * start. Install drives an InstallContext, which looks members up in the package and, during an
 * update, in the installed build, and copies them into a new archive or into plain files. New
 * files are written under work names in the install folder and renamed at the end, so a failure
 * before the renaming leaves the earlier title files in place.
 */
#include "manager/Install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include "manager/Addpath.h"
#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "manager/Pkg_list.h"
#include "manager/Shortcut.h"

namespace tavlo::manager {
namespace {

using platform::TFileDescriptor;

constexpr size_t kCopyBlock = 2048;
// Lies in the manager folder from ReadSettings until Install has finished or given up; Install
// writes its bytes to install.txt in the title's folder.
constexpr std::string_view kExtractedSettings = "_install.txt";
constexpr std::string_view kSettingsCopy = "install.txt";
constexpr std::string_view kBuildFile = "make_tvp.tmp";
constexpr std::string_view kEntryWorkFile = "$LHTEMP$.TMP";
constexpr std::string_view kDataWorkFile = "$LDTEMP$.TMP";
// Copy files and the settings copy wait under these short names in the
// install folder until the last step: "$TVNEW$" + number + ".TMP".
constexpr std::string_view kStagedPrefix = "$TVNEW$";
constexpr std::string_view kStagedExtension = ".TMP";

std::string CannotOpenText() { return platform::Sj("インストール対象のファイルが開けません"); }
std::string ExtractFailedText() { return platform::Sj("インストール設定ファイルの展開に失敗しました"); }
std::string LoadFailedText() { return platform::Sj("インストール設定ファイルの取得に失敗しました"); }
std::string CannotCreateText() { return platform::Sj("インストール先のフォルダにファイルを作成できません"); }
std::string DamagedText() { return platform::Sj("インストールパッケージが破損しています\n構築に必要なファイルが見つかりません"); }
std::string UnsupportedUpdateText() {
  return platform::Sj("アップデート対象のファイルは、このアップデートパッケージでは対応できないバージョンです");
}

bool Fail(const std::string& text) {
  platform::ShowError(text);
  return false;
}


std::string StagedName(size_t index) {
  return std::string(kStagedPrefix) + std::to_string(index) + std::string(kStagedExtension);
}

// A file another extraction into the same folder may need to create;
// nothing that carries the name must survive in a title's folder.
bool IsTitleWorkName(std::string_view name) {
  for (const auto work : {kBuildFile, kEntryWorkFile, kDataWorkFile})
    if (platform::SameIgnoringAsciiCase(name, work)) return true;
  // At least one character must remain between prefix and extension: "$TVNEW$.TMP" has exactly 7 +
  // 4 = 11 characters and is not a work name.
  if (name.size() <= kStagedPrefix.size() + kStagedExtension.size()) return false;
  if (!platform::SameIgnoringAsciiCase(name.substr(0, kStagedPrefix.size()), kStagedPrefix)) return false;
  if (!platform::EndsWithIgnoringAsciiCase(name, kStagedExtension)) return false;
  // For "$TVNEW$12.TMP" (13 characters) this is the 13 - 7 - 4 = 2 characters from position 7,
  // "12". A name such as "$TVNEW$1a.TMP" fails the digit test and is left alone.
  const std::string_view number =
      name.substr(kStagedPrefix.size(), name.size() - kStagedPrefix.size() - kStagedExtension.size());
  return number.find_first_not_of("0123456789") == std::string_view::npos;
}

// What an installation that never finished (a crash, a kill) left in the
// folder: work files, never folders.
void RemoveLeftovers(const TFileDescriptor& folder) {
  for (const auto& name : platform::FolderEntries(folder)) {
    struct stat st;
    // The entry itself is examined, not what it points to, so a symbolic link with a work name is
    // unlinked while its target stays untouched.
    if (IsTitleWorkName(name) && ::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(st.st_mode))
      ::unlinkat(folder.Get(), name.c_str(), 0);
  }
}

// The same in every folder directly below the manager folder (links are
// not followed).
void RemoveLeftoversBelow(const TFileDescriptor& manager) {
  for (const auto& name : platform::FolderEntries(manager)) {
    // Plain files and links below the manager folder fail to open with O_DIRECTORY and O_NOFOLLOW;
    // the empty descriptor then skips them.
    const TFileDescriptor folder(::openat(manager.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder) RemoveLeftovers(folder);
  }
}

// A work file made fresh: whatever carries its name (a leftover, a link) is
// removed first, and the new file is created exclusively.
TFileDescriptor CreateWorkFile(const TFileDescriptor& folder, std::string_view name) {
  const std::string native(name);
  struct stat st;
  // A folder with this name is not removed. The exclusive creation below then fails, and the
  // caller gets an empty descriptor.
  if (::fstatat(folder.Get(), native.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
    ::unlinkat(folder.Get(), native.c_str(), 0);
  return platform::CreateFileExclusive(folder, native);
}

// Whether a name the package gives for a file in its folder could meet a
// work file of the installation.
bool MeetsWorkName(std::string_view name) {
  const std::string native = platform::ToNativePath(name);
  // Work files lie directly in the install folder, so a name with a subfolder, such as
  // "sub\$TVNEW$0.TMP", cannot collide with them and passes.
  return native.find('/') == std::string::npos && IsTitleWorkName(native);
}

bool IsFolderAt(const TFileDescriptor& folder, const std::string& name) {
  struct stat st;
  return ::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// A final name a file can take: not a folder, and short enough for the file
// system (a CP932 name grows when it becomes UTF-8), so that renaming the
// work file into place cannot fail halfway through the last step.
bool FileCanTake(const std::optional<platform::TFilePlace>& place) {
  // The length is measured on the native name. A hundred kanji take 200 bytes in CP932 but 300 in
  // UTF-8, too many where NAME_MAX is 255.
  return place && place->Name.size() <= NAME_MAX && !IsFolderAt(place->Folder, place->Name);
}

// A member's stored bytes through a reader to a descriptor; false unless
// every byte the entry declares arrived.
bool CopyMemberTo(linkage::LinkageReader& source, const linkage::LinkageEntry& entry, int fd) {
  // Checked before the first byte is written, so a member that fails this test leaves the output
  // as it was.
  if (!source.Intact(entry)) return false;
  source.SelectMember(entry);
  std::vector<char> block(kCopyBlock);
  uint64_t copied = 0;
  for (;;) {
    // A read shorter than the block ends the loop. A member of 5000 bytes arrives as 2048 + 2048 +
    // 904; one of 4096 bytes needs a third read that returns 0.
    const size_t got = source.ReadMember(block.data(), 1, block.size());
    if (!platform::WriteAll(fd, std::string_view(block.data(), got))) return false;
    copied += got;
    if (got < block.size()) break;
  }
  // A short read can mean the end of the member or a truncated archive; only the total tells them
  // apart.
  return copied == entry.Size;
}

}  // namespace

std::string NativeExistingPath(std::string_view cp932Path) {
  // When nothing matches, the converted path is still returned, so the caller has a usable name
  // for a file that does not exist yet.
  if (auto found = platform::ResolveCaseInsensitive(cp932Path)) return *found;
  return platform::ToNativePath(cp932Path);
}

// ---- InstallContext

InstallContext::InstallContext() : primary_(linkage::LinkageMode::Manager), secondary_(linkage::LinkageMode::Manager) {}

// Also finishes a build that is still open, but the result is lost here. Whoever needs to know
// whether the build was written must call CloseContext first.
InstallContext::~InstallContext() { CloseContext(); }

bool InstallContext::OpenPackage(std::string_view path) {
  primary_.CloseArchive();
  return primary_.OpenArchive(path);
}

bool InstallContext::OpenPreviousBuild(std::string_view path) {
  secondary_.CloseArchive();
  return secondary_.OpenArchive(path);
}

std::optional<InstallContext::TFoundMember> InstallContext::FindMember(std::string_view name) {
  // The order lets a member brought by an update package win over the installed member of the same
  // name. The returned Source points into this context and must not be used after the context is
  // gone.
  for (linkage::LinkageReader* source : {&primary_, &secondary_}) {
    if (!source->IsOpen()) continue;
    if (auto entry = source->FindEntry(name)) {
      source->SelectMember(*entry);
      return TFoundMember{source, *entry};
    }
  }
  return std::nullopt;
}

bool InstallContext::ExtractMember(std::string_view name, std::string_view destination) {
  if (!primary_.IsOpen()) return false;
  const auto found = FindMember(name);
  if (!found) return false;
  TFileDescriptor out(::open(platform::ToNativePath(destination).c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  // Close is part of the result because a write error may be reported only when the file is
  // closed.
  return out && CopyMemberTo(*found->Source, found->Entry, out.Get()) && out.Close();
}

bool InstallContext::ExtractMember(std::string_view name, const TFileDescriptor& file) {
  if (!primary_.IsOpen() || !file) return false;
  const auto found = FindMember(name);
  return found && CopyMemberTo(*found->Source, found->Entry, file.Get());
}

bool InstallContext::BeginBuild(std::string_view output, std::string_view signature,
                                std::string_view entryWorkFile, std::string_view dataWorkFile) {
  // An earlier build is dropped first, and the new writer is kept only once its archive has begun.
  // After a failure BuildOpen therefore answers false and AddMember refuses to work.
  build_.reset();
  auto writer = std::make_unique<linkage::LinkageWriter>();
  writer->SetSignature(signature);
  writer->SetComment(linkage::LinkageWriter::kDefaultComment);
  if (!writer->BeginArchive(output, entryWorkFile, dataWorkFile)) return false;
  build_ = std::move(writer);
  return true;
}

bool InstallContext::BeginBuild(TFileDescriptor output, std::string_view signature, TFileDescriptor entryWorkFile,
                                TFileDescriptor dataWorkFile) {
  build_.reset();
  auto writer = std::make_unique<linkage::LinkageWriter>();
  writer->SetSignature(signature);
  // UpdateIdAccepts compares this comment, so a build written with another one would be refused by
  // later update packages.
  writer->SetComment(linkage::LinkageWriter::kDefaultComment);
  if (!writer->BeginArchive(std::move(output), std::move(entryWorkFile), std::move(dataWorkFile))) return false;
  build_ = std::move(writer);
  return true;
}

bool InstallContext::BuildOpen() const { return build_ && build_->IsOpen(); }

bool InstallContext::AddMember(std::string_view name) {
  if (!primary_.IsOpen() || !BuildOpen()) return false;
  const auto found = FindMember(name);
  if (!found) return false;
  // The member is stored under the name as the caller spells it, which may differ in letter case
  // from the entry that was found.
  return build_->CopyMember(*found->Source, found->Entry, name);
}

// Can be called repeatedly: with no build left it answers true, so the destructor does nothing
// more after an explicit call.
bool InstallContext::CloseContext() {
  primary_.CloseArchive();
  secondary_.CloseArchive();
  if (!build_) return true;
  const bool written = build_->FinishArchive();
  build_.reset();
  return written;
}

bool UpdateIdAccepts(std::string_view updateId, std::string_view buildPath) {
  if (updateId.empty()) return false;
  linkage::LinkageReader reader(linkage::LinkageMode::Manager);
  if (!reader.OpenArchive(buildPath)) return false;
  const linkage::LinkageHeader header = reader.ReadHeader();
  // The id is cut to the signature's length and then at its first NUL, so that zero filling does
  // not count in the comparison. With 8 bytes, "ABCDEFGHIJ" is compared as "ABCDEFGH", and "AB"
  // followed by zeros as "AB".
  std::string wanted(updateId.substr(0, linkage::kLinkageSignatureSize));
  if (const size_t zero = wanted.find('\0'); zero != std::string::npos) wanted.resize(zero);
  return header.Signature == wanted && header.Comment == linkage::LinkageWriter::kDefaultComment;
}

// ---- TPackageInstaller

TPackageInstaller::TPackageInstaller(TTavloPackageList* list, std::string managerFolder)
    : list_(list), managerFolder_(WithTrailingBackslash(managerFolder)) {}

void TPackageInstaller::Notify(InstallStep step, StepStyle style) const {
  if (notify_ && *notify_) (*notify_)(step, style);
}

bool TPackageInstaller::ReadSettings(std::string_view path) {
  // The path is cleared first and set again only as the last step, so a failed reading cannot be
  // followed by an installation of the previous package.
  packagePath_.clear();
  const TFileDescriptor manager = platform::OpenFolder(managerFolder_);
  // What an installation that was killed left behind goes first.
  if (manager) RemoveLeftoversBelow(manager);
  {
    // The block ends before the settings are loaded, so both the package and the extracted file
    // are closed by then. If the manager folder could not be opened, the descriptor is empty and
    // ExtractMember answers false.
    InstallContext context;
    if (!context.OpenPackage(path)) return Fail(CannotOpenText());
    const TFileDescriptor extracted = manager ? CreateWorkFile(manager, kExtractedSettings) : TFileDescriptor();
    if (!context.ExtractMember("install.txt", extracted)) {
      RemoveExtractedSettings();
      return Fail(ExtractFailedText());
    }
  }
  const auto refuse = [this](const std::string& text) {
    RemoveExtractedSettings();
    if (!text.empty()) Fail(text);
    return false;
  };
  if (!settings_.LoadFromFile(managerFolder_ + std::string(kExtractedSettings))) return refuse(LoadFailedText());
  // Validate shows its own error box, so no text is passed and the user sees one message instead
  // of two.
  if (!settings_.Validate()) return refuse({});
  if (!DestinationName()) return refuse(DamagedText());
  packagePath_ = std::string(path);
  return true;
}

void TPackageInstaller::RemoveExtractedSettings() const {
  platform::RemoveFileAt(platform::OpenFolder(managerFolder_), std::string(kExtractedSettings));
}

InstallKind TPackageInstaller::Kind() const {
  // The update flag is tested first: an update package stays an update even when its title is
  // already in the list.
  if (settings_.UpdateFlag) return InstallKind::Update;
  if (list_ && list_->IndexOfId(settings_.TavloId) >= 0) return InstallKind::Overwrite;
  return InstallKind::New;
}

std::string TPackageInstaller::TitleCaption() const {
  return platform::Sj("「") + settings_.Title + platform::Sj("」をインストールします");
}

std::string TPackageInstaller::KindCaption() const {
  switch (Kind()) {
    case InstallKind::Update: return platform::Sj("種別：アップデートインストール");
    case InstallKind::Overwrite: return platform::Sj("種別：上書きインストール");
    case InstallKind::New: break;
  }
  return platform::Sj("種別：新規インストール");
}

// A listed title keeps the folder it already has, whatever folder the package asks for; otherwise
// a free name is derived from InstallFolder. No value means that the result would not be a plain
// folder directly below the manager folder.
std::optional<std::string> TPackageInstaller::DestinationName() const {
  if (list_) {
    if (const auto* entry = list_->Item(list_->IndexOfId(settings_.TavloId))) {
      // The folder where the title already is, when it is one of ours.
      const std::string folder = platform::ToNativePath(WithoutTrailingBackslash(platform::ExtractFolder(entry->InstallFile)));
      const std::string base = platform::ToNativePath(managerFolder_);
      // The title's folder must start with the manager folder and be longer than it. What remains
      // after the prefix is the name, and a deeper path such as "a\b" is then refused because it
      // contains a separator.
      if (folder.size() <= base.size() || folder.compare(0, base.size(), base) != 0) return std::nullopt;
      std::string name = platform::FromNativePath(folder.substr(base.size()));
      if (!IsPlainFolderName(name)) return std::nullopt;
      return name;
    }
  }
  if (!IsPlainFolderName(settings_.InstallFolder)) return std::nullopt;
  std::string name = settings_.InstallFolder;
  // A folder counts as taken when it holds an install.txt. With "Game" and "Game(1)" taken the
  // result is "Game(2)"; the number is appended to the original name each time, never to the
  // previous attempt.
  for (int n = 1; platform::FileExists(managerFolder_ + name + PathDelim + std::string(kSettingsCopy)); ++n)
    name = settings_.InstallFolder + "(" + std::to_string(n) + ")";
  return name;
}

std::string TPackageInstaller::Destination() const {
  // Worked out anew at each call. Once a new title's install.txt is in place, the answer can
  // change until the list knows the title, which is why Install asks for the name once and keeps
  // it.
  const auto name = DestinationName();
  return name ? managerFolder_ + *name + PathDelim : std::string();
}

bool TPackageInstaller::UpdateCheck(InstallContext& context, const std::string& target) const {
  for (const auto& id : settings_.UpdateId) {
    if (UpdateIdAccepts(id, target)) {
      // On success the installed build stays open as the secondary source, so members missing from
      // the update package can be taken from it. If it cannot be opened, the remaining ids are not
      // tried and the update is refused.
      if (context.OpenPreviousBuild(target)) return true;
      break;
    }
  }
  Fail(UnsupportedUpdateText());
  return false;
}

bool TPackageInstaller::NamesFitTheFolder() const {
  // The PackageFile names need no such test: they become members inside the built archive and not
  // files in the folder.
  if (MeetsWorkName(settings_.TargetFile)) return false;
  for (const auto& name : settings_.CopyFile)
    if (MeetsWorkName(name)) return false;
  return true;
}

bool TPackageInstaller::Install(const TStepNotifier& notify) {
  notify_ = &notify;
  // The pointer refers to the caller's notifier, which may be a temporary. The guard clears it on
  // each way out, so Notify cannot use it after Install has returned.
  struct TReset {
    const TStepNotifier*& slot;
    ~TReset() { slot = nullptr; }
  } reset{notify_};
  if (!list_ || packagePath_.empty()) return false;

  // Files made so far, in the install folder; removed unless the
  // installation succeeds, like the extracted settings.
  std::vector<std::string> made;
  TFileDescriptor folder;
  InstallContext context;
  const auto abandon = [&](const std::string& text) {
    // The context is closed first so that the build is finished with its files before they are
    // deleted. Names enter the list only after the folder was opened, so an early failure has
    // nothing to unlink.
    context.CloseContext();
    for (const auto& name : made) ::unlinkat(folder.Get(), name.c_str(), 0);
    RemoveExtractedSettings();
    if (!text.empty()) Fail(text);
    return false;
  };

  const auto folderName = DestinationName();
  if (!folderName || !NamesFitTheFolder()) return abandon(DamagedText());
  const std::string dest = managerFolder_ + *folderName + PathDelim;
  const TFileDescriptor manager = platform::OpenFolder(managerFolder_);
  if (!manager) return abandon(CannotCreateText());
  // Opened without creating it. An update needs a folder that already exists, while the other
  // kinds get theirs further down, after the package has proved readable.
  folder = platform::OpenFolderBelow(manager, *folderName);

  if (!context.OpenPackage(packagePath_)) return abandon(CannotOpenText());
  if (settings_.UpdateFlag) {
    Notify(InstallStep::UpdateCheck, StepStyle::Bold);
    if (!folder) return abandon(UnsupportedUpdateText());
    if (!UpdateCheck(context, dest + settings_.TargetFile)) return abandon({});
  } else {
    Notify(InstallStep::UpdateCheck, StepStyle::StruckOut);
  }

  // The install folder: a real folder directly below the manager folder,
  // never a link.
  if (!folder) folder = platform::OpenFolderBelow(manager, *folderName, true);
  if (!folder) return abandon(CannotCreateText());
  // Has to come before the first work file is made, because it would delete the new ones as well.
  RemoveLeftovers(folder);
  const auto target = platform::PlaceBelow(folder, settings_.TargetFile);
  if (!FileCanTake(target)) return abandon(DamagedText());

  const auto createWork = [&](std::string_view name) {
    TFileDescriptor file = CreateWorkFile(folder, name);
    // Recorded only when this call created the file, so abandon does not delete something it did
    // not make.
    if (file) made.emplace_back(name);
    return file;
  };
  if (!context.BeginBuild(createWork(kBuildFile), settings_.HeaderId, createWork(kEntryWorkFile),
                          createWork(kDataWorkFile)))
    return abandon(CannotCreateText());

  Notify(InstallStep::PackageAdd, StepStyle::Bold);
  // A name found neither in the package nor, for an update, in the installed build ends the
  // installation as a damaged package.
  for (const auto& name : settings_.PackageFile)
    if (!context.AddMember(name)) return abandon(DamagedText());

  Notify(InstallStep::FileCopy, StepStyle::Bold);
  std::vector<TStaged> staged;
  for (const auto& name : settings_.CopyFile) {
    auto place = platform::PlaceBelow(folder, name);
    if (!FileCanTake(place)) return abandon(DamagedText());
    // The number is the count of files staged so far. Two copy files become "$TVNEW$0.TMP" and
    // "$TVNEW$1.TMP", and the settings copy then gets "$TVNEW$2.TMP".
    const std::string work = StagedName(staged.size());
    const TFileDescriptor file = createWork(work);
    if (!file) return abandon(CannotCreateText());
    if (!context.ExtractMember(name, file)) return abandon(DamagedText());
    staged.push_back({work, std::move(*place)});
  }
  // The settings copy, which makes the title known, goes in last.
  const std::string settingsWork = StagedName(staged.size());
  {
    const auto bytes = platform::ReadWholeFile(managerFolder_ + std::string(kExtractedSettings));
    const TFileDescriptor file = createWork(settingsWork);
    if (!bytes || !file || !platform::WriteAll(file.Get(), *bytes)) return abandon(CannotCreateText());
  }

  // Both work files of the build go with the build.
  const bool built = context.CloseContext();
  for (const auto work : {kEntryWorkFile, kDataWorkFile}) {
    ::unlinkat(folder.Get(), std::string(work).c_str(), 0);
    // Taken off the list as they are gone already; the build file stays on it, so abandon still
    // removes it if the build could not be written.
    std::erase(made, std::string(work));
  }
  if (!built) return abandon(CannotCreateText());

  // From here on earlier files are replaced: first the copy files, then the title package, then
  // install.txt. Sources and build must be closed by now, since the installed build that an update
  // read from is itself replaced.
  for (const auto& file : staged)
    if (!platform::RenameReplacing(folder, file.work, file.place.Folder, file.place.Name))
      return abandon(CannotCreateText());
  if (!platform::RenameReplacing(folder, std::string(kBuildFile), target->Folder, target->Name) ||
      !platform::RenameReplacing(folder, settingsWork, folder, std::string(kSettingsCopy)))
    return abandon(CannotCreateText());
  platform::RemoveFileAt(manager, std::string(kExtractedSettings));

  Notify(InstallStep::CreateShortcut, StepStyle::Bold);
  // The files are already in place, so the outcome of the shortcut does not change the answer.
  CreateTitleShortcut(settings_, dest, Category);

  Notify(InstallStep::MakeUninstall, StepStyle::Bold);
  return true;
}

// ---- uninstalling

bool UninstallTitle(std::string_view installFile, std::string_view category) {
  TInstallConfig settings;
  // The settings are read completely before anything is deleted, because install.txt is itself the
  // first file to go and holds the names of the others.
  if (!settings.LoadFromFile(installFile) || !settings.Validate()) return false;
  // Files below the install folder, never through a linked subfolder.
  const TFileDescriptor folder = platform::OpenFolder(platform::ExtractFolder(installFile));
  const auto remove = [&folder](std::string_view name) {
    if (const auto place = platform::PlaceBelow(folder, name)) platform::RemoveFileAt(place->Folder, place->Name);
  };
  remove(kSettingsCopy);
  remove(settings.TargetFile);
  for (const auto& name : settings.CopyFile) remove(name);
  // An empty category skips the shortcut. The install folder itself and files not named in the
  // settings are left where they are.
  if (!category.empty()) DeleteTitleShortcut(category, settings);
  return true;
}

}  // namespace tavlo::manager
