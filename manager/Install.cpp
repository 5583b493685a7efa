#include "Install.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "Addpath.h"
#include "Cp932.h"
#include "FileSystem.h"
#include "MessageBox.h"
#include "Pkg_list.h"
#include "Shortcut.h"

namespace tavlo {
namespace {

constexpr size_t kCopyBlock = 2048;
constexpr std::string_view kStagedSuffix = ".$TVNEW$";

std::string CannotOpenText() { return Sj("インストール対象のファイルが開けません"); }
std::string ExtractFailedText() { return Sj("インストール設定ファイルの展開に失敗しました"); }
std::string LoadFailedText() { return Sj("インストール設定ファイルの取得に失敗しました"); }
std::string CannotCreateText() { return Sj("インストール先のフォルダにファイルを作成できません"); }
std::string DamagedText() { return Sj("インストールパッケージが破損しています\n構築に必要なファイルが見つかりません"); }
std::string UnsupportedUpdateText() {
  return Sj("アップデート対象のファイルは、このアップデートパッケージでは対応できないバージョンです");
}

void Fail(const std::string& text) { platform::ShowError(text); }

void RemoveQuietly(std::string_view cp932Path) { std::remove(NativeExistingPath(cp932Path).c_str()); }

bool RenameOver(std::string_view from, std::string_view to) {
  return std::rename(platform::ToNativePath(from).c_str(), NativeExistingPath(to).c_str()) == 0;
}

// A copy beside the destination, renamed over it when complete.
bool CopyFileReplacing(std::string_view from, std::string_view to) {
  const auto bytes = platform::ReadWholeFile(from);
  if (!bytes) return false;
  const std::string work = std::string(to) + std::string(kStagedSuffix);
  {
    std::ofstream out(platform::ToNativePath(work), std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    out.close();
    if (!out) {
      RemoveQuietly(work);
      return false;
    }
  }
  if (RenameOver(work, to)) return true;
  RemoveQuietly(work);
  return false;
}

}  // namespace

std::string NativeExistingPath(std::string_view cp932Path) {
  if (auto found = platform::ResolveCaseInsensitive(cp932Path)) return *found;
  return platform::ToNativePath(cp932Path);
}

// ---- InstallContext

InstallContext::InstallContext() : primary_(LinkageMode::Manager), secondary_(LinkageMode::Manager) {}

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
  for (LinkageReader* source : {&primary_, &secondary_}) {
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
  std::ofstream out(platform::ToNativePath(destination), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  std::vector<char> block(kCopyBlock);
  for (;;) {
    const size_t got = found->Source->ReadMember(block.data(), 1, block.size());
    out.write(block.data(), static_cast<std::streamsize>(got));
    if (got < block.size()) break;
  }
  out.close();
  return static_cast<bool>(out);
}

bool InstallContext::BeginBuild(std::string_view output, std::string_view signature,
                                std::string_view entryWorkFile, std::string_view dataWorkFile) {
  build_.reset();
  auto writer = std::make_unique<LinkageWriter>();
  writer->SetSignature(signature);
  writer->SetComment(LinkageWriter::kDefaultComment);
  if (!writer->BeginArchive(output, entryWorkFile, dataWorkFile)) return false;
  build_ = std::move(writer);
  return true;
}

bool InstallContext::BuildOpen() const { return build_ && build_->IsOpen(); }

bool InstallContext::AddMember(std::string_view name) {
  if (!primary_.IsOpen() || !BuildOpen()) return false;
  const auto found = FindMember(name);
  if (!found) return false;
  return build_->CopyMember(*found->Source, found->Entry, name);
}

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
  LinkageReader reader(LinkageMode::Manager);
  if (!reader.OpenArchive(buildPath)) return false;
  const LinkageHeader header = reader.ReadHeader();
  std::string wanted(updateId.substr(0, kLinkageSignatureSize));
  if (const size_t zero = wanted.find('\0'); zero != std::string::npos) wanted.resize(zero);
  return header.Signature == wanted && header.Comment == LinkageWriter::kDefaultComment;
}

// ---- TPackageInstaller

TPackageInstaller::TPackageInstaller(TTavloPackageList* list, std::string managerFolder)
    : list_(list), managerFolder_(WithTrailingBackslash(managerFolder)) {}

void TPackageInstaller::Notify(InstallStep step, StepStyle style) const {
  if (notify_ && *notify_) (*notify_)(step, style);
}

bool TPackageInstaller::ReadSettings(std::string_view path) {
  packagePath_.clear();
  const std::string extracted = managerFolder_ + "_install.txt";
  {
    InstallContext context;
    if (!context.OpenPackage(path)) {
      Fail(CannotOpenText());
      return false;
    }
    if (!context.ExtractMember("install.txt", extracted)) {
      Fail(ExtractFailedText());
      return false;
    }
  }
  if (!settings_.LoadFromFile(extracted)) {
    Fail(LoadFailedText());
    return false;
  }
  if (!settings_.Validate()) return false;
  packagePath_ = std::string(path);
  return true;
}

InstallKind TPackageInstaller::Kind() const {
  if (settings_.UpdateFlag) return InstallKind::Update;
  if (list_ && list_->IndexOfId(settings_.TavloId) >= 0) return InstallKind::Overwrite;
  return InstallKind::New;
}

std::string TPackageInstaller::TitleCaption() const {
  return Sj("「") + settings_.Title + Sj("」をインストールします");
}

std::string TPackageInstaller::KindCaption() const {
  switch (Kind()) {
    case InstallKind::Update: return Sj("種別：アップデートインストール");
    case InstallKind::Overwrite: return Sj("種別：上書きインストール");
    case InstallKind::New: break;
  }
  return Sj("種別：新規インストール");
}

std::string TPackageInstaller::Destination() const {
  if (list_) {
    if (const auto* entry = list_->Item(list_->IndexOfId(settings_.TavloId)))
      return WithTrailingBackslash(ExtractFolder(entry->InstallFile));
  }
  const std::string base = managerFolder_ + settings_.InstallFolder;
  std::string dest = base + PathDelim;
  for (int n = 1; platform::FileExists(dest + "install.txt"); ++n)
    dest = base + "(" + std::to_string(n) + ")" + PathDelim;
  return dest;
}

bool TPackageInstaller::UpdateCheck(InstallContext& context, const std::string& target) const {
  for (const auto& id : settings_.UpdateId) {
    if (UpdateIdAccepts(id, target)) {
      if (context.OpenPreviousBuild(target)) return true;
      break;
    }
  }
  Fail(UnsupportedUpdateText());
  return false;
}

bool TPackageInstaller::Commit(const std::string& dest, const std::string& build, const std::string& target,
                               const std::vector<std::pair<std::string, std::string>>& staged) const {
  for (const auto& [work, name] : staged) RenameOver(work, name);
  if (!RenameOver(build, target)) return false;
  const std::string extracted = managerFolder_ + "_install.txt";
  if (!CopyFileReplacing(extracted, dest + "install.txt")) return false;
  RemoveQuietly(extracted);
  return true;
}

bool TPackageInstaller::Install(const TStepNotifier& notify) {
  notify_ = &notify;
  struct TReset {
    const TStepNotifier*& slot;
    ~TReset() { slot = nullptr; }
  } reset{notify_};
  if (!list_ || packagePath_.empty()) return false;

  const std::string dest = Destination();
  const std::string build = dest + "make_tvp.tmp";
  const std::string target = dest + settings_.TargetFile;
  const std::string entryWork = dest + "$LHTEMP$.TMP";
  const std::string dataWork = dest + "$LDTEMP$.TMP";

  std::vector<std::pair<std::string, std::string>> staged;  // work file, final name
  bool buildBegun = false;
  InstallContext context;
  const auto abandon = [&](const std::string& text) {
    context.CloseContext();
    if (buildBegun) RemoveQuietly(build);
    for (const auto& entry : staged) RemoveQuietly(entry.first);
    Fail(text);
    return false;
  };

  if (!context.OpenPackage(packagePath_)) return abandon(CannotOpenText());
  if (settings_.UpdateFlag) {
    Notify(InstallStep::UpdateCheck, StepStyle::Bold);
    if (!UpdateCheck(context, target)) {
      context.CloseContext();
      return false;
    }
  } else {
    Notify(InstallStep::UpdateCheck, StepStyle::StruckOut);
  }

  try {
    CreateFolderPath(dest);
  } catch (const EInOutError&) {
    return abandon(CannotCreateText());
  }
  if (!context.BeginBuild(build, settings_.HeaderId, entryWork, dataWork)) return abandon(CannotCreateText());
  buildBegun = true;

  Notify(InstallStep::PackageAdd, StepStyle::Bold);
  for (const auto& name : settings_.PackageFile)
    if (!context.AddMember(name)) return abandon(DamagedText());

  Notify(InstallStep::FileCopy, StepStyle::Bold);
  for (const auto& name : settings_.CopyFile) {
    const std::string work = dest + name + std::string(kStagedSuffix);
    staged.emplace_back(work, dest + name);
    if (!context.ExtractMember(name, work)) return abandon(DamagedText());
  }

  if (!context.CloseContext()) return abandon(CannotCreateText());
  if (!Commit(dest, build, target, staged)) return abandon(CannotCreateText());

  Notify(InstallStep::CreateShortcut, StepStyle::Bold);
  CreateTitleShortcut(settings_, dest, Category);

  Notify(InstallStep::MakeUninstall, StepStyle::Bold);
  return true;
}

// ---- uninstalling

bool UninstallTitle(std::string_view installFile, std::string_view category) {
  TInstallConfig settings;
  if (!settings.LoadFromFile(installFile) || !settings.Validate()) return false;
  const std::string folder = ExtractFolder(installFile);
  RemoveQuietly(folder + "install.txt");
  RemoveQuietly(folder + settings.TargetFile);
  for (const auto& name : settings.CopyFile) RemoveQuietly(folder + name);
  if (!category.empty()) DeleteTitleShortcut(category, settings);
  return true;
}

}  // namespace tavlo
