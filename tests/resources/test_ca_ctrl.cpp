/*
 * Opens plain and packed titles through TTavloAccessControl and checks what it then reports, loads
 * and saves. Each test writes a title into a temporary folder, as a bare script or as a package
 * built with LinkageWriter, and opens it; the parsed script ends up in the TTavloFileCtrl that
 * Document points to, which must be set before Open. BoxRecorder collects the message boxes and
 * supplies answers to them. Close writes the title's settings, which a later Open reads back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "linkage/Linkage.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "player/script/Tvs_ctrl.h"
#include "player/resources/ca_ctrl.h"
#include "tests/support/BoxRecorder.h"
#include "tests/support/TempDir.h"

using namespace tavlo;
using namespace tavlo::platform;
using namespace tavlo::linkage;
using namespace tavlo::player;
using tavlo::test::BoxRecorder;
using tavlo::test::ReadBytes;
using tavlo::test::TempDir;
using tavlo::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

// Page p of book b gets one command line, which is why the tests expect a line count of 1. Extra
// head lines must bring their own line ends, and an empty first argument leaves out the opening
// mark that Open asks about.
std::string Script(std::string_view headExtra = "", std::string_view first = "///\r\n") {
  return std::string(first) + "<Head=\"Tavlo\">\r\n" + std::string(headExtra) +
         "<Head End>\r\n<Book=\"b\">\r\n<Page=\"p\">\r\nMsgDlg hi\r\n<Page End>\r\n<Book End>\r\n";
}

class AccessTest : public ::testing::Test {
 protected:
  AccessTest() { access.Document = &document; }
  std::string Path(const std::string& name) const { return root / name; }
  // The same path in the encoding the library's calls take; Path is for the tests' own file
  // access.
  std::string Cp(const std::string& name) const { return FromNativePath(Path(name)); }

  std::string Bmp() const { return ReadBytes(std::string(TAVLO_TESTDATA) + "/bmp/rgb24.bmp"); }

  // The calls must come in this order: begin, add the members, finish. A failed ASSERT leaves only
  // this helper, so the calling test goes on and fails later at its own Open.
  void MakePackage(const std::string& name, const std::string& script, bool compress) {
    LinkageWriter writer;
    writer.SetSignature("TVL21ABC");
    ASSERT_TRUE(writer.BeginArchive(Cp(name), Cp("entries.tmp"), Cp("data.tmp")));
    ASSERT_TRUE(writer.AddMember("Tavlo.tvs", script, compress));
    ASSERT_TRUE(writer.AddMember("pic.bmp", Bmp(), compress));
    ASSERT_TRUE(writer.FinishArchive());
  }

  // Members are destroyed in reverse order, so access goes before the document it points to, and
  // the folder goes last.
  const TempDir root{"tavlo-ca"};
  TTavloFileCtrl document;
  TTavloAccessControl access;
};

}  // namespace

TEST_F(AccessTest, PlainScriptOpensAndKnowsItsFolderAndSaveFile) {
  WriteBytes(Path("story.tvs"), Script());
  BoxRecorder boxes;
  ASSERT_TRUE(access.Open(Cp("story.tvs")));
  EXPECT_TRUE(boxes.Texts().empty());
  // Cp("") is the folder with its closing slash, so the title folder is expected to carry one as
  // well.
  EXPECT_EQ(access.GetTitleDir(), Cp("") );
  EXPECT_EQ(access.GetSaveFileName(), "story.sav");
  EXPECT_EQ(document.GetPageLineCount("b", "p"), 1);
  EXPECT_TRUE(access.UseMusic);
  EXPECT_TRUE(access.UseSound);
  EXPECT_FALSE(access.DisplayChange);
}

TEST_F(AccessTest, SaveFileSettingTakesOnlyTheFileName) {
  // The setting names a folder and another extension; both are dropped, so x\slot.dat becomes
  // slot.sav.
  WriteBytes(Path("story.tvp.tvs"), Script("SaveFile=x\\slot.dat\r\n"));
  ASSERT_TRUE(access.Open(Cp("story.tvp.tvs")));
  EXPECT_EQ(access.GetSaveFileName(), "slot.sav");
}

TEST_F(AccessTest, HeaderChecksAskAndAbortEnds) {
  // A case that expects no box is given the answer Abort, so a question asked by mistake would
  // also stop the opening. Version 16 passes silently and 17 asks; a version that is not a number
  // passes without a question.
  struct Case {
    const char* name;
    std::string script;
    BoxAnswer answer;
    bool opens;
    size_t boxes;
  } cases[] = {
      {"head-ignore.tvs", Script("", ""), BoxAnswer::Ignore, true, 1},
      {"head-abort.tvs", Script("", ""), BoxAnswer::Abort, false, 1},
      {"cmdver16.tvs", Script("CmdVer=16\r\n"), BoxAnswer::Abort, true, 0},
      {"cmdver17.tvs", Script("CmdVer=17\r\n"), BoxAnswer::Ignore, true, 1},
      {"cmdver17-abort.tvs", Script("CmdVer=17\r\n"), BoxAnswer::Abort, false, 1},
      {"cmdverx.tvs", Script("CmdVer=x\r\n"), BoxAnswer::Abort, true, 0},
      {"filetype.tvs", Script("FileType=TVL20\r\n"), BoxAnswer::Ignore, true, 1},
  };
  for (const auto& c : cases) {
    WriteBytes(Path(c.name), c.script);
    // Fresh objects for each case keep one script's contents and settings out of the next.
    TTavloFileCtrl doc;
    TTavloAccessControl a;
    a.Document = &doc;
    BoxRecorder boxes;
    boxes.Answer(BoxButtons::AbortIgnore, c.answer);
    EXPECT_EQ(a.Open(Cp(c.name)), c.opens) << c.name;
    EXPECT_EQ(boxes.Texts().size(), c.boxes) << c.name;
  }
}

TEST_F(AccessTest, MissingTitleAndMissingDocumentAreReported) {
  BoxRecorder boxes;
  EXPECT_FALSE(access.Open(Cp("nothing.tvp")));
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0], Cp("nothing.tvp") + Sj("が見つかりません\nTavloプレーヤーを終了します"));
  // This one has no Document, which is reported before the missing title is.
  TTavloAccessControl bare;
  EXPECT_FALSE(bare.Open(Cp("nothing.tvp")));
  EXPECT_EQ(boxes.Texts().back(), "error: TTavloAccessControl - TavloFileCtrl is null");
}

TEST_F(AccessTest, PackedTitlesOpenWhateverTheirExtensionAndLoadMembers) {
  for (const bool compress : {false, true}) {
    // The compressed package is deliberately named .tvs, the extension of a plain script, so it
    // opens only if its contents decide the kind.
    const std::string name = compress ? "zipped.tvs" : "story.tvp";
    MakePackage(name, Script(), compress);
    WriteBytes(Path("beside.bmp"), Bmp());
    WriteBytes(Path("music.mid"), "MThd");
    TTavloFileCtrl doc;
    TTavloAccessControl a;
    a.Document = &doc;
    ASSERT_TRUE(a.Open(Cp(name))) << name;
    EXPECT_EQ(doc.GetPageLineCount("b", "p"), 1);
    TBitmap bitmap;
    EXPECT_TRUE(a.LoadPicture("Pic.BMP", bitmap));  // member pic.bmp, any case
    EXPECT_EQ(bitmap.Width, 127);
    // The file does exist on disk. For a packed title LoadPicture looks among the members, while
    // ResolveFile below finds files beside the package.
    EXPECT_FALSE(a.LoadPicture("beside.bmp", bitmap));  // only members count
    EXPECT_NE(a.ResolveFile("MUSIC.MID"), kNoEntry);  // files beside the package
    a.Close();
  }
}

TEST_F(AccessTest, PackageWithoutScriptLeavesTheDocumentEmpty) {
  LinkageWriter writer;
  ASSERT_TRUE(writer.BeginArchive(Cp("empty.tvp"), Cp("e.tmp"), Cp("d.tmp")));
  ASSERT_TRUE(writer.AddMember("other.txt", "x", false));
  ASSERT_TRUE(writer.FinishArchive());
  // The archive starts with the default signature; give it the packed-title one.
  std::string bytes = ReadBytes(Path("empty.tvp"));
  // Same length in and out, so the offsets in the rest of the archive stay right.
  bytes.replace(0, 5, "TVL21");
  WriteBytes(Path("empty.tvp"), bytes);
  ASSERT_TRUE(access.Open(Cp("empty.tvp")));
  // No script is not a failure to open: the document is just empty, and asking for a page it lacks
  // gives 0.
  EXPECT_EQ(document.GetPageLineCount(Sj("スタートブック"), Sj("スタートページ")), 0);
}

TEST_F(AccessTest, FilesResolveInTheDataFolderFirstWithoutRegardToCase) {
  WriteBytes(Path("T/story.tvs"), Script("DataDirectory=data\r\n"));
  WriteBytes(Path("T/Data/A.BMP"), Bmp());
  WriteBytes(Path("T/b.bmp"), Bmp());
  // A decoy: the title folder holds the exact name but no picture, so LoadPicture below succeeds
  // only if Data/A.BMP is taken first.
  WriteBytes(Path("T/a.bmp"), "not a picture");
  ASSERT_TRUE(access.Open(Cp("T/story.tvs")));
  // The data folder keeps the script's spelling, data, while ResolveFile gives the name found on
  // disk, Data.
  EXPECT_EQ(access.GetDataDir(), Cp("T/") + "data\\");
  EXPECT_EQ(access.ResolveFile("a.bmp"), Cp("T/Data/A.BMP"));
  // Not in the data folder, so the search falls back to the title's own.
  EXPECT_EQ(access.ResolveFile("B.bmp"), Cp("T/b.bmp"));
  EXPECT_EQ(access.ResolveFile("none.bmp"), std::string(kNoEntry));
  TBitmap bitmap;
  EXPECT_TRUE(access.LoadPicture("a.bmp", bitmap));
  EXPECT_FALSE(access.LoadPicture("none.bmp", bitmap));
}

TEST_F(AccessTest, DoubleByteFolderNamesKeepTheirTrailBytes) {
  // "ソ" ends in 0x5C; the folder part must not be cut inside it.
  WriteBytes(Path("ソフト/story.tvs"), Script());
  WriteBytes(Path("ソフト/pic.bmp"), Bmp());
  ASSERT_TRUE(access.Open(Cp("ソフト/story.tvs")));
  EXPECT_EQ(access.GetTitleDir(), Cp("ソフト/"));
  TBitmap bitmap;
  EXPECT_TRUE(access.LoadPicture("pic.bmp", bitmap));
}

TEST_F(AccessTest, SettingsFileRoundTrips) {
  WriteBytes(Path("story.tvs"), Script());
  {
    ASSERT_TRUE(access.Open(Cp("story.tvs")));
    // Both values differ from the defaults, so reading them back proves they came from the file.
    // UseSound stays as it was and must be written all the same.
    access.UseMusic = false;
    access.DisplayChange = true;
    access.Close();
  }
  TIniFile ini(Cp("story.ini"));
  EXPECT_EQ(ini.ReadSection("System"),
            (std::vector<std::string>{"UseMusic", "UseSound", "DisplayChange"}));
  TTavloFileCtrl doc;
  TTavloAccessControl again;
  again.Document = &doc;
  ASSERT_TRUE(again.Open(Cp("story.tvs")));
  EXPECT_FALSE(again.UseMusic);
  EXPECT_TRUE(again.UseSound);
  EXPECT_TRUE(again.DisplayChange);
}

TEST_F(AccessTest, UnwritableSettingsDoNotStopTheShutDown) {
  WriteBytes(Path("story.tvs"), Script());
  ASSERT_TRUE(access.Open(Cp("story.tvs")));
  // Made after Open, so that just the writing in Close runs into it.
  fs::create_directories(Path("story.ini"));  // a folder where the file should go
  access.Close();  // says so on stderr and returns
  EXPECT_TRUE(fs::is_directory(Path("story.ini")));
}
