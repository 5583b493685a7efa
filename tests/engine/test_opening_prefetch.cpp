// The opening picture fetched on a helper thread from the program's first
// moment: the picture the title's header names, for that title and name
// only, and never a box or an end request, whatever the title holds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "linkage/Linkage.h"
#include "platform/Bitmap.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "player/engine/OpeningPrefetch.h"
#include "tests/support/BoxRecorder.h"
#include "tests/support/TempDir.h"

namespace tavlo::player {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// A native path, so ReadBytes takes it as it stands, while platform calls get it through
// FromNativePath.
const std::string kPicture = std::string(TAVLO_TESTDATA) + "/bmp/rgb24.bmp";

// `headLines` goes in directly before <Head End>, so each of its lines must bring its own "\r\n".
// `first` is separate so that a case can leave the "///" line out by passing "".
std::string Script(const std::string& headLines, const std::string& first = "///\r\n") {
  return first + "<Head=\"Tavlo\">\r\n" + headLines +
         "<Head End>\r\n<Book=\"b\">\r\n<Page=\"p\">\r\nMsgDlg hi\r\n<Page End>\r\n<Book End>\r\n";
}

class OpeningPrefetchTest : public ::testing::Test {
 protected:
  // Native serves std::filesystem and the byte helpers, Cp the engine and platform calls. Handing
  // one side the other's form could miss the file once the path holds non-ASCII characters.
  std::string Native(const std::string& name) const { return (std::filesystem::path(root_.Path()) / name).string(); }
  std::string Cp(const std::string& name) const { return platform::FromNativePath(Native(name)); }

  // A plain title "t.tvs" beside picture `pictureName`.
  std::string Plain(const std::string& script, const std::string& pictureName = "pic.bmp") {
    WriteBytes(Native(pictureName), ReadBytes(kPicture));
    WriteBytes(Native("t.tvs"), script);
    return Cp("t.tvs");
  }
  // A packed title "t.tvp" of the script and the picture "pic.bmp".
  std::string Packed(const std::string& script, bool compress, const std::string& picture = ReadBytes(kPicture)) {
    linkage::LinkageWriter writer;
    writer.SetSignature("TVL21");
    // EXPECT rather than ASSERT, since a fatal assertion can return only from a void function. The
    // two temporary files lie in the test's own folder and go away with it.
    EXPECT_TRUE(writer.BeginArchive(Cp("t.tvp"), Cp("e.tmp"), Cp("d.tmp")));
    // The script goes in first. The bad-data case below counts on that order when it picks the
    // byte to spoil.
    EXPECT_TRUE(writer.AddMember("Tavlo.tvs", script, compress));
    EXPECT_TRUE(writer.AddMember("pic.bmp", picture, compress));
    EXPECT_TRUE(writer.FinishArchive());
    return Cp("t.tvp");
  }

  // Takes the picture once the helper has begun, so that the answer does
  // not depend on when the thread came to run.
  static std::optional<platform::TBitmap> TakeWhenBegun(TOpeningPrefetch& prefetch, const std::string& title,
                                                        const std::string& name) {
    // The steady clock keeps the 20 second limit true even if the system time is changed during
    // the wait.
    const auto latest = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!prefetch.Begun() && std::chrono::steady_clock::now() < latest)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Turns a timeout into a failure of its own. Without it, the cases that expect no picture
    // would pass even if the helper never began.
    EXPECT_TRUE(prefetch.Begun());
    return prefetch.Take(title, name);
  }

  // Starts a new prefetch for each call, so an earlier Take can't have used up the answer. A null
  // prefetch is recorded as a failure and then answered with nullopt instead of being
  // dereferenced.
  std::optional<platform::TBitmap> Fetch(const std::string& title, const std::string& name) {
    const auto prefetch = TOpeningPrefetch::ForTitle(title);
    EXPECT_TRUE(prefetch);
    return prefetch ? TakeWhenBegun(*prefetch, title, name) : std::nullopt;
  }

  // Declared before the recorder, so it is destroyed after it. The prefetches are locals of the
  // test bodies and are gone before the folder is removed.
  const test::TempDir root_{"tavlo-prefetch"};
  test::BoxRecorder boxes_;
};

TEST_F(OpeningPrefetchTest, GivesTheOpeningPictureOfPlainAndPackedTitles) {
  platform::TBitmap expected;
  // The expected picture comes from the platform's own loader on the same file, so the comparison
  // asks for the same result as a direct load, not for pixels written down here.
  ASSERT_TRUE(platform::LoadBitmapFromFile(platform::FromNativePath(kPicture), expected));
  const std::string head = "Opening=pic.bmp\r\n";
  struct Case {
    const char* what;
    std::function<std::string()> make;
  };
  // The cases hold functions, not finished paths, because they share the names t.tvs and t.tvp.
  // Files made up front would overwrite each other before their turn came.
  const Case cases[] = {
      {"plain", [&] { return Plain(Script(head)); }},
      {"plain, the file named in another letter case", [&] { return Plain(Script(head), "PIC.BMP"); }},
      {"plain, from the data folder",
       [&] { return Plain(Script(head + "DataDirectory=data\r\n"), "data/pic.bmp"); }},
      {"packed, stored", [&] { return Packed(Script(head), false); }},
      {"packed, compressed", [&] { return Packed(Script(head), true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string title = c.make();
    const auto prefetch = TOpeningPrefetch::ForTitle(title);
    ASSERT_TRUE(prefetch);
    const std::optional<platform::TBitmap> picture = TakeWhenBegun(*prefetch, title, "pic.bmp");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width, expected.Width);
    EXPECT_EQ(picture->Height, expected.Height);
    EXPECT_TRUE(picture->Pixels == expected.Pixels);
    // Once only.
    EXPECT_FALSE(prefetch->Take(title, "pic.bmp"));
    // Clears what the case left behind. Otherwise the data folder case could find the PIC.BMP of
    // the case before it beside the title and pass without looking in the folder.
    std::filesystem::remove_all(root_.Path());
    // remove_all takes the root folder too, and the next case writes into it.
    std::filesystem::create_directories(root_.Path());
  }
  EXPECT_TRUE(boxes_.Texts().empty());
}

TEST_F(OpeningPrefetchTest, AnswersNothingForAnotherTitleOrNameOrAPictureItDoesNotLoad) {
  // The title names a picture that loads, so a refusal below comes from the title or name asked
  // for and not from a failed load.
  const std::string title = Packed(Script("Opening=pic.bmp\r\n"), true);
  EXPECT_FALSE(Fetch(title, "other.bmp"));
  EXPECT_FALSE(Fetch(title, "Default"));
  // Fetch uses one title both to start and to take, so a mismatch of titles has to be set up by
  // hand. The picture name is the right one here, which leaves the title as the only difference.
  const auto prefetch = TOpeningPrefetch::ForTitle(title);
  ASSERT_TRUE(prefetch);
  EXPECT_FALSE(TakeWhenBegun(*prefetch, Cp("other.tvp"), "pic.bmp"));

  struct Case {
    const char* what;
    std::string head;
    std::string name;  // as the start-up reads it
  };
  const Case cases[] = {
      {"no opening picture", "", "Default"},
      {"a picture that is no BMP", "Opening=pic.mag\r\n", "pic.mag"},
      {"a picture the title lacks", "Opening=none.bmp\r\n", "none.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Plain puts pic.bmp beside each script, a file none of these heads names, so an answer here
    // would have come from the wrong picture.
    const std::string plain = Plain(Script(c.head));
    EXPECT_FALSE(Fetch(plain, c.name));
  }
  EXPECT_TRUE(boxes_.Texts().empty());
}

TEST_F(OpeningPrefetchTest, ShowsNoBoxAndEndsNothingWhateverTheTitleHolds) {
  const std::string head = "Opening=pic.bmp\r\n";
  std::string cutPicture = ReadBytes(kPicture);
  // Keeps the front half of the file, so the data ends before the picture does.
  cutPicture.resize(cutPicture.size() / 2);
  struct Case {
    const char* what;
    std::function<std::string()> make;
    bool loads;  // what the start-up would get after answering its questions with Ignore
  };
  // The folder isn't cleared between these cases, so the first uses a name that no case creates.
  // The case without an opening line puts <Head End> ahead of a whole script: the Opening line is
  // present, but only after a head has been closed.
  const Case cases[] = {
      {"no such title", [&] { return Cp("none.tvp"); }, false},
      {"a script without its first line", [&] { return Plain(Script(head, "")); }, true},
      {"another file type", [&] { return Plain(Script(head + "FileType=TVL99\r\n")); }, true},
      {"a newer command version", [&] { return Plain(Script(head + "CmdVer=99\r\n")); }, true},
      {"a block the document does not know", [&] { return Plain(Script(head) + "<Other>\r\n"); }, true},
      {"a head without its opening line", [&] { return Plain("///\r\n<Head End>\r\n" + Script(head)); }, false},
      {"a compressed script with bad data",
       [&] {
         const std::string path = Packed(Script(head), true);
         std::string bytes = ReadBytes(Native("t.tvp"));
         // Skips the header and the entries of the two members Packed adds, then 10 bytes more,
         // into the data of the script, the first member. An XOR with a nonzero value changes the
         // byte whatever it held, and the file keeps its length.
         bytes[linkage::kLinkageHeaderSize + 2 * linkage::kLinkageEntrySize + 10] ^= 0x55;
         WriteBytes(Native("t.tvp"), bytes);
         return path;
       },
       false},
      {"a picture cut short", [&] { return Packed(Script(head), true, cutPicture); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string title = c.make();
    EXPECT_EQ(Fetch(title, "pic.bmp").has_value(), c.loads);
  }
  // Asked after the loop, so a box from any case fails here, though without the case's name, as
  // its trace has ended.
  EXPECT_TRUE(boxes_.Texts().empty());
  EXPECT_FALSE(platform::Terminated());
}

// A long script is not read a second time at once: its title's opening
// picture is left to the start-up.
TEST_F(OpeningPrefetchTest, LeavesTheTitleOfALongScriptToTheStartUp) {
  // A whole script despite the name, not just head lines as in the tests above.
  const std::string head = Script("Opening=pic.bmp\r\n");
  // 4 << 20 is 4194304 bytes. The limit is inclusive: a script of exactly this size still loads,
  // one byte more does not.
  const size_t limit = size_t{4} << 20;
  const std::string line = "// a comment line\r\n";
  // The script padded with comment lines to `bytes`.
  const auto scriptOf = [&](size_t bytes) {
    // The padding follows <Book End>, so the head stays the same and only the size differs between
    // cases.
    std::string script = head;
    while (script.size() + line.size() <= bytes) script += line;
    // Fills what is too short for another 19-byte line. At the limit, 109 bytes of script and
    // 220747 lines leave 2 bytes, so the text ends in "//"; one byte over it ends in "///".
    // `bytes` must not be less than the script's own size, or the subtraction wraps round.
    return script + std::string(bytes - script.size(), '/');
  };
  struct Case {
    const char* what;
    size_t bytes;
    bool packed;
    bool loads;
  };
  // The packed cases are compressed, and repeated lines shrink well below the limit, so it is the
  // unpacked size that counts.
  const Case cases[] = {
      {"plain, at the limit", limit, false, true},
      {"plain, a byte over", limit + 1, false, false},
      {"packed, at the limit", limit, true, true},
      {"packed, a byte over", limit + 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string script = scriptOf(c.bytes);
    // Stops if the padding is off by even one byte, since the cases differ by no more than that.
    ASSERT_EQ(script.size(), c.bytes);
    const std::string title = c.packed ? Packed(script, true) : Plain(script);
    EXPECT_EQ(Fetch(title, "pic.bmp").has_value(), c.loads);
  }
  EXPECT_TRUE(boxes_.Texts().empty());
}

}  // namespace
}  // namespace tavlo::player
