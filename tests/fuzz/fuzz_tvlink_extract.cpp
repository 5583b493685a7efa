// Extracting members with arbitrary names (and arbitrary entries) below a
// folder that holds links leading out of it: nothing is ever written beside
// the folder or through a link, and a member reported as extracted is a
// file below the folder holding exactly the member's bytes.
//
// Input: up to 16 lines, each a member name; the byte after each newline
// chooses the member's size (its low 5 bits) and whether its entry claims
// more than the file holds (bit 7).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "tests/fuzz/FuzzSupport.h"
#include "linkage/Linkage.h"
#include "linkage/LinkageExtract.h"
#include "platform/MessageBox.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxMembers = 16;

struct TWorld {
  std::string root, out, outside, archive;
};

const TWorld& World() {
  static const TWorld world = [] {
    TWorld w;
    w.root = fs::path(fuzz::PrivateFile("fuzz-tvlink-extract", "x")).parent_path().string();
    w.out = w.root + "/out";
    w.outside = w.root + "/outside";
    w.archive = w.root + "/t.tvp";
    fs::create_directories(w.outside);
    std::ofstream(w.outside + "/victim.txt") << "victim";
    return w;
  }();
  return world;
}

void ResetOut(const TWorld& w) {
  std::error_code ec;
  fs::remove_all(w.out, ec);
  fs::create_directories(w.out);
  fs::create_directory_symlink(w.outside, w.out + "/sub", ec);
  fs::create_symlink(w.outside + "/victim.txt", w.out + "/link.txt", ec);
  fs::create_symlink("../outside", w.out + "/up", ec);
}

void PutLE32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

struct TMember {
  std::string name;
  std::string bytes;
  bool overstated;
};

std::vector<TMember> Members(std::string_view input) {
  std::vector<TMember> members;
  while (!input.empty() && members.size() < kMaxMembers) {
    const size_t end = input.find('\n');
    TMember m;
    m.name = std::string(input.substr(0, std::min(end, tavlo::linkage::kLinkageMaxNameLength)));
    m.name.erase(std::find(m.name.begin(), m.name.end(), '\0'), m.name.end());
    unsigned char control = 0;
    if (end != std::string_view::npos && end + 1 < input.size()) control = static_cast<unsigned char>(input[end + 1]);
    m.bytes = std::string(control & 0x1F, static_cast<char>('a' + members.size()));
    m.overstated = (control & 0x80) != 0;
    members.push_back(std::move(m));
    if (end == std::string_view::npos) break;
    input.remove_prefix(std::min(input.size(), end + 2));
  }
  return members;
}

std::string Archive(const std::vector<TMember>& members) {
  std::string out("TVL21\0\0\0", 8);
  out += std::string(256, '\0');
  PutLE32(out, static_cast<uint32_t>(members.size()));
  std::string data;
  for (const auto& m : members) {
    std::string name = m.name;
    name.resize(tavlo::linkage::kLinkageNameSize, '\0');
    out += name;
    PutLE32(out, 0);
    PutLE32(out, 0);
    PutLE32(out, static_cast<uint32_t>(data.size()));
    PutLE32(out, static_cast<uint32_t>(m.bytes.size() + (m.overstated ? 1u << 20 : 0u)));
    data += m.bytes;
  }
  return out + data;
}

std::string ReadNative(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietBoxes();
  const TWorld& w = World();
  ResetOut(w);
  const auto members = Members(std::string_view(reinterpret_cast<const char*>(data), size));
  {
    std::ofstream file(w.archive, std::ios::binary | std::ios::trunc);
    const std::string bytes = Archive(members);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  tavlo::linkage::LinkageReader reader(tavlo::linkage::LinkageMode::Player);
  fuzz::Require(reader.OpenArchive(tavlo::platform::FromNativePath(w.archive)));
  const tavlo::platform::TFileDescriptor folder = tavlo::platform::OpenFolder(tavlo::platform::FromNativePath(w.out));
  fuzz::Require(folder.Valid());
  for (uint32_t i = 0; i < reader.Count(); ++i) {
    const auto entry = reader.ReadEntry(i);
    fuzz::Require(entry.has_value());
    const auto result = tavlo::linkage::ExtractEntryBelow(reader, *entry, folder);
    if (members[i].overstated) fuzz::Require(result != tavlo::linkage::LinkageExtractResult::Extracted);
    if (result == tavlo::linkage::LinkageExtractResult::Extracted) {
      // The member's own bytes, in a file below the folder.
      const auto place = tavlo::platform::PlaceBelow(folder, entry->Name);
      fuzz::Require(place.has_value());
      const tavlo::platform::TFileDescriptor file(
          ::openat(place->Folder.Get(), place->Name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      fuzz::Require(file.Valid());
      std::string bytes(members[i].bytes.size() + 1, '\0');
      const ssize_t got = ::read(file.Get(), bytes.data(), bytes.size());
      fuzz::Require(got >= 0 && bytes.substr(0, static_cast<size_t>(got)) == members[i].bytes);
    }
  }

  // Outside the folder nothing changed; inside, no work file is left.
  fuzz::Require(ReadNative(w.outside + "/victim.txt") == "victim");
  fuzz::Require(std::distance(fs::directory_iterator(w.outside), fs::directory_iterator()) == 1);
  for (const auto& entry : fs::directory_iterator(w.root)) {
    const std::string name = entry.path().filename().string();
    fuzz::Require(name == "out" || name == "outside" || name == "t.tvp");
  }
  bool workNamed = false;
  // A member may be named like the work file, in any letter case.
  for (const auto& m : members)
    workNamed = workNamed || tavlo::platform::AsciiLowerCase(m.name).find(".tvlink-") != std::string::npos;
  const std::string work = ".tvlink-" + std::to_string(::getpid()) + ".tmp";
  for (const auto& entry : fs::recursive_directory_iterator(w.out))
    fuzz::Require(workNamed || entry.path().filename().string() != work);
  return 0;
}
