// tvlink: lists, extracts and creates Linkage archives from the command line.
// Arguments and printed names are UTF-8; names inside archives are CP932.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "linkage/Linkage.h"
#include "linkage/LinkageExtract.h"
#include "platform/MessageBox.h"

namespace fs = std::filesystem;

namespace tavlo {
namespace {

// Scripts can tell the outcomes apart: 1 means that the work on an archive failed, 2 that the
// command line was wrong.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage:\n"
    "  tvlink list ARCHIVE\n"
    "      one line per member: name, flags (hex), stored size, separated by tabs\n"
    "  tvlink extract ARCHIVE [MEMBER] [-C DIR]\n"
    "      writes one member (or all) into DIR (default: the current folder),\n"
    "      expanding compressed members; of several members with the same name\n"
    "      only the first is extracted\n"
    "  tvlink create ARCHIVE --signature SIG [--comment TEXT] [--compress|--store] FILE...\n"
    "      members are named like the files; --compress and --store apply to the\n"
    "      files after them (default --store); SIG is at most 8 bytes\n"
    "  tvlink --help\n";

// With a null problem this is the help that was asked for: it goes to stdout and counts as
// success. Otherwise the problem and the usage go to stderr.
int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "tvlink: %s\n", problem);
  std::fputs(kUsage, problem ? stderr : stdout);
  return problem ? kExitUsage : kExitOk;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "tvlink: %s\n", message.c_str());
  return kExitFailed;
}

// UTF-8 argument -> CP932 text; nothing when it has characters CP932 lacks.
std::optional<std::string> ToCp932(std::string_view utf8) {
  std::string cp932 = platform::Utf8ToCp932(utf8);
  // The text is converted back and compared, so a character that was replaced or lost on the way
  // shows up as a difference. Callers then refuse the name instead of working with an altered one.
  if (platform::Cp932ToUtf8(cp932) != utf8) return std::nullopt;
  return cp932;
}

int List(const std::string& archive) {
  const auto path = ToCp932(archive);
  linkage::LinkageReader reader(linkage::LinkageMode::Manager);
  // The path is tested first, so it is not dereferenced when the conversion failed.
  if (!path || !reader.OpenArchive(*path)) return Fail("cannot open " + archive);
  for (uint32_t i = 0; i < reader.Count(); ++i) {
    const auto entry = reader.ReadEntry(i);
    // The archive announced more entries than can be read. The lines already printed stay, but the
    // exit code reports the failure.
    if (!entry) return Fail("entry table cut short after " + std::to_string(i) + " entries");
    std::printf("%s\t0x%08X\t%u\n", platform::Cp932ToUtf8(entry->Name).c_str(), entry->Flags, entry->Size);
  }
  return kExitOk;
}

// Prints why a member failed and returns false, so that Extract can go on with the next one and
// still end with a failure code.
bool ExtractOne(linkage::LinkageReader& reader, const linkage::LinkageEntry& entry, const platform::TFileDescriptor& dir) {
  const std::string name = platform::Cp932ToUtf8(entry.Name);
  switch (linkage::ExtractEntryBelow(reader, entry, dir)) {
    case linkage::LinkageExtractResult::Extracted: return true;
    case linkage::LinkageExtractResult::BadName: std::fprintf(stderr, "tvlink: refusing member name %s\n", name.c_str()); break;
    case linkage::LinkageExtractResult::Damaged: std::fprintf(stderr, "tvlink: damaged member %s\n", name.c_str()); break;
    case linkage::LinkageExtractResult::CannotWrite: std::fprintf(stderr, "tvlink: cannot extract %s\n", name.c_str()); break;
  }
  return false;
}

int Extract(const std::vector<std::string>& args) {
  std::optional<std::string> archive, member;
  fs::path dir = ".";
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-C") {
      // The step moves i on to the option's value, and reaching the end means there is none. As -C
      // is looked for at each position, it may stand before, between or after the archive and the
      // member, and the last one given counts.
      if (++i == args.size()) return Usage("-C needs a folder");
      dir = args[i];
    } else if (!archive) {
      archive = args[i];
    } else if (!member) {
      member = args[i];
    } else {
      return Usage("too many arguments for extract");
    }
  }
  if (!archive) return Usage("extract needs an archive");
  const auto path = ToCp932(*archive);
  linkage::LinkageReader reader(linkage::LinkageMode::Player);
  if (!path || !reader.OpenArchive(*path)) return Fail("cannot open " + *archive);
  std::error_code error;
  // The error code keeps this from throwing and is not looked at: if the folder could not be made,
  // opening it below fails and is reported there.
  fs::create_directories(dir, error);
  const auto dirPath = ToCp932(dir.string());
  const platform::TFileDescriptor folder = dirPath ? platform::OpenFolder(*dirPath) : platform::TFileDescriptor();
  if (!folder) return Fail("cannot open the folder " + dir.string());
  if (member) {
    const auto name = ToCp932(*member);
    // A name that CP932 cannot hold cannot be in the archive, so it leads to the same message as a
    // name that is not found.
    const auto entry = name ? reader.FindEntry(*name) : std::nullopt;
    if (!entry) return Fail("no member " + *member);
    return ExtractOne(reader, *entry, folder) ? kExitOk : kExitFailed;
  }
  bool ok = true;
  // Names dealt with so far. They are compared with LinkageNamesMatch and not with ==, so that the
  // archive's own rule decides which names are the same.
  std::vector<std::string> done;
  for (uint32_t i = 0; i < reader.Count(); ++i) {
    const auto entry = reader.ReadEntry(i);
    if (!entry) return Fail("entry table cut short after " + std::to_string(i) + " entries");
    bool seen = false;
    for (const auto& name : done) seen = seen || linkage::LinkageNamesMatch(name, entry->Name);
    if (seen) continue;
    // The name is noted before the extraction, so a later member of the same name is skipped even
    // when the first one fails.
    done.push_back(entry->Name);
    // ExtractOne stands to the left of &&, so it still runs after an earlier member has failed.
    ok = ExtractOne(reader, *entry, folder) && ok;
  }
  return ok ? kExitOk : kExitFailed;
}

int Create(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("create needs an archive");
  // The first argument is taken as the archive without a look at its form, so options have to come
  // after it.
  const std::string& archive = args[0];
  std::optional<std::string> signature, comment;
  struct Input {
    std::string file;
    bool compress;
  };
  std::vector<Input> inputs;
  // The setting in force is stored with each file as it is met. In "a --compress b --store c", a
  // and c are stored and b is compressed.
  bool compress = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--signature" || arg == "--comment") {
      if (++i == args.size()) return Usage("option needs a value");
      (arg == "--signature" ? signature : comment) = args[i];
    } else if (arg == "--compress" || arg == "--store") {
      compress = arg == "--compress";
    } else if (arg.starts_with("--")) {
      return Usage(("unknown option " + arg).c_str());
    } else {
      inputs.push_back({arg, compress});
    }
  }
  if (!signature) return Usage("create needs --signature");
  const auto sig = ToCp932(*signature);
  // The limit is checked after the conversion, as it counts CP932 bytes: four double-byte
  // characters already fill the 8.
  if (!sig || sig->size() > linkage::kLinkageSignatureSize) return Fail("signature must be at most 8 bytes");
  const auto path = ToCp932(archive);
  if (!path) return Fail("archive path cannot be written in CP932");

  linkage::LinkageWriter writer;
  writer.SetSignature(*sig);
  if (comment) {
    const auto text = ToCp932(*comment);
    // One byte of the comment field is left free, which makes the limit 255.
    if (!text || text->size() > linkage::kLinkageCommentSize - 1) return Fail("comment must be at most 255 bytes");
    writer.SetComment(*text);
  }
  // The temporary files take the archive's path plus a suffix, so they lie in the same folder as
  // the archive.
  if (!writer.BeginArchive(*path, *path + ".$LHTEMP$.TMP", *path + ".$LDTEMP$.TMP")) {
    return Fail("cannot create " + archive);
  }
  for (const auto& input : inputs) {
    // The member gets the last part of the path alone, so "art/title.bmp" goes in as "title.bmp".
    // Files of the same name from two folders thus give two members of one name, of which extract
    // writes the first.
    const auto name = ToCp932(fs::path(input.file).filename().string());
    const auto file = ToCp932(input.file);
    std::string problem;
    if (!name || !file) {
      problem = "name cannot be written in CP932: " + input.file;
    } else if (name->size() > linkage::kLinkageMaxNameLength) {
      problem = "member name longer than 255 bytes: " + input.file;
    } else if (!writer.AddFile(*name, *file, input.compress)) {
      problem = "cannot add " + input.file;
    }
    if (!problem.empty()) {
      // The archive is finished before it is removed, so that the writer is done with the file.
      // Its result does not matter here, as no partial archive is to be left behind.
      writer.FinishArchive();
      std::error_code error;
      fs::remove(archive, error);
      return Fail(problem);
    }
  }
  // Adding the files is not enough for success: a failure while the archive is completed is
  // reported as well.
  if (!writer.FinishArchive()) return Fail("cannot write " + archive);
  return kExitOk;
}

int Run(int argc, char** argv) {
  // Set before a command is chosen, so that it holds for all the archive work below.
  platform::SetUnattended(true);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("no command");
  const std::string command = args[0];
  // With the command's own name gone, the functions find their first argument at index 0.
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") return Usage(nullptr);
  if (command == "list") return args.size() == 1 ? List(args[0]) : Usage("list needs one archive");
  if (command == "extract") return Extract(args);
  if (command == "create") return Create(args);
  return Usage(("unknown command " + command).c_str());
}

}  // namespace
}  // namespace tavlo

int main(int argc, char** argv) { return tavlo::Run(argc, argv); }
