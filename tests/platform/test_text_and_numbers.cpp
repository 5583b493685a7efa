/*
 * Checks text, number and colour conversions by comparing their results with fixed expected
 * values. The text tests go between UTF-8 and CP932, where one character takes one or two bytes
 * and a second byte may look like an ASCII letter or a backslash. The number tests fix which
 * spellings count as an integer, and the colour tests build on that, since a colour may be a name
 * or a number and an unknown name raises the same EConvertError. The tests can run in any order,
 * although the text conversions share converters, so one test runs its table twice to catch
 * leftovers.
 */
#include <gtest/gtest.h>

#include "platform/Colors.h"
#include "platform/Cp932.h"
#include "platform/IntConv.h"

using namespace tavlo;
using namespace tavlo::platform;

TEST(Cp932, RoundTripsJapaneseAndKeepsAscii) {
  const std::string utf8 = "スタートブック ABC ▼ ＭＳ Ｐゴシック";
  const std::string sjis = Utf8ToCp932(utf8);
  EXPECT_EQ(sjis.substr(0, 2), "\x83\x58");  // ス
  EXPECT_EQ(Cp932ToUtf8(sjis), utf8);
  EXPECT_EQ(Sj("abc"), "abc");
  // "ソ" has 0x5C as its trail byte; it must survive both ways.
  EXPECT_EQ(Sj("ソ"), "\x83\x5C");
  EXPECT_EQ(Cp932ToUtf8("\x83\x5C"), "ソ");
}

TEST(Cp932, InvalidBytesAreReplacedNotDropped) {
  // The length is given by hand and the text ends in the first half of a pair, so the check below
  // asks only that something stands in for that half.
  const std::string out = Cp932ToUtf8(std::string("a\x81", 2));  // lone lead byte
  EXPECT_EQ(out.substr(0, 1), "a");
  EXPECT_GT(out.size(), 1u);
}

// Conversions share their converters: a text cut off inside a character
// must not leave anything behind for the next one, in either direction.
TEST(Cp932, ATextCutInsideACharacterDoesNotSpillIntoTheNext) {
  struct Case {
    std::string in;
    bool toUtf8;
    std::string out;
  } cases[] = {
      {std::string("a\x82", 2), true, "a\xEF\xBF\xBD"},
      {"\xA0\x82\xA0", true, "\xEF\xBF\xBD" "あ"},
      {"b", true, "b"},
      {"c\xE3\x81", false, "c??"},
      {"い", false, "\x82\xA2"},
      {"\xE3", false, "?"},
      {"d", false, "d"},
  };
  // The second pass puts the first case after the last one, so state kept from the end of the
  // table would show too. In the table, A0 82 A0 becomes one replacement mark and then あ: the bad
  // byte must not swallow the good pair after it.
  for (int pass = 0; pass < 2; ++pass)
    for (const Case& c : cases)
      EXPECT_EQ(c.toUtf8 ? Cp932ToUtf8(c.in) : Utf8ToCp932(c.in), c.out) << c.in << " pass " << pass;
}

TEST(Cp932, LeadBytesAndCharLength) {
  // Lead bytes are 81 to 9F and E0 to FC. The table takes both ends of each range and the bytes
  // just outside them.
  struct Case {
    unsigned char byte;
    bool lead;
  } cases[] = {{0x41, false}, {0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false},
               {0xDF, false}, {0xE0, true},  {0xFC, true}, {0xFD, false}};
  for (const auto& c : cases) EXPECT_EQ(IsLeadByte(c.byte), c.lead) << int(c.byte);
  // The bytes are 61, 82 A0, 82, so characters start at offsets 0, 1 and 3.
  const std::string text = Sj("aあ") + "\x82";
  EXPECT_EQ(CharLength(text, 0), 1u);
  EXPECT_EQ(CharLength(text, 1), 2u);
  EXPECT_EQ(CharLength(text, 3), 1u);  // lead byte at the very end
}

TEST(Cp932, CaseFoldingNeverTouchesATrailByte) {
  const std::string a = Sj("ア"), di = Sj("ヂ");  // 83 41 and 83 61
  ASSERT_EQ(a, "\x83\x41");
  ASSERT_EQ(di, "\x83\x61");
  struct Case {
    std::string text, lower, upper;
  } cases[] = {
      {"AbC", "abc", "ABC"},
      {a + "A", a + "a", a + "A"},
      {di + "z", di + "z", di + "Z"},
      {Sj("ｱ") + "Q", Sj("ｱ") + "q", Sj("ｱ") + "Q"},  // a single-byte kana is one character
      {"x\x83", "x\x83", "X\x83"},                  // a lead byte at the very end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsciiLowerCase(c.text), c.lower) << c.text;
    EXPECT_EQ(AsciiUpperCase(c.text), c.upper) << c.text;
  }
  // In the last pair the literals are split because a hex escape takes every hex digit after it:
  // "\x83A" would be one escape, not two bytes.
  struct Pair {
    std::string a, b;
    bool same;
  } pairs[] = {
      {"TavloList", "tavlolist", true}, {a, di, false}, {"x" + a, "X" + a, true},
      {a + "B", a + "b", true},         {"", "", true},  {"ab", "abc", false},
      {Sj("ソ"), Sj("ソ"), true},       {"\x83" "A", "\x83" "a", false},
  };
  for (const auto& p : pairs) EXPECT_EQ(SameIgnoringAsciiCase(p.a, p.b), p.same) << p.a << " / " << p.b;
  EXPECT_TRUE(EndsWithIgnoringAsciiCase("Name.LNK", ".lnk"));
  // The suffix is longer than the text, so there is no position to compare from.
  EXPECT_FALSE(EndsWithIgnoringAsciiCase(".lnk", "x.lnk"));
  // The "A" of "ア" is a trail byte, not the start of a suffix "a".
  EXPECT_FALSE(EndsWithIgnoringAsciiCase("x" + a, "a"));
  // Here even the exact byte matches, and the answer is still no, because 41 is the second half of
  // a character.
  EXPECT_FALSE(EndsWithIgnoringAsciiCase("x" + a, "A"));
  EXPECT_TRUE(EndsWithIgnoringAsciiCase("x" + a, a));
}

TEST(IntConv, StrictAcceptsTheWindowsForms) {
  // Decimal text must fit a signed 32-bit value, while hex may fill all 32 bits and is then read
  // as signed, so $FFFFFFFF gives -1. Leading blanks are allowed.
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"0", 0},          {"42", 42},           {"-42", -42},        {"+7", 7},
               {"   12", 12},     {"$FF", 255},         {"0x10", 16},        {"0XfF", 255},
               {"-$10", -16},     {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
               {"$FFFFFFFF", -1}, {"0x80000000", INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

TEST(IntConv, StrictRejectsEverythingElseNamingTheText) {
  // Trailing blanks, a prefix without digits, full-width digits and values one past either end are
  // refused. $100000000 needs 33 bits.
  for (const char* text : {"", " ", "x", "12 ", "1.5", "0x", "$", "--1", "2147483648",
                           "-2147483649", "$100000000", "１２"}) {
    EXPECT_THROW(StrToInt(text), EConvertError) << text;
    EXPECT_EQ(StrToIntDef(text, -9), -9) << text;
  }
  try {
    StrToInt("x");
    // Reached only when nothing was thrown; without it a silent success would pass.
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
  }
}

TEST(Colors, NamesNumbersAndSystemColours) {
  EXPECT_EQ(StringToColor("clSilver"), 0xC0C0C0);
  EXPECT_EQ(StringToColor("CLRED"), 0x0000FF);
  EXPECT_EQ(StringToColor("0x00FF0000"), 0xFF0000);
  EXPECT_EQ(StringToColor("16777215"), 0xFFFFFF);
  EXPECT_THROW(StringToColor("clNoSuch"), EConvertError);
  EXPECT_EQ(ColorToString(0xC0C0C0), "clSilver");
  EXPECT_EQ(ColorToString(0x123456), "0x00123456");
  // A system colour must come back as itself, not as the RGB value it stands for, which ColorToRGB
  // gives below.
  EXPECT_EQ(StringToColor(ColorToString(clBtnFace)), clBtnFace);
  EXPECT_EQ(ColorToRGB(clBtnFace), 0xC0C0C0u);
  EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFFu);
  EXPECT_EQ(ColorToRGB(0x123456), 0x123456u);
  // A colour keeps red in its low byte and a pixel keeps it in the third, so 0000FF turns into
  // FF0000.
  EXPECT_EQ(ColorToPixel(0x0000FF), 0xFF0000u);  // red: BGR -> RGB
}
