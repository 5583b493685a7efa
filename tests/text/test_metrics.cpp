// Line pitch, widths, line breaks and page breaks of real texts on the Qt
// surface, against the fonts' own advance widths read with FreeType from
// the font files and rounded at the pixel size.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/Cp932.h"
#include "tests/text/OpBuilders.h"
#include "platform/qt/QtSurface.h"

namespace tavlo::test {
namespace {

// Gives the layout tests one unbroken run of CP932 characters. Line ends are dropped so that
// breaks come from the width alone, and so are the characters that the output reads as tags and
// line breaks.
std::string Rashomon() {
  std::ifstream file(TAVLO_TESTDATA "/sjis/rashomon-cp932.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), {});
  // Erasing byte by byte cannot split a double-byte character: the second byte of a CP932
  // character is 0x40 or higher, and the five bytes erased here lie below that.
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '<' || c == '>' || c == '#'; });
  return text;
}

// The code point of one UTF-8 character.
char32_t DecodeUtf8(std::string_view utf8) {
  // The byte passes through unsigned char first, because a plain char of 0x80 or more can be
  // negative and would widen to a huge code point.
  const auto byte = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i])); };
  if (utf8.empty()) return 0;
  if (byte(0) < 0x80) return byte(0);
  // For example C3 A9 gives 0x03 << 6 | 0x29 = 0xE9. A lead byte whose following bytes are cut off
  // passes no size test and ends as 0.
  if (byte(0) < 0xE0 && utf8.size() >= 2) return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
  // For example E3 81 82 gives 0x3000 | 0x40 | 0x02 = 0x3042, the hiragana "あ".
  if (byte(0) < 0xF0 && utf8.size() >= 3)
    return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
  if (utf8.size() >= 4)
    return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
  return 0;
}

// A font file opened with FreeType: the first regular face of the family in
// the system's font folders.
class FontFile {
 public:
  // Walks both folders and keeps the first match in face_, which also ends the walk. A failure
  // leaves face_ null, so callers check Open() before they ask for advances.
  explicit FontFile(const std::string& family) {
    if (FT_Init_FreeType(&library_) != 0) return;
    std::error_code error;
    for (const char* root : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
      // The error_code overloads keep a missing or unreadable folder from throwing; its walk ends
      // and the next root is tried.
      for (auto it = std::filesystem::recursive_directory_iterator(root, error);
           !error && it != std::filesystem::recursive_directory_iterator() && !face_; it.increment(error)) {
        const std::string ext = it->path().extension().string();
        if (ext != ".ttf" && ext != ".otf" && ext != ".ttc") continue;
        FT_Face face = nullptr;
        // Index 0 opens the first face of a file, so in a .ttc collection the later faces are not
        // looked at.
        if (FT_New_Face(library_, it->path().c_str(), 0, &face) != 0) continue;
        // style_flags of 0 means neither bold nor italic. The match passes to face_ and is
        // released by the destructor; other faces are released at once.
        if (face->family_name && family == face->family_name && face->style_flags == 0) {
          face_ = face;
          path_ = it->path().string();
        } else {
          FT_Done_Face(face);
        }
      }
    }
  }
  // The face goes before the library, since FT_Done_FreeType also destroys the faces still open in
  // it and would leave face_ dangling.
  ~FontFile() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  // A copy would hold the same FreeType handles and release them a second time.
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;

  bool Open() const { return face_ != nullptr; }
  const std::string& Path() const { return path_; }

  // The design advance of the character's glyph at the pixel size, rounded
  // half up; -1 when the font has no glyph for it.
  int Advance(std::string_view cp932Char, int pixels) const {
    // The character goes from CP932 through UTF-8 to a code point, which FreeType maps to a glyph
    // index; index 0 stands for a missing glyph. face_ is used unchecked, so Open() must be true.
    const FT_UInt glyph = FT_Get_Char_Index(face_, DecodeUtf8(platform::Cp932ToUtf8(cp932Char)));
    FT_Fixed units = 0;
    // FT_LOAD_NO_SCALE returns the advance in font design units, free of hinting and of any size
    // set on the face.
    if (glyph == 0 || FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE, &units) != 0) return -1;
    const long em = face_->units_per_EM;
    // Integer form of units * pixels / em + 1/2, rounded down. With an em of 2048, an advance of
    // 1024 at 21 pixels is exactly 10.5 and becomes (43008 + 2048) / 4096 = 11.
    return static_cast<int>((2 * units * pixels + em) / (2 * em));
  }

  // Adds advances that are already rounded, so two half-em characters at 21 pixels take 22, not
  // 21. A missing glyph would add -1, so the text's glyphs have to be checked beforehand.
  int Width(std::string_view cp932, int pixels) const {
    int width = 0;
    for (size_t i = 0; i < cp932.size(); i += platform::CharLength(cp932, i))
      width += Advance(cp932.substr(i, platform::CharLength(cp932, i)), pixels);
    return width;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  std::string path_;
};

// Greedy line starts (1-based) from the advances: a line takes characters
// while it stays narrower than the width; its first one always.
std::vector<int32_t> ExpectedLineStarts(const FontFile& font, int pixels, std::string_view text, int width) {
  std::vector<int32_t> starts;
  size_t e = 0;
  while (e < text.size()) {
    starts.push_back(static_cast<int32_t>(e) + 1);
    // Taking the first character without a width test guarantees progress even when it is wider
    // than the line.
    size_t l = platform::CharLength(text, e);
    int used = font.Advance(text.substr(e, l), pixels);
    while (e + l < text.size()) {
      const size_t next = platform::CharLength(text, e + l);
      const int advance = font.Advance(text.substr(e + l, next), pixels);
      // A line that would exactly fill the width breaks too: ten characters of 21 pixels need a
      // width of 211, and at 210 the tenth moves to the next line.
      if (used + advance >= width) break;
      used += advance;
      l += next;
    }
    e += l;
  }
  return starts;
}

// What the tests compare of a layout, gathered by Read. Positions are 1-based byte positions in
// the CP932 text, while line indexes count from 0.
struct Laid {
  std::vector<int32_t> lineStarts;  // first text position of each line
  std::vector<size_t> pageFirstLines;  // line index after each new page
  std::vector<int32_t> lineHeights;
};

Laid Read(const std::vector<player::TMsgOp>& ops) {
  Laid laid;
  // Set by a line's height op and cleared by its first text op, so a line split into several runs
  // still gives one start.
  bool lineStarting = false;
  for (const player::TMsgOp& op : ops) {
    if (op.Op == player::moLineHeight) lineStarting = true, laid.lineHeights.push_back(op.Value);
    // The number of lines begun so far is the index of the next one: a new page after five lines
    // records 5.
    if (op.Op == player::moNewPage) laid.pageFirstLines.push_back(laid.lineStarts.size());
    if (op.Op == player::moText && lineStarting) laid.lineStarts.push_back(op.Start), lineStarting = false;
  }
  return laid;
}

// Text positions and x of the character runs of a character-mode layout.
std::vector<std::pair<int32_t, int32_t>> CharPlaces(const std::vector<player::TMsgOp>& ops) {
  std::vector<std::pair<int32_t, int32_t>> places;
  for (const player::TMsgOp& op : ops)
    if (op.Op == player::moText) places.emplace_back(op.Start, op.X);
  return places;
}

// Names the font file family that stands for each Windows face. Names not listed fall through to
// IPAPMincho, so a further face in the test cases needs its own line here.
const char* InstalledFamily(const std::string& windowsFace) {
  if (windowsFace == platform::Sj("ＭＳ ゴシック")) return "IPAGothic";
  if (windowsFace == platform::Sj("ＭＳ Ｐゴシック")) return "IPAPGothic";
  if (windowsFace == platform::Sj("ＭＳ 明朝")) return "IPAMincho";
  return "IPAPMincho";
}

// Lays text out on a real Qt surface. With the area's left and top at 0, AreaRight is the line
// width and AreaBottom the page height.
class MetricsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out.Image = &image;
    out.AreaLeft = 0, out.AreaTop = 0;
  }
  // The font is set on the surface because Layout takes no font argument; it has to be set before
  // laying out or measuring.
  void Use(const std::string& face, int points, bool bold = false) {
    platform::TFontSpec font;
    font.Name = face;
    font.Size = points;
    font.Bold = bold;
    font.Color = platform::clWhite;
    image.SetFont(font);
  }

  // Declared before out, which holds a pointer to it, so that it is destroyed after out.
  platform::QImageSurface image{640, 480};
  player::TMessageOut out{platform::CreateSurface};
};

TEST_F(MetricsTest, LinesOfTheJapaneseFacesAreOneEmHigh) {
  // Points and pixels at 96 dots per inch, points * 4 / 3: 16 points are 21.3 and count as 21
  // pixels.
  const std::pair<int, int> cases[] = {{9, 12}, {12, 16}, {16, 21}, {24, 32}, {36, 48}};
  for (const char* face : {"ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "ＭＳ Ｐ明朝", "MS PGothic"}) {
    for (const auto& [points, pixels] : cases) {
      for (const bool bold : {false, true}) {
        Use(platform::Sj(face), points, bold);
        EXPECT_EQ(image.TextHeight(platform::Sj("漢字かなＡＢＣ")), pixels) << face << " " << points << " " << bold;
        EXPECT_EQ(image.TextHeight("gjpqy"), pixels) << face << " " << points << " " << bold;
      }
    }
  }
}

TEST_F(MetricsTest, LineAndPageBreaksFollowTheFontsAdvances) {
  // The cut at 1500 bytes may leave half a character, so trailing lead bytes are dropped. A whole
  // character whose second byte also looks like a lead byte loses both bytes, which still leaves
  // whole characters.
  std::string japanese = Rashomon().substr(0, 1500);
  while (platform::IsLeadByte(japanese.back())) japanese.pop_back();
  const std::string mixed = "The quick brown fox jumps over the lazy dog; WAVE, fill, office... " +
                            platform::Sj("羅生門の下で雨やみを待っていた。ｱｲｳｴｵ ﾃﾞｼﾞﾀﾙ、") +
                            "0123456789 iiiiiiii WWWWWW (mixed) " + platform::Sj("「ジ」と★▼…");
  const auto kana = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += platform::Sj("あ");
    return text;
  };
  // Named strings, because the cases below hold references to their texts and need them alive
  // through the loop.
  const std::string kana10 = kana(10), kana30 = kana(30), kana89 = kana(89);

  struct Case {
    const char* face;
    int points, width, height;
    const std::string& text;
    std::vector<int> lineLengths;  // characters a line, when known by heart
  };
  // The known lengths pin the width rule. At 21 pixels a character, ten fit in 211 but nine in
  // 210; in the proportional face the kana takes 19, so ten fill 190 of 191 and a fifteenth would
  // reach 285 in 283.
  const Case cases[] = {
      {"ＭＳ Ｐゴシック", 16, 192, 400, kana30, {10, 10, 10}},
      {"ＭＳ Ｐゴシック", 16, 283, 110, kana89, {14, 14, 14, 14, 14, 14, 5}},
      {"ＭＳ Ｐゴシック", 16, 191, 400, kana10, {10}},
      {"ＭＳ ゴシック", 16, 211, 400, kana30, {10, 10, 10}},
      {"ＭＳ ゴシック", 16, 210, 400, kana30, {9, 9, 9, 3}},
      {"ＭＳ ゴシック", 9, 250, 100, japanese, {}},
      {"ＭＳ ゴシック", 16, 520, 110, japanese, {}},
      {"ＭＳ ゴシック", 36, 600, 300, mixed, {}},
      {"ＭＳ Ｐゴシック", 12, 333, 90, japanese, {}},
      {"ＭＳ Ｐゴシック", 16, 520, 110, mixed, {}},
      {"ＭＳ Ｐゴシック", 24, 401, 200, mixed, {}},
      {"ＭＳ 明朝", 12, 250, 70, mixed, {}},
      {"ＭＳ 明朝", 24, 480, 160, japanese, {}},
      {"ＭＳ Ｐ明朝", 9, 97, 100, mixed, {}},
      {"ＭＳ Ｐ明朝", 16, 283, 110, japanese, {}},
      {"ＭＳ Ｐ明朝", 36, 620, 250, japanese, {}},
  };
  for (const Case& c : cases) {
    const std::string where = std::string(c.face) + " " + std::to_string(c.points) + " pt, " +
                              std::to_string(c.width) + " x " + std::to_string(c.height);
    SCOPED_TRACE(where);
    const FontFile font(InstalledFamily(platform::Sj(c.face)));
    // Must stop the test here, as Advance would use a null face.
    ASSERT_TRUE(font.Open()) << InstalledFamily(platform::Sj(c.face));
    const int pixels = platform::PointsToPixels(c.points);
    for (size_t i = 0; i < c.text.size(); i += platform::CharLength(c.text, i))
      ASSERT_GT(font.Advance(std::string_view(c.text).substr(i, platform::CharLength(c.text, i)), pixels), -1)
          << "no glyph at byte " << i << " of " << font.Path();

    Use(platform::Sj(c.face), c.points);
    out.AreaRight = c.width, out.AreaBottom = c.height;
    const std::vector<int32_t> starts = ExpectedLineStarts(font, pixels, c.text, c.width);
    if (!c.lineLengths.empty()) {
      std::vector<int> lengths;
      for (size_t i = 0; i < starts.size(); ++i) {
        // The 1-based start of the next line, less one, is the 0-based end of this one. The kana
        // have two bytes each, hence the halving: starts 1 and 19 give 18 bytes, nine characters.
        const size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : c.text.size();
        lengths.push_back(static_cast<int>(end - (starts[i] - 1)) / 2);
      }
      EXPECT_EQ(lengths, c.lineLengths);
    }
    const size_t linesPerPage = static_cast<size_t>(c.height / pixels);
    std::vector<size_t> pages;
    // The first page is not listed, nor is one that would begin after the last line. The 89 kana
    // at height 110 give 110 / 21 = 5 lines a page and seven lines, so the list is just {5}.
    for (size_t line = linesPerPage; line < starts.size(); line += linesPerPage) pages.push_back(line);

    for (const int32_t mode : {player::mmKeyWait, player::mmLineKeyWait, player::mmCharKeyWait}) {
      const Laid laid = Read(out.Layout(c.text, mode));
      EXPECT_EQ(laid.lineStarts, starts) << "mode " << mode;
      EXPECT_EQ(laid.pageFirstLines, pages) << "mode " << mode;
      EXPECT_EQ(out.RestPosition, pages.empty() ? 0 : starts[pages.back()]) << "mode " << mode;
      EXPECT_EQ(laid.lineHeights, std::vector<int32_t>(starts.size(), pixels)) << "mode " << mode;
    }
    // Every character lands where the advances before it on its line end.
    std::vector<std::pair<int32_t, int32_t>> places;
    for (size_t line = 0; line < starts.size(); ++line) {
      const size_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : c.text.size();
      int x = 0;
      for (size_t i = starts[line] - 1; i < end; i += platform::CharLength(c.text, i)) {
        places.emplace_back(static_cast<int32_t>(i) + 1, x);
        x += font.Advance(std::string_view(c.text).substr(i, platform::CharLength(c.text, i)), pixels);
      }
      const std::string_view run = std::string_view(c.text).substr(starts[line] - 1, end - (starts[line] - 1));
      // A whole run must measure as the sum of its rounded advances; kerning or fractional
      // advances would make it differ from text placed character by character.
      EXPECT_EQ(image.TextWidth(run), font.Width(run, pixels)) << "line " << line;
    }
    EXPECT_EQ(CharPlaces(out.Layout(c.text, player::mmCharKeyWait)), places);
  }
}

TEST_F(MetricsTest, TheDefaultMessageWindowHoldsFiveLinesOf16Points) {
  std::string text = Rashomon().substr(0, 3000);
  while (platform::IsLeadByte(text.back())) text.pop_back();
  // 110 pixels high and 520 wide; five lines of 21 take 105 and a sixth would need 126.
  out.AreaLeft = 60, out.AreaRight = 580, out.AreaTop = 350, out.AreaBottom = 460;
  for (const int32_t mode : {player::mmKeyWait, player::mmLineKeyWait, player::mmCharKeyWait}) {
    Use(platform::Sj("ＭＳ Ｐゴシック"), 16, mode == player::mmLineKeyWait);  // the windows' default face is bold
    const Laid laid = Read(out.Layout(text, mode));
    ASSERT_GE(laid.pageFirstLines.size(), 3u) << mode;
    size_t previous = 0;
    for (const size_t first : laid.pageFirstLines) {
      EXPECT_EQ(first - previous, 5u) << mode;
      previous = first;
    }
    // The loop checks the distance between page starts, and the last page has no following start,
    // so its lines are counted here.
    EXPECT_LE(laid.lineStarts.size() - previous, 5u) << mode;
    EXPECT_EQ(laid.lineHeights, std::vector<int32_t>(laid.lineStarts.size(), 21)) << mode;
  }
}

}  // namespace
}  // namespace tavlo::test
