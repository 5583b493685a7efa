/*
 * Exercises TTavloFileCtrl, a script document kept as a list of lines with an index of its head
 * blocks and pages. Tests load text from a stream or a file, or build it with the editing calls,
 * and then check lines, lookups and index entries. Lookups go through the index and a cache; edits
 * that add or remove lines mark the index dirty, and a later lookup outside the cache rebuilds it.
 * Several tests therefore depend on the order of their calls. Malformed text is reported in a
 * message box, while a file that cannot be read raises EInOutError.
 */
#include "player/script/Tvs_ctrl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/BoxRecorder.h"
#include "tests/support/TempDir.h"
#include "platform/Cp932.h"

namespace tavlo::player {
namespace {

using test::BoxRecorder;
using test::TempDir;
using Strings = std::vector<std::string>;

// The strings below are built from this one, and initialisation runs in order of definition, so it
// has to stay first.
const std::string kCorrupt = "ファイルが破損しています\r\n";
const std::string kConstruction = kCorrupt + "[Book/Page block construction error]";
const std::string kPageStart = kCorrupt + "[Page block miss start flag]";
const std::string kHeadStart = kCorrupt + "[Header block miss start flag]";
const std::string kUnknown = "ファイル内に未知のブロックが存在します\r\nファイル保護のため処理を停止します";

Strings SjAll(std::initializer_list<const char*> utf8) {
  Strings out;
  for (const char* s : utf8) out.push_back(platform::Sj(s));
  return out;
}

// Puts the line end after the last line too, so the result has as many line ends as lines.
std::string Join(const Strings& lines, std::string_view end) {
  std::string text;
  for (const auto& line : lines) text += line + std::string(end);
  return text;
}

const Strings& Template() {
  static const Strings lines = SjAll(
      {"<Head=\"Tavlo\">", "FileType=TVL21", "CmdVer=0", "StartBook=スタートブック",
       "StartPage=スタートページ", "MciMusic=Sequencer", "MciSound=WaveAudio", "SelectChange=1",
       "ShowKeyWaitChar=1", "<Head End>", "<Book=\"スタートブック\">", "<Page=\"スタートページ\">",
       "// ", "<Page End>", "<Book End>"});
  return lines;
}

// The load's result is not looked at, so tests of malformed text can use this as well and inspect
// the document that remains.
TTavloFileCtrl FromLines(const Strings& lines) {
  TTavloFileCtrl doc;
  doc.LoadFromStream(Join(lines, "\r\n"));
  return doc;
}

// A fresh object starts with a dirty index, and NewDocument leaves a clean one. An entry gives the
// name and the zero-based first and last content line without the tags; a page's name is written
// as book/page.
TEST(TvsCtrlTemplate, NewDocumentBuildsTheTemplateAndItsIndex) {
  BoxRecorder boxes;
  TTavloFileCtrl doc;
  EXPECT_TRUE(doc.GetIndexDirty());
  doc.NewDocument();
  EXPECT_EQ(doc.GetLines(), Template());
  EXPECT_EQ(doc.GetBlockIndex(), (Strings{"Tavlo:1,8", platform::Sj("スタートブック/スタートページ:12,12")}));
  EXPECT_FALSE(doc.GetIndexDirty());
  EXPECT_TRUE(boxes.Boxes().empty());
}

// One head block and one lookup in it. Texts are UTF-8 and converted in the test; name becomes the
// test's suffix, so it must be unique and made of characters allowed in an identifier.
struct HeadCase {
  const char* name;
  Strings head;  // content lines of head block "Tavlo"
  const char* key;
  const char* defaultValue;
  const char* expected;
};

class ReadHeadValueTest : public ::testing::TestWithParam<HeadCase> {};

TEST_P(ReadHeadValueTest, AnswersValueOrDefault) {
  const HeadCase& c = GetParam();
  Strings lines{"<Head=\"Tavlo\">"};
  for (const auto& line : c.head) lines.push_back(platform::Sj(line));
  lines.push_back("<Head End>");
  TTavloFileCtrl doc = FromLines(lines);
  EXPECT_EQ(doc.ReadHeadValue("Tavlo", platform::Sj(c.key), platform::Sj(c.defaultValue)), platform::Sj(c.expected));
}

// The key is all that stands before the first "=", spaces included, and is compared whole and with
// letter case: "Title =abc" has the key "Title " and does not answer "Title". The value is all
// that follows, so "A=b=c" gives "b=c". A key with nothing after "=" gives an empty value and not
// the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadHeadValueTest,
    ::testing::Values(
        HeadCase{"Present", {"CmdVer=0"}, "CmdVer", "16", "0"},
        HeadCase{"Missing", {"FileType=TVL21"}, "CmdVer", "16", "16"},
        HeadCase{"Japanese", {"Title=羅生門 の 話"}, "Title", "x", "羅生門 の 話"},
        HeadCase{"SpaceBeforeEqualsIsKey", {"Title =abc"}, "Title", "none", "none"},
        HeadCase{"SpaceAfterEqualsIsValue", {"Title= abc "}, "Title", "none", " abc "},
        HeadCase{"PrefixKeyNotTaken", {"TitleBar=1", "Title=T"}, "Title", "none", "T"},
        HeadCase{"PrefixKeyOnly", {"TitleBar=1"}, "Title", "none", "none"},
        HeadCase{"FirstOfTwoCounts", {"A=1", "A=2"}, "A", "0", "1"},
        HeadCase{"ValueKeepsFurtherEquals", {"A=b=c"}, "A", "0", "b=c"},
        HeadCase{"EmptyValue", {"A="}, "A", "0", ""},
        HeadCase{"CommentIgnored", {"//A=1", "A=2"}, "A", "0", "2"},
        HeadCase{"KeysAreCaseSensitive", {"cmdver=3"}, "CmdVer", "16", "16"}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing block is treated like a missing key. The second read passes a default as well, to show
// that a present key wins over it.
TEST(TvsCtrlHead, MissingBlockGivesDefault) {
  TTavloFileCtrl doc;
  doc.NewDocument();
  EXPECT_EQ(doc.ReadHeadValue("Menu", "Save", "Auto"), "Auto");
  EXPECT_EQ(doc.ReadHeadValue("Tavlo", "StartBook", "x"), platform::Sj("スタートブック"));
}

TEST(TvsCtrlHead, ListHeadKeysSkipsCommentsAndLinesWithoutEquals) {
  TTavloFileCtrl doc = FromLines(
      {"<Head=\"ValueFlag\">", "// note=1", "count=5", "no equals", " spaced =2", "=empty",
       "count=6", "<Head End>"});
  // The stale entry shows that the list is emptied before it is filled, also when the block does
  // not exist.
  Strings keys{"stale"};
  doc.ListHeadKeys("ValueFlag", keys);
  // Keys are listed once per line, so "count" appears twice, and "=empty" contributes an empty
  // key.
  EXPECT_EQ(keys, (Strings{"count", " spaced ", "", "count"}));
  doc.ListHeadKeys("Missing", keys);
  EXPECT_TRUE(keys.empty());
}

// CR LF, LF and a lone CR each end a line, and CR LF counts once. In "a\n\rb" the order is
// reversed, so there are two line ends with an empty line between them. A closing line end adds no
// further line: "\n" is one empty line and empty input is none.
TEST(TvsCtrlLoad, StreamSplitsAtEveryLineEndAndKeepsEverything) {
  struct Case {
    std::string bytes;
    Strings lines;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\n\r\n///x\r\n", {"a", "", "///x"}},
      {"\n", {""}},
      {"", {}},
      {"a\n\rb", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    TTavloFileCtrl doc;
    doc.LoadFromStream(c.bytes);
    EXPECT_EQ(doc.GetLines(), c.lines) << c.bytes;
  }
}

TEST(TvsCtrlLoad, FileDropsBlankAndFileCommentLines) {
  TempDir dir;
  // The template with a blank line between every two lines, a "///" first
  // line, LF-only and CR LF line ends mixed, and no line end at the end.
  std::string bytes = "///" + platform::Sj("台本ファイル") + "\r\n";
  for (size_t i = 0; i < Template().size(); ++i) {
    bytes += Template()[i];
    // Even positions get two CR LF and odd ones two LF, so a blank line follows in either style;
    // the last line gets no line end at all.
    if (i + 1 < Template().size()) bytes += (i % 2) ? "\n\n" : "\r\n\r\n";
  }
  dir.Write("t.tvs", bytes);
  TTavloFileCtrl doc;
  doc.LoadFromFile(dir / "t.tvs");
  EXPECT_EQ(doc.GetLines(), Template());
  // The page's one line is "// ", which shows that two slashes survive where three are dropped.
  EXPECT_EQ(doc.GetPageLineCount(platform::Sj("スタートブック"), platform::Sj("スタートページ")), 1);
}

// "////x" goes because it begins with "///". Leading and trailing spaces stay, and the 0x1A byte
// after the last line end leaves no line behind.
TEST(TvsCtrlLoad, FileKeepsSpacesAndCommentsAndDropsClosingEofMark) {
  TempDir dir;
  dir.Write("t.tvs", "////x\r\n  lead \r\n// kept\r\n\x1A");
  TTavloFileCtrl doc;
  doc.LoadFromFile(dir / "t.tvs");
  EXPECT_EQ(doc.GetLines(), (Strings{"  lead ", "// kept"}));
}

TEST(TvsCtrlLoad, FilePathIsCp932AndFoundInAnyLetterCase) {
  TempDir dir;
  // The file on disk has the extension in capitals and a UTF-8 name; the load below asks for lower
  // case in CP932, so both the conversion and the search without regard to case have to work.
  const std::string utf8Name = "台本.TVS";
  dir.Write(utf8Name, "<Head=\"Tavlo\">\r\nTitle=x\r\n<Head End>\r\n");
  TTavloFileCtrl doc;
  doc.LoadFromFile(platform::Sj(dir / "台本.tvs"));
  EXPECT_EQ(doc.ReadHeadValue("Tavlo", "Title", ""), "x");
}

// The page is looked up before the failing load so that a cached range exists. If that range
// outlived the lines, the count would stay 1 and the line read would point into an empty list.
TEST(TvsCtrlLoad, UnreadableFileRaisesAndLeavesAnEmptyDocument) {
  TempDir dir;
  TTavloFileCtrl doc;
  doc.NewDocument();
  EXPECT_EQ(doc.GetPageLineCount(platform::Sj("スタートブック"), platform::Sj("スタートページ")), 1);  // cached
  EXPECT_THROW(doc.LoadFromFile(dir / "missing.tvs"), platform::EInOutError);
  EXPECT_TRUE(doc.GetLines().empty());
  EXPECT_EQ(doc.GetPageLineCount(platform::Sj("スタートブック"), platform::Sj("スタートページ")), 0);
  EXPECT_EQ(doc.GetPageLine(platform::Sj("スタートブック"), platform::Sj("スタートページ"), 0), "");
}

// Both limits are inclusive: exactly MaxBytes or MaxLines still loads, one more does not. A stream
// load refuses by showing a box and returning false, whereas a file load throws the same text and
// shows no box. In both cases the earlier document is gone as well.
TEST(TvsCtrlLoad, DocumentsBeyondTheLimitsAreRefusedAndLeaveAnEmptyDocument) {
  const std::string bytesBox = platform::Sj("ファイルが大きすぎます\r\n") + "[More than 33554432 bytes]";
  const std::string linesBox = platform::Sj("ファイルが大きすぎます\r\n") + "[More than 2000000 lines]";
  const std::string title = "<Head=\"Tavlo\">\r\nTitle=x\r\n<Head End>\r\n";
  const size_t maxLines = TTavloFileCtrl::MaxLines;
  // The title takes three lines, hence the "maxLines - 3" in the cases. With a lone CR the closing
  // "a" is the extra line: 3 + (maxLines - 3) + 1. The two columns differ for the surplus of empty
  // lines, since a file load drops them and three lines remain.
  struct TCase {
    const char* name;
    std::string text;
    const char* refusedAs;  // "bytes", "lines" or nullptr when it loads
    const char* fileRefusedAs;
  } cases[] = {
      {"one byte too many", title + std::string(TTavloFileCtrl::MaxBytes - title.size() + 1, 'x'), "bytes", "bytes"},
      {"as many bytes as allowed", title + std::string(TTavloFileCtrl::MaxBytes - title.size(), 'x'), nullptr, nullptr},
      // A stream keeps its empty lines, a file drops them.
      {"empty lines, one too many", title + std::string(maxLines - 3 + 1, '\n'), "lines", nullptr},
      {"empty lines as many as allowed", title + std::string(maxLines - 3, '\n'), nullptr, nullptr},
      {"lines in CR LF, one too many", title + Join(Strings(maxLines - 3 + 1, "a"), "\r\n"), "lines", "lines"},
      {"lines, a lone CR", title + Join(Strings(maxLines - 3, "a"), "\r") + "\ra", "lines", "lines"},
  };
  TempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoxRecorder boxes;
    TTavloFileCtrl stream;
    // Fills the document first, so that the emptiness checked after a refusal is the work of the
    // load and not the initial state.
    stream.NewDocument();
    EXPECT_EQ(stream.LoadFromStream(c.text), c.refusedAs == nullptr);
    if (c.refusedAs) {
      EXPECT_EQ(boxes.Texts(), Strings{std::string(c.refusedAs) == "bytes" ? bytesBox : linesBox});
      EXPECT_TRUE(stream.GetLines().empty());
      EXPECT_EQ(stream.ReadHeadValue("Tavlo", "Title", "none"), "none");
    } else {
      EXPECT_TRUE(boxes.Texts().empty());
      EXPECT_EQ(stream.ReadHeadValue("Tavlo", "Title", "none"), "x");
    }
    boxes.Clear();

    dir.Write("big.tvs", c.text);
    TTavloFileCtrl file;
    file.NewDocument();
    if (c.fileRefusedAs) {
      // Caught by hand instead of with EXPECT_THROW, because the message text is compared too.
      try {
        file.LoadFromFile(dir / "big.tvs");
        ADD_FAILURE() << "not refused";
      } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.what(), std::string(c.fileRefusedAs) == "bytes" ? bytesBox : linesBox);
      }
      EXPECT_TRUE(file.GetLines().empty());
    } else {
      EXPECT_NO_THROW(file.LoadFromFile(dir / "big.tvs"));
      EXPECT_EQ(file.ReadHeadValue("Tavlo", "Title", "none"), "x");
    }
    EXPECT_TRUE(boxes.Texts().empty());
  }
  // A file far larger than the limit is refused before it is read.
  std::filesystem::resize_file((dir / "big.tvs"), std::uintmax_t{200} << 20);
  // The file has been stretched to 200 * 1048576 = 209715200 bytes, more than six times the limit
  // of 33554432.
  TTavloFileCtrl doc;
  EXPECT_THROW(doc.LoadFromFile(dir / "big.tvs"), platform::EInOutError);
}

// The saved bytes are compared directly, so line ends count as well. A missing folder is not
// created; the save raises instead.
TEST(TvsCtrlSave, WritesCrLfAfterEveryLineAndRoundTrips) {
  TempDir dir;
  TTavloFileCtrl doc;
  doc.NewDocument();
  doc.SaveToFile(dir / "out.sav");
  EXPECT_EQ(dir.Read("out.sav"), Join(Template(), "\r\n"));
  TTavloFileCtrl again;
  again.LoadFromFile(dir / "out.sav");
  EXPECT_EQ(again.GetLines(), Template());
  EXPECT_THROW(doc.SaveToFile(dir / "no/such/folder/out.sav"), platform::EInOutError);
}

// The save goes into the file already there, under its old spelling, and no second file appears.
// The last check relies on a file system that tells letter case apart.
TEST(TvsCtrlSave, ReplacesAnExistingFileSpelledInAnotherCase) {
  TempDir dir;
  dir.Write("title.sav", "old\r\n");
  TTavloFileCtrl doc;
  doc.AddHead("Slot");
  doc.SaveToFile(dir / "TITLE.SAV");
  EXPECT_EQ(dir.Read("title.sav"), "<Head=\"Slot\">\r\n// \r\n<Head End>\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "TITLE.SAV"));
}

// Wraps a longer CP932 text in one page and expects its lines back unchanged. The expected list
// leaves out empty lines because a file load drops them; it does not filter "///" lines, so the
// text must not contain any.
TEST(TvsCtrlLoad, RealShiftJisTextSurvivesAsPageLines) {
  std::ifstream in(std::string(TAVLO_TESTDATA) + "/sjis/rashomon-cp932.txt", std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string story = ss.str();
  std::string text = "<Book=\"" + platform::Sj("羅生門") + "\">\r\n<Page=\"p\">\r\n" + story;
  // Makes sure the closing tag starts on a line of its own and is not glued to the last line of
  // the story.
  if (text.back() != '\n') text += "\r\n";
  text += "<Page End>\r\n<Book End>\r\n";

  TempDir dir;
  dir.Write("story.tvs", text);
  TTavloFileCtrl doc;
  doc.LoadFromFile(dir / "story.tvs");

  // Every non-empty line of the story, byte for byte, in order.
  Strings expected;
  std::string line;
  std::istringstream lines(story);
  while (std::getline(lines, line)) {
    // getline splits at LF alone, so the CR of a CR LF pair is still at the end and has to go
    // before the comparison.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) expected.push_back(line);
  }
  // Without a minimum, an empty or nearly empty data file would let the loop below pass without
  // checking much.
  ASSERT_GT(expected.size(), 50u);
  const std::string book = platform::Sj("羅生門");
  ASSERT_EQ(doc.GetPageLineCount(book, "p"), static_cast<int32_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(doc.GetPageLine(book, "p", static_cast<int32_t>(i)), expected[i]) << i;
  EXPECT_EQ(doc.GetPageLine(book, "p", 0), platform::Sj("羅生門"));
}

// With quotes, the name lies between them and what follows is ignored; with the closing quote
// missing it runs to the end of the line, giving "open>". Without quotes it starts right after the
// five characters of "<Book" or "<Page", so "<Page=plain>" is named "=plain>" and "<Book>" is
// named ">".
TEST(TvsCtrlNames, NameIsTakenBetweenQuotesOrFromTheSixthCharacter) {
  TTavloFileCtrl doc = FromLines({"<Book=\"a b\" junk>", "<Page=plain>", "x", "<Page End>",
                                  "<Page=\"open>", "<Page End>", "<Book End>", "<Book>",
                                  "<Page\"q\">", "<Page End>", "<Book End>"});
  Strings books, pages;
  doc.ListBooks(books);
  EXPECT_EQ(books, (Strings{"a b", ">"}));
  doc.ListPages("a b", pages);
  EXPECT_EQ(pages, (Strings{"=plain>", "open>"}));
  EXPECT_EQ(doc.GetPageLine("a b", "=plain>", 0), "x");
}

// Positions count from 0 within the page, and comment lines count like commands. A position
// outside the page gives an empty string, and a missing book or page has a count of 0, so
// PageExists is needed to tell an empty page from a missing one.
TEST(TvsCtrlPages, CountsAndLinesByPosition) {
  TTavloFileCtrl doc = FromLines({"<Book=\"B\">", "<Page=\"P\">", "MsgDlg a", "// c",
                                  "MsgDlg b", "<Page End>", "<Page=\"E\">", "<Page End>",
                                  "<Book End>"});
  EXPECT_EQ(doc.GetPageLineCount("B", "P"), 3);
  EXPECT_EQ(doc.GetPageLine("B", "P", 0), "MsgDlg a");
  EXPECT_EQ(doc.GetPageLine("B", "P", 1), "// c");
  EXPECT_EQ(doc.GetPageLine("B", "P", 2), "MsgDlg b");
  EXPECT_EQ(doc.GetPageLine("B", "P", 3), "");   // beyond the page
  EXPECT_EQ(doc.GetPageLine("B", "P", -1), "");
  EXPECT_TRUE(doc.PageExists("B", "E"));
  EXPECT_EQ(doc.GetPageLineCount("B", "E"), 0);
  EXPECT_EQ(doc.GetPageLineCount("B", "Q"), 0);
  EXPECT_EQ(doc.GetPageLineCount("C", "P"), 0);
  int32_t start = -5, end = -5;
  EXPECT_TRUE(doc.FindPage("B", "E", start, end));
  EXPECT_EQ(start, 7);
  EXPECT_EQ(end, 6);
}

// A book is known through its pages, so one without any is neither found nor listed, although its
// tags are in the document.
TEST(TvsCtrlPages, BookWithoutPagesIsInvisible) {
  TTavloFileCtrl doc = FromLines({"<Book=\"Empty\">", "<Book End>", "<Book=\"B\">",
                                  "<Page=\"P\">", "<Page End>", "<Book End>"});
  EXPECT_FALSE(doc.BookExists("Empty"));
  EXPECT_TRUE(doc.BookExists("B"));
  Strings books;
  doc.ListBooks(books);
  EXPECT_EQ(books, Strings{"B"});
}

// Book B occurs in two blocks. ListBooks names it once, at its first place, and ListPages joins
// the pages of both blocks in document order, repeating a name used twice.
TEST(TvsCtrlPages, ListsKeepIndexOrderAndPageDuplicates) {
  TTavloFileCtrl doc = FromLines({"<Head=\"H\">", "<Head End>", "<Book=\"B\">", "<Page=\"2\">",
                                  "<Page End>", "<Page=\"1\">", "<Page End>", "<Page=\"2\">",
                                  "<Page End>", "<Book End>", "<Book=\"A\">", "<Page=\"x\">",
                                  "<Page End>", "<Book End>", "<Book=\"B\">", "<Page=\"3\">",
                                  "<Page End>", "<Book End>"});
  Strings books, pages;
  doc.ListBooks(books);
  EXPECT_EQ(books, (Strings{"B", "A"}));
  doc.ListPages("B", pages);
  EXPECT_EQ(pages, (Strings{"2", "1", "2", "3"}));
  // The first page of a name is the one found.
  int32_t start = 0, end = 0;
  ASSERT_TRUE(doc.FindPage("B", "2", start, end));
  EXPECT_EQ(start, 4);
}

// Lines to load, the one message expected from loading them, and the index left behind; the
// message is UTF-8 and converted in the test.
struct MalformedCase {
  const char* name;
  Strings lines;
  std::string message;
  Strings indexed;  // entries that survive the rejection
};

class MalformedTest : public ::testing::TestWithParam<MalformedCase> {};

// Indexing stops at the first fault, so there is one box and blocks further down are not indexed,
// even if they are well formed themselves.
TEST_P(MalformedTest, ReportsAndKeepsBlocksBeforeTheFault) {
  const MalformedCase& c = GetParam();
  BoxRecorder boxes;
  TTavloFileCtrl doc = FromLines(c.lines);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, platform::Sj(c.message));
  EXPECT_EQ(boxes.Boxes()[0].kind, platform::BoxKind::Error);
  EXPECT_EQ(boxes.Boxes()[0].buttons, platform::BoxButtons::Ok);
  EXPECT_EQ(doc.GetBlockIndex(), c.indexed);
  // The entries found so far stay, but the index is still marked dirty, which makes a later lookup
  // rebuild it.
  EXPECT_TRUE(doc.GetIndexDirty());
}

// "B/P:2,1" and "H:1,0" are empty blocks, with the end below the start. In the first case the head
// block "After" is well formed but missing from the index, since it follows the fault. A line
// beginning with "<" that matches no known tag is an unknown block, and letter case matters, so
// "<page" is one. A head block with an empty name gets the same message as a closing tag without
// an opening.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedTest,
    ::testing::Values(
        MalformedCase{"PageOutsideBook",
                      {"<Head=\"H\">", "k=v", "<Head End>", "<Page=\"P\">", "x", "<Page End>",
                       "<Head=\"After\">", "<Head End>"},
                      kConstruction,
                      {"H:1,1"}},
        MalformedCase{"LowerCaseBlockWord",
                      {"<Book=\"B\">", "<Page=\"P\">", "<Page End>", "<page=\"Q\">"},
                      kUnknown,
                      {"B/P:2,1"}},
        MalformedCase{"PageEndWithoutOpening",
                      {"<Book=\"B\">", "<Page=\"P\">", "<Page End>", "<Page End>"},
                      kPageStart,
                      {"B/P:2,1"}},
        MalformedCase{"HeadEndWithoutOpening",
                      {"<Head=\"H\">", "<Head End>", "<Head End>"},
                      kHeadStart,
                      {"H:1,0"}},
        MalformedCase{"HeadWithEmptyName", {"<Head=\"\">", "<Head End>"}, kHeadStart, {}},
        MalformedCase{"LoneAngle", {"<"}, kUnknown, {}},
        MalformedCase{"ShortBlockWord", {"<Pag"}, kUnknown, {}},
        MalformedCase{"OtherWord", {"<Text=\"x\">"}, kUnknown, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The index stays dirty after a fault, so a lookup that the cache cannot answer rebuilds it and
// shows the box again. The count goes from 1 at load to 2, stays there for the repeated read, and
// then rises to 3 and 4. Putting another lookup in between would change these numbers.
TEST(TvsCtrlMalformed, LookupsAfterTheFaultMissAndEveryRebuildReportsAgain) {
  BoxRecorder boxes;
  TTavloFileCtrl doc = FromLines({"<Head=\"Tavlo\">", "CmdVer=3", "<Head End>", "<Bad>",
                                  "<Head=\"Menu\">", "Save=No", "<Head End>"});
  ASSERT_EQ(boxes.Texts(), Strings{platform::Sj(kUnknown)});
  EXPECT_EQ(doc.ReadHeadValue("Tavlo", "CmdVer", "16"), "3");  // rebuilds, reports, caches
  EXPECT_EQ(boxes.Texts().size(), 2u);
  EXPECT_EQ(doc.ReadHeadValue("Tavlo", "CmdVer", "16"), "3");  // answered from the cache
  EXPECT_EQ(boxes.Texts().size(), 2u);
  EXPECT_EQ(doc.ReadHeadValue("Menu", "Save", "Auto"), "Auto");  // after the fault: missing
  EXPECT_EQ(boxes.Texts().size(), 3u);
  EXPECT_EQ(doc.GetPageLineCount("B", "P"), 0);
  EXPECT_EQ(boxes.Texts().size(), 4u);
  for (const auto& text : boxes.Texts()) EXPECT_EQ(text, platform::Sj(kUnknown));
}

// The new block holds one comment line, which is not a key, so the key list comes back empty and
// without its earlier entry.
TEST(TvsCtrlEdit, AddHeadAppendsAnEmptyBlock) {
  TTavloFileCtrl doc;
  doc.AddHead("Menu");
  EXPECT_EQ(doc.GetLines(), (Strings{"<Head=\"Menu\">", "// ", "<Head End>"}));
  Strings keys{"x"};
  doc.ListHeadKeys("Menu", keys);
  EXPECT_TRUE(keys.empty());
}

TEST(TvsCtrlEdit, AddBookAddsFirstPageAndRefusesDuplicates) {
  BoxRecorder boxes;
  TTavloFileCtrl doc;
  doc.NewDocument();
  doc.AddBook("A");
  Strings pages;
  doc.ListPages("A", pages);
  EXPECT_EQ(pages, Strings{platform::Sj("最初のページ")});
  EXPECT_EQ(doc.GetPageLine("A", platform::Sj("最初のページ"), 0), "// ");
  // A copy and not a reference, as otherwise the comparison after the refused call would compare
  // the lines with themselves.
  const Strings before = doc.GetLines();
  doc.AddBook("A");
  EXPECT_EQ(doc.GetLines(), before);
  EXPECT_EQ(boxes.Texts(), Strings{platform::Sj("ブック名が重複しています")});
  EXPECT_EQ(boxes.Boxes()[0].kind, platform::BoxKind::Error);
}

// The second book Z lies behind A, so the new page has to be inserted in front of A's closing tag
// and not at the end of the document.
TEST(TvsCtrlEdit, AddPageGoesLastInItsBookAndRefusesDuplicates) {
  BoxRecorder boxes;
  TTavloFileCtrl doc;
  doc.NewDocument();
  doc.AddBook("A");
  doc.AddBook("Z");
  doc.AddPage("A", "P");
  Strings pages;
  doc.ListPages("A", pages);
  EXPECT_EQ(pages, (Strings{platform::Sj("最初のページ"), "P"}));
  EXPECT_EQ(doc.GetPageLineCount("A", "P"), 1);
  const Strings& lines = doc.GetLines();
  // The first 15 lines are the template, so the tail begins with book A.
  const Strings tail(lines.begin() + 15, lines.end());
  EXPECT_EQ(tail, (Strings{"<Book=\"A\">", platform::Sj("<Page=\"最初のページ\">"), "// ", "<Page End>",
                           "<Page=\"P\">", "// ", "<Page End>", "<Book End>", "<Book=\"Z\">",
                           platform::Sj("<Page=\"最初のページ\">"), "// ", "<Page End>", "<Book End>"}));
  doc.AddPage("A", "P");
  EXPECT_EQ(boxes.Texts(), Strings{platform::Sj("ページ名が重複しています")});
  doc.AddPage("Nobody", "P");  // no such book: nothing changes
  // Template 15, book A with two pages 8 and book Z 5 make 28, so neither the refused duplicate
  // nor the unknown book added a line.
  EXPECT_EQ(doc.GetLines().size(), 28u);
}

// In the first round there is no book A, and deleting it must do no harm. Each later round removes
// the book of the round before with its pages, so P4 alone remains beside the first page.
TEST(TvsCtrlEdit, DeleteAndAddBookRepeatedLeavesOneBook) {
  TTavloFileCtrl doc;
  doc.NewDocument();
  for (int round = 0; round < 5; ++round) {
    doc.DeleteBook("A");
    doc.AddBook("A");
    doc.AddPage("A", "P" + std::to_string(round));
  }
  Strings books;
  doc.ListBooks(books);
  EXPECT_EQ(books, (Strings{platform::Sj("スタートブック"), "A"}));
  // Counting the closing tags shows leftovers that the book list would hide: one belongs to the
  // template's book and one to A.
  int bookEnds = 0;
  for (const auto& line : doc.GetLines()) bookEnds += line == "<Book End>";
  EXPECT_EQ(bookEnds, 2);
  Strings pages;
  doc.ListPages("A", pages);
  EXPECT_EQ(pages, (Strings{platform::Sj("最初のページ"), "P4"}));
  EXPECT_TRUE(doc.DeleteBook("A"));
  EXPECT_EQ(doc.GetLines(), Template());
  EXPECT_FALSE(doc.DeleteBook("Missing"));
  EXPECT_EQ(doc.GetLines(), Template());
}

// The name is compared whole, so deleting "A" leaves "AB" alone even though the names begin alike.
TEST(TvsCtrlEdit, DeleteBookFindsTheOpeningLineByItsName) {
  // The index reads the name between the quotes, whatever follows them.
  TTavloFileCtrl doc = FromLines({"<Book=\"A\">copied by hand", "<Page=\"P\">", "<Page End>", "<Book End>",
                                  "<Book=\"AB\">", "<Page=\"P\">", "<Page End>", "<Book End>"});
  ASSERT_TRUE(doc.BookExists("A"));
  EXPECT_TRUE(doc.DeleteBook("A"));
  EXPECT_EQ(doc.GetLines(), (Strings{"<Book=\"AB\">", "<Page=\"P\">", "<Page End>", "<Book End>"}));
  EXPECT_FALSE(doc.DeleteBook("A"));
  EXPECT_TRUE(doc.BookExists("AB"));
}

// The document loads without a box although the closing tag is missing. With no tag to stop at,
// the deletion runs from the opening line to the end, and the head block before it is untouched.
TEST(TvsCtrlEdit, DeleteBookWithoutCloseDeletesToTheEnd) {
  BoxRecorder boxes;
  TTavloFileCtrl doc = FromLines({"<Head=\"H\">", "<Head End>", "<Book=\"A\">", "<Page=\"P\">",
                                  "x", "<Page End>"});
  doc.DeleteBook("A");
  EXPECT_EQ(doc.GetLines(), (Strings{"<Head=\"H\">", "<Head End>"}));
  EXPECT_TRUE(boxes.Boxes().empty());
}

// The missing block is first added in its usual form with a comment line, and the value then goes
// in front of the closing tag.
TEST(TvsCtrlEdit, WriteHeadValueAddsMissingHeadBlock) {
  TTavloFileCtrl doc;
  doc.Clear();
  doc.WriteHeadValue("Tavlo", "FileType", "TVL21SAVE");
  EXPECT_EQ(doc.GetLines(),
            (Strings{"<Head=\"Tavlo\">", "// ", "FileType=TVL21SAVE", "<Head End>"}));
  EXPECT_EQ(doc.ReadHeadValue("Tavlo", "FileType", ""), "TVL21SAVE");
}

TEST(TvsCtrlEdit, WriteHeadValueReplacesOrInsertsAndOtherBlocksMove) {
  TTavloFileCtrl doc;
  doc.NewDocument();
  doc.WriteHeadValue("Tavlo", "CmdVer", "16");
  EXPECT_EQ(doc.GetLines()[2], "CmdVer=16");
  // Replacing a value happens in place, so the document keeps its 15 lines.
  EXPECT_EQ(doc.GetLines().size(), 15u);
  doc.WriteHeadValue("Tavlo", "Title", platform::Sj("題名"));
  EXPECT_EQ(doc.GetLines()[9], platform::Sj("Title=題名"));
  EXPECT_EQ(doc.GetLines()[10], "<Head End>");
  EXPECT_EQ(doc.ReadHeadValue("Tavlo", "Title", ""), platform::Sj("題名"));
  // The page behind the grown head block is found at its new place.
  EXPECT_EQ(doc.GetPageLineCount(platform::Sj("スタートブック"), platform::Sj("スタートページ")), 1);
  int32_t start = 0, end = 0;
  ASSERT_TRUE(doc.FindPage(platform::Sj("スタートブック"), platform::Sj("スタートページ"), start, end));
  // The page line was at 12 before the insertion and is now at 13, so the range must come from a
  // rebuilt index.
  EXPECT_EQ(start, 13);
  EXPECT_EQ(end, 13);
  EXPECT_EQ(doc.ReadHeadValue("Tavlo", "Title", ""), platform::Sj("題名"));
}

// Repeats the pattern of a caller that writes a growing page: read the count, append, then fill
// the new line. The old count is the position of the appended line, so it has to be read before
// the append. Counts stay right while the index is dirty because the cached page grows along.
TEST(TvsCtrlEdit, AppendedLinesGrowTheCachedPageAndLaterBlocksMove) {
  BoxRecorder boxes;
  TTavloFileCtrl doc = FromLines({"<Book=\"S\">", "<Page=\"P\">", "<Page End>", "<Book End>",
                                  "<Head=\"After\">", "k=v", "<Head End>"});
  const std::string book = "S", page = "P";
  for (int n = 0; n < 4; ++n) {
    const int32_t count = doc.GetPageLineCount(book, page);
    ASSERT_EQ(count, n);
    doc.AppendPageLine(book, page);
    EXPECT_TRUE(doc.GetIndexDirty());
    doc.SetPageLine(book, page, count, "Line " + std::to_string(n));
  }
  EXPECT_EQ(doc.GetPageLineCount(book, page), 4);
  int32_t start = 0, end = 0;
  ASSERT_TRUE(doc.FindHead("After", start, end));
  EXPECT_EQ(start, 9);
  EXPECT_EQ(end, 9);
  EXPECT_EQ(doc.ReadHeadValue("After", "k", ""), "v");
  // Looking up the other block rebuilt the index, which cleared the mark left by the last append.
  EXPECT_FALSE(doc.GetIndexDirty());
  for (int n = 0; n < 4; ++n) EXPECT_EQ(doc.GetPageLine(book, page, n), "Line " + std::to_string(n));
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(TvsCtrlEdit, InsertAndDeleteMoveTheCachedEndAndDeferTheRebuild) {
  TTavloFileCtrl doc = FromLines({"<Book=\"B\">", "<Page=\"P\">", "a", "b", "<Page End>",
                                  "<Page=\"Q\">", "q", "<Page End>", "<Book End>"});
  doc.InsertPageLine("B", "P", 1);
  EXPECT_EQ(doc.GetPageLineCount("B", "P"), 3);
  EXPECT_EQ(doc.GetPageLine("B", "P", 1), "// ");
  EXPECT_EQ(doc.GetPageLine("B", "P", 2), "b");
  EXPECT_EQ(doc.GetBlockIndex()[1], "B/Q:6,6");  // stale until the next rebuild
  EXPECT_EQ(doc.GetPageLine("B", "Q", 0), "q");  // rebuilt
  EXPECT_EQ(doc.GetBlockIndex()[1], "B/Q:7,7");

  // Both calls use position 0: the first removes "a", and the second the inserted comment line
  // that has moved up, which leaves "b".
  doc.DeletePageLine("B", "P", 0);
  doc.DeletePageLine("B", "P", 0);
  EXPECT_EQ(doc.GetPageLineCount("B", "P"), 1);
  EXPECT_EQ(doc.GetPageLine("B", "P", 0), "b");
  EXPECT_EQ(doc.GetPageLine("B", "Q", 0), "q");
  doc.DeletePageLine("B", "P", 0);
  EXPECT_EQ(doc.GetPageLineCount("B", "P"), 0);
  // Positions outside the page change nothing.
  doc.DeletePageLine("B", "P", 0);
  doc.InsertPageLine("B", "P", 2);
  doc.SetPageLine("B", "P", 0, "x");
  EXPECT_EQ(doc.GetPageLineCount("B", "P"), 0);
  EXPECT_EQ(doc.GetPageLine("B", "Q", 0), "q");
  // On an empty page position 0 equals the count and is accepted, so an insertion may go right
  // behind the last line; position 2 above was too far.
  doc.InsertPageLine("B", "P", 0);
  EXPECT_EQ(doc.GetPageLineCount("B", "P"), 1);
}

TEST(TvsCtrlEdit, SetPageLineReplacesWithoutTouchingTheIndex) {
  TTavloFileCtrl doc;
  doc.NewDocument();
  // A copy, so that the comparison below is with the state before the edit.
  const Strings index = doc.GetBlockIndex();
  doc.SetPageLine(platform::Sj("スタートブック"), platform::Sj("スタートページ"), 0, platform::Sj("MsgDlg \"こんにちは\""));
  EXPECT_EQ(doc.GetLines()[12], platform::Sj("MsgDlg \"こんにちは\""));
  EXPECT_EQ(doc.GetBlockIndex(), index);
  // Replacing a line moves no other line, so all ranges stay valid and the index needs no rebuild.
  EXPECT_FALSE(doc.GetIndexDirty());
}

}  // namespace
}  // namespace tavlo::player
