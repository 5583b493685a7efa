// tvpack: makes an install (.tvi) or update (.tvu) package from a folder
// that holds an install.txt and the files it names.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "platform/FileSystem.h"
#include "manager/Inst_cfg.h"
#include "linkage/Linkage.h"

namespace {

constexpr const char* kUsage =
    "Usage: tvpack [--compress] [-o PACKAGE] FOLDER\n"
    "Packs FOLDER/install.txt and the files named by its packagefile(N) and\n"
    "copyfile(N) lists into a package. Names are relative to FOLDER (\"\\\" or\n"
    "\"/\" between folders).\n"
    "\n"
    "  -o PACKAGE   the package to write; default FOLDER.tvi, or FOLDER.tvu\n"
    "               when install.txt sets updateflag\n"
    "  --compress   store the packagefile members compressed (install.txt and\n"
    "               the copyfile members are always stored as they are)\n"
    "\n"
    "In an update package, packagefile members missing from FOLDER are left\n"
    "out; the installation takes them from the installed title package.\n";

struct TOptions {
  bool compress = false;
  std::string output;
  std::string folder;
};

bool Parse(int argc, char** argv, TOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--compress") {
      options.compress = true;
    } else if (argument == "-o" && i + 1 < argc) {
      options.output = argv[++i];
    } else if (!argument.empty() && argument[0] == '-') {
      return false;
    } else if (options.folder.empty()) {
      options.folder = argument;
    } else {
      return false;
    }
  }
  return !options.folder.empty();
}

std::string MemberPath(const std::string& folder, const std::string& name) {
  return tavlo::platform::FromNativePath(folder) + "/" + name;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!Parse(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  while (options.folder.size() > 1 && options.folder.back() == '/') options.folder.pop_back();
  const std::string settingsFile = MemberPath(options.folder, "install.txt");
  tavlo::manager::TInstallConfig settings;
  if (!settings.LoadFromFile(settingsFile)) {
    std::fprintf(stderr, "tvpack: cannot read %s/install.txt\n", options.folder.c_str());
    return 1;
  }
  if (options.output.empty()) options.output = options.folder + (settings.UpdateFlag ? ".tvu" : ".tvi");

  tavlo::linkage::LinkageWriter writer;
  writer.SetSignature(settings.UpdateFlag ? "TVU" : "TVI");
  const std::string output = tavlo::platform::FromNativePath(options.output);
  if (!writer.BeginArchive(output, output + ".$LH$", output + ".$LD$")) {
    std::fprintf(stderr, "tvpack: cannot create %s\n", options.output.c_str());
    return 1;
  }
  std::set<std::string> added;
  bool ok = writer.AddFile("install.txt", settingsFile, false);
  added.insert("install.txt");
  // A name is counted once it is in the archive; an update may leave out
  // package files (the installed build supplies them), never copy files.
  const auto add = [&](const std::string& name, bool compress, bool optional) {
    if (added.count(name)) return;
    if (!tavlo::manager::IsPlainRelativeName(name)) {
      std::fprintf(stderr, "tvpack: refusing a name that leaves the folder: %s\n",
                   tavlo::platform::ToNativePath(name).c_str());
      ok = false;
      return;
    }
    const std::string path = MemberPath(options.folder, name);
    if (!tavlo::platform::FileExists(path)) {
      if (optional) return;
      std::fprintf(stderr, "tvpack: missing file %s\n", tavlo::platform::ToNativePath(path).c_str());
      ok = false;
      return;
    }
    if (!writer.AddFile(name, path, compress)) {
      std::fprintf(stderr, "tvpack: cannot add %s\n", tavlo::platform::ToNativePath(name).c_str());
      ok = false;
      return;
    }
    added.insert(name);
  };
  const std::set<std::string> plain(settings.CopyFile.begin(), settings.CopyFile.end());
  for (const auto& name : settings.PackageFile)
    add(name, options.compress && !plain.count(name), settings.UpdateFlag);
  for (const auto& name : settings.CopyFile) add(name, false, false);
  ok = writer.FinishArchive() && ok;
  if (!ok) {
    std::remove(options.output.c_str());
    return 1;
  }
  std::printf("%s: %u members\n", options.output.c_str(), static_cast<unsigned>(added.size()));
  return 0;
}
