// A manager world for one test in a temporary folder (XDG folders, the
// registry, the manager folder), message boxes recorded, and packages made
// with the archive writer.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "manager/Addpath.h"
#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "linkage/Linkage.h"
#include "platform/MessageBox.h"
#include "tests/support/BoxRecorder.h"
#include "tests/support/TempDir.h"

namespace tavlo::test {

// One archive member for MakePackage. Leaving out the last value, as in {"readme.txt", "read me"},
// passes compress as false to the writer.
struct TMember {
  std::string name;
  std::string bytes;
  bool compress = false;
};

class MgrTest : public ::testing::Test {
 public:
  // install.txt lines in CR LF.
  static std::string InstallTxt(const std::vector<std::string>& lines) {
    std::string text;
    // The last line gets its CR LF too: {"a", "b"} gives "a\r\nb\r\n", and an empty list gives an
    // empty text.
    for (const auto& line : lines) text += line + "\r\n";
    return text;
  }

 protected:
  void SetUp() override {
    // root_ comes first because the XDG folders and the manager folder below are built from it. A
    // further SetUp after TearDown moves to a new folder. The variables are set for the whole
    // process, so programs started by a test inherit them.
    root_ = folder_.emplace("tavlo-mgrui").Path();
    ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    platform::SetUnattended(true);
    manager::SetManagerFolder(root_ + "/mgr");
  }

  void TearDown() override {
    // The manager folder is a setting of the process, not of the fixture, so it is cleared before
    // the folder it names is deleted.
    manager::SetManagerFolder("");
    folder_.reset();
  }

  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
  // Without an argument the result ends in a slash, unlike the path given to SetManagerFolder.
  std::string Mgr(const std::string& relative = "") const { return root_ + "/mgr/" + relative; }

  static void Write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be read at once. Earlier contents are replaced.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string; use Exists where that difference
    // matters.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Follows links, so a link whose target is gone counts as missing.
  static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

  static std::string BaseSettings(const std::string& folder = "Game", const std::string& id = "T1") {
    return InstallTxt({"version=1", "headerid=TVL21", "installfolder=" + folder, "targetfile=game.tvp",
                       "tavloid=" + id, "packageid=P1", "title=" + platform::Sj("テスト"),
                       "packagefile(0)=Tavlo.tvs", "packagefile(1)=pic.bmp", "copyfile(0)=readme.txt"});
  }

  // Returns void because the ASSERT macros need it. A failure leaves only this function; the
  // caller goes on unless it asks HasFatalFailure.
  static void MakePackage(const std::string& path, const std::vector<TMember>& members,
                          const std::string& signature = "TVI") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    linkage::LinkageWriter writer;
    writer.SetSignature(signature);
    // The writer gets two further paths beside the package, so the parent folder has to exist by
    // now.
    ASSERT_TRUE(writer.BeginArchive(path, path + ".lh", path + ".ld"));
    for (const auto& member : members) ASSERT_TRUE(writer.AddMember(member.name, member.bytes, member.compress));
    ASSERT_TRUE(writer.FinishArchive());
  }

  // A package with install.txt and the members of BaseSettings.
  std::string BasePackage(const std::string& name = "base.tvi", const std::string& settings = BaseSettings(),
                          const std::string& script = "script v1") {
    const std::string path = Path(name);
    // Only pic.bmp asks for compression; its 5000 equal bytes shrink well.
    MakePackage(path, {{"install.txt", settings},
                       {"Tavlo.tvs", script},
                       {"pic.bmp", std::string(5000, 'p'), true},
                       {"readme.txt", "read me"}});
    return path;
  }

  // Stored bytes of an archive's member, with its flags.
  static std::optional<std::pair<std::string, uint32_t>> Stored(const std::string& archive, const std::string& name) {
    linkage::LinkageReader reader(linkage::LinkageMode::Manager);
    // An archive that does not open, a name that is not found and a failed extraction all give
    // nullopt.
    if (!reader.OpenArchive(archive)) return std::nullopt;
    const auto entry = reader.FindEntry(name);
    if (!entry) return std::nullopt;
    std::string bytes;
    if (!reader.ExtractEntry(*entry, bytes)) return std::nullopt;
    return std::make_pair(bytes, entry->Flags);
  }
  // The member as the player sees it (expanded).
  static std::string Expanded(const std::string& archive, const std::string& name) {
    linkage::LinkageReader reader(linkage::LinkageMode::Player);
    std::string bytes;
    // A marker instead of an empty string, so that a failed read differs from an empty member.
    if (!reader.OpenArchive(archive) || !reader.ExtractToStream(name, bytes)) return "<none>";
    return bytes;
  }

  // Optional, so that SetUp can create the folder and TearDown delete it while the fixture lives
  // on.
  std::optional<TempDir> folder_;
  std::string root_;
  // Neither SetUp nor TearDown empties the recorder; a test that builds several worlds has to
  // clear it itself.
  BoxRecorder boxes_;
};

}  // namespace tavlo::test
