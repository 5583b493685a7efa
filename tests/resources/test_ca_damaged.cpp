// Packed titles whose members are damaged: a damaged script stops the
// opening with a box, a damaged picture does not load.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "linkage/Linkage.h"
#include "platform/MessageBox.h"
#include "player/script/Tvs_ctrl.h"
#include "player/resources/ca_ctrl.h"
#include "tests/support/BoxRecorder.h"
#include "tests/support/TempDir.h"

namespace tavlo::player {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;

// One command line on page p, so a document that was read whole reports a line count of 1.
const std::string kScript =
    "///\r\n<Head=\"Tavlo\">\r\n<Head End>\r\n<Book=\"b\">\r\n<Page=\"p\">\r\nMsgDlg hi\r\n<Page End>\r\n<Book End>\r\n";

// Writes the low byte first: 1 << 30 becomes 00 00 00 40. The four bytes must already exist, as
// the string is not made longer.
void PatchLE32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Skips the header and the entries before this one; the size lies 268 bytes into an entry.
// SizeField(1) + 4 is the first byte after entry 1's size, which the cases below use as the start
// of the script's data.
size_t SizeField(uint32_t entry) { return linkage::kLinkageHeaderSize + linkage::kLinkageEntrySize * entry + 268; }

class DamagedTitleTest : public ::testing::Test {
 protected:
  // A packed title of the script (entry 0) and a picture (entry 1), both
  // stored as they are or both compressed.
  std::string Title(bool compress) {
    const std::string path = platform::FromNativePath(root_ / "t.tvp");
    linkage::LinkageWriter writer;
    writer.SetSignature("TVL21");
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return the path.
    EXPECT_TRUE(writer.BeginArchive(path, path + ".e", path + ".d"));
    EXPECT_TRUE(writer.AddMember("Tavlo.tvs", kScript, compress));
    EXPECT_TRUE(writer.AddMember("pic.bmp", ReadBytes(std::string(TAVLO_TESTDATA) + "/bmp/rgb24.bmp"), compress));
    EXPECT_TRUE(writer.FinishArchive());
    return path;
  }
  // That title with its bytes changed by `damage`.
  std::string DamagedTitle(bool compress, const std::function<void(std::string&)>& damage) {
    const std::string path = Title(compress);
    std::string bytes = ReadBytes(platform::ToNativePath(path));
    damage(bytes);
    // The file is written anew, so a shortened title does not keep its old tail. The stream is a
    // temporary and closes at the end of this statement, before a test opens the title.
    std::ofstream(platform::ToNativePath(path), std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }

  const test::TempDir root_{"tavlo-ca-damaged"};
  test::BoxRecorder boxes_;
};

TEST_F(DamagedTitleTest, DamagedScriptStopsTheOpeningWithABox) {
  // Sizes that cannot be right give the damaged-title box, while data that does not unpack gives
  // zlib's own text.
  struct Case {
    const char* what;
    bool compress;
    std::function<void(std::string&)> damage;
    std::string box;  // empty: the title's path + the damaged-title text
  };
  // The cut leaves 20 bytes of script data and nothing of the picture. The bad-data case changes
  // the seventh byte of the compressed script and leaves the sizes alone.
  const Case cases[] = {
      {"script larger than the file", false, [](std::string& b) { PatchLE32(b, SizeField(0), 1u << 30); }, ""},
      {"title cut inside the script", false, [](std::string& b) { b.resize(SizeField(1) + 4 + 20); }, ""},
      {"compressed script larger than the file", true,
       [](std::string& b) { PatchLE32(b, SizeField(0), 1u << 30); }, ""},
      {"compressed script with bad data", true,
       [](std::string& b) { b[SizeField(1) + 4 + 6] ^= 0x55; }, "zlib decompress fail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The recorder lives as long as the test, so boxes from the case before would be counted
    // again.
    boxes_.Clear();
    const std::string path = DamagedTitle(c.compress, c.damage);
    TTavloFileCtrl document;
    TTavloAccessControl access;
    access.Document = &document;
    EXPECT_FALSE(access.Open(path));
    // Stops here when no box came, since the next line reads the first one.
    ASSERT_EQ(boxes_.Texts().size(), 1u);
    EXPECT_EQ(boxes_.Texts()[0], c.box.empty() ? path + platform::Sj("は壊れています\nTavloプレーヤーを終了します") : c.box);
  }
}

TEST_F(DamagedTitleTest, DamagedPictureDoesNotLoad) {
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compressed" : "stored");
    // The picture is the last member.
    const std::string path = DamagedTitle(compress, [](std::string& b) { b.resize(b.size() - 10); });
    TTavloFileCtrl document;
    TTavloAccessControl access;
    access.Document = &document;
    // Only the end of the last member is gone. The script comes before it and is whole, so the
    // title opens and the damage shows when the picture is asked for.
    ASSERT_TRUE(access.Open(path));
    EXPECT_EQ(document.GetPageLineCount("b", "p"), 1);
    platform::TBitmap bitmap;
    EXPECT_FALSE(access.LoadPicture("pic.bmp", bitmap));
    access.Close();
  }
}

// The quiet loader, run on a thread of its own, gives what LoadPicture gives
// and never a box; LoadPicture still tells of a damaged picture.
TEST_F(DamagedTitleTest, QuietBitmapLoaderLoadsAsLoadPictureWithoutBoxes) {
  struct Case {
    const char* what;
    bool compress;
    std::function<void(std::string&)> damage;
    bool loads;
    std::vector<std::string> pictureBoxes;  // of LoadPicture
  };
  // Changed bits in a stored picture go unnoticed and it still loads, since both loaders read the
  // same altered bytes. The same change inside compressed data breaks the unpacking and gives a
  // box; a picture cut short fails without one, even in LoadPicture.
  const Case cases[] = {
      {"stored", false, [](std::string&) {}, true, {}},
      {"compressed", true, [](std::string&) {}, true, {}},
      {"stored picture with changed bits", false, [](std::string& b) { b[b.size() - 100] ^= 0x55; }, true, {}},
      {"compressed picture with bad data", true, [](std::string& b) { b[b.size() - 7000] ^= 0x55; }, false,
       {"zlib decompress fail"}},
      {"picture cut short", true, [](std::string& b) { b.resize(b.size() - 10); }, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = DamagedTitle(c.compress, c.damage);
    TTavloFileCtrl document;
    TTavloAccessControl access;
    access.Document = &document;
    ASSERT_TRUE(access.Open(path));
    // Boxes from the opening must not count towards those of the loaders.
    boxes_.Clear();
    const auto load = access.QuietBitmapLoader("PIC.BMP");
    // The loader can be empty, and calling an empty one would throw, so it is tested first.
    ASSERT_TRUE(load);
    platform::TBitmap quiet;
    // launch::async forces a separate thread instead of a delayed call on this one. get() waits
    // for it, so quiet is complete before it is read below.
    EXPECT_EQ(std::async(std::launch::async, [&] { return load(quiet); }).get(), c.loads);
    // Must come before LoadPicture, which may add a box of its own for the same picture.
    EXPECT_TRUE(boxes_.Texts().empty());
    platform::TBitmap usual;
    EXPECT_EQ(access.LoadPicture("PIC.BMP", usual), c.loads);
    EXPECT_EQ(boxes_.Texts(), c.pictureBoxes);
    if (c.loads) {
      EXPECT_EQ(quiet.Width, usual.Width);
      EXPECT_EQ(quiet.Height, usual.Height);
      // Equal pixels alone would also hold for two empty bitmaps, hence the check on Empty below.
      EXPECT_EQ(quiet.Pixels, usual.Pixels);
      EXPECT_FALSE(quiet.Empty());
    }
    access.Close();
  }
}

// A plain title's pictures lie beside it; no BMP, nothing to load: no loader.
TEST_F(DamagedTitleTest, QuietBitmapLoaderOfAPlainTitle) {
  test::WriteBytes(root_ / "plain.tvs", kScript);
  // The name on disk, Pic.bmp, and the one asked for, pic.BMP, differ in case on purpose.
  fs::copy_file(std::string(TAVLO_TESTDATA) + "/bmp/rgb24.bmp", root_ / "Pic.bmp");
  test::WriteBytes(root_ / "bad.bmp", "not a picture");
  TTavloFileCtrl document;
  TTavloAccessControl access;
  access.Document = &document;
  ASSERT_TRUE(access.Open(platform::FromNativePath(root_ / "plain.tvs")));
  const auto load = access.QuietBitmapLoader("pic.BMP");
  ASSERT_TRUE(load);
  platform::TBitmap quiet, usual;
  EXPECT_TRUE(load(quiet));
  ASSERT_TRUE(access.LoadPicture("pic.BMP", usual));
  EXPECT_EQ(quiet.Pixels, usual.Pixels);
  // The file exists and has the right extension, so there is a loader; that its contents are no
  // picture shows when the loader is called.
  const auto bad = access.QuietBitmapLoader("bad.bmp");
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad(quiet));
  // No loader at all here, unlike bad.bmp: the first name matches no file, and the second is not a
  // BMP name.
  EXPECT_FALSE(access.QuietBitmapLoader("missing.bmp"));
  EXPECT_FALSE(access.QuietBitmapLoader("Pic.png"));
  EXPECT_TRUE(boxes_.Texts().empty());
  access.Close();
}

}  // namespace
}  // namespace tavlo::player
