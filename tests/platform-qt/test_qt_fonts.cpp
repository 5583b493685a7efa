/*
 * Checks how a font request becomes a Qt font and how surfaces measure and draw text with it.
 * Windows face names are mapped to IPA fonts and points to pixels at a fixed 96 dpi; the drawing
 * cases then compare pictures pixel by pixel, so that measuring and drawing must agree. The
 * expected families and sizes need the IPA fonts installed. Screen settings are fixed when a Qt
 * process starts, so the cases about them run a probe program under another environment and
 * compare the two numbers it prints.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "platform/Cp932.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/QtSurface.h"

namespace tavlo::platform {
namespace {

// ASCII names match in either letter case, but spacing has to be exact: the name with two blanks
// comes back unchanged, as do unknown names and the empty one.
TEST(Fonts, WindowsJapaneseFacesMapToIpaFonts) {
  struct Case {
    const char* utf8Name;
    const char* mapped;
  } cases[] = {
      {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"ＭＳ ゴシック", "IPAGothic"},
      {"ＭＳ Ｐ明朝", "IPAPMincho"},     {"ＭＳ 明朝", "IPAMincho"},
      {"MS PGothic", "IPAPGothic"},       {"MS Gothic", "IPAGothic"},
      {"MS PMincho", "IPAPMincho"},       {"MS Mincho", "IPAMincho"},
      {"ms pgothic", "IPAPGothic"},       {"MS MINCHO", "IPAMincho"},
      {"DejaVu Sans", "DejaVu Sans"},     {"ＭＳ  ゴシック", "ＭＳ  ゴシック"},
      {"IPAゴシック", "IPAゴシック"},     {"", ""},
  };
  for (const Case& c : cases) {
    const std::string cp932 = Sj(c.utf8Name);
    EXPECT_EQ(MapFaceName(cp932).toStdString(), c.mapped) << c.utf8Name;
    // The expected value follows from the row: a face counts as mapped exactly when its mapped
    // name differs. One side is made a std::string so that the texts are compared and not the
    // pointers.
    EXPECT_EQ(IsMappedFace(cp932), std::string(c.utf8Name) != c.mapped) << c.utf8Name;
  }
}

TEST(Fonts, PointsBecomePixelsAt96Dpi) {
  struct Case {
    int points, pixels;
  } cases[] = {
      {12, 16}, {16, 21}, {9, 12}, {10, 13}, {11, 15}, {24, 32}, {1, 1},
      {0, 16},     // default size
      {-12, 16},   // cell height, same as the em for the IPA faces
      {-16, 21},
      {100000, 32767},
  };
  for (const Case& c : cases) EXPECT_EQ(PointsToPixels(c.points), c.pixels) << c.points;
}

TEST(Fonts, MakeFontSetsFaceSizeStyleAndAntialiasing) {
  TFontSpec spec;
  spec.Name = Sj("ＭＳ Ｐ明朝");
  spec.Size = 24;
  spec.Bold = true;
  spec.Italic = true;
  const QFont font = MakeFont(spec);
  EXPECT_EQ(font.family(), "IPAPMincho");
  EXPECT_EQ(font.pixelSize(), 32);
  EXPECT_TRUE(font.bold());
  EXPECT_TRUE(font.italic());
  // Masked, because the style strategy is a set of flags and others may be set beside this one.
  EXPECT_EQ(font.styleStrategy() & QFont::PreferAntialias, QFont::PreferAntialias);
  // With kerning, a text's width could differ from the sum of its characters' widths, which the
  // drawing case below requires to be equal.
  EXPECT_FALSE(font.kerning());
  EXPECT_EQ(font.hintingPreference(), QFont::PreferVerticalHinting);
  // family() above only repeats the request. QFontInfo names the font Qt really chose, so a
  // missing font shows up here.
  EXPECT_EQ(QFontInfo(font).family(), "IPAPMincho");  // really installed

  spec.Bold = spec.Italic = false;
  const QFont plain = MakeFont(spec);
  EXPECT_FALSE(plain.bold());
  EXPECT_FALSE(plain.italic());
}

// Windows names count as installed although no such font need exist, because the fonts they map to
// are there.
TEST(Fonts, InstalledNamesIncludeSystemFamiliesAndMappedWindowsFaces) {
  const auto names = InstalledFontNames();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const char* name : {"IPAGothic", "IPAPGothic", "IPAMincho", "IPAPMincho", "MS PGothic"})
    EXPECT_TRUE(FontInstalled(name)) << name;
  EXPECT_TRUE(FontInstalled(Sj("ＭＳ Ｐゴシック")));
  EXPECT_TRUE(FontInstalled(Sj("ＭＳ 明朝")));
  EXPECT_TRUE(FontInstalled("ipagothic"));  // letter case does not matter
  EXPECT_FALSE(FontInstalled("No Such Font Family 12345"));
  EXPECT_FALSE(FontInstalled(""));
}

// Pixels of a surface that differ from a picture taken before, as a box.
QRect ChangedBox(const QImage& before, const QImage& after) {
  // Starts as a null rectangle, which |= replaces with the first changed pixel. Equal pictures
  // therefore give width 0. `before` must be at least as large as `after`.
  QRect box;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x)
      if (before.pixel(x, y) != after.pixel(x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

// Face and text are UTF-8 here and go through Sj() before use.
struct TextCase {
  const char* face;
  int points;
  bool bold, italic;
  const char* text;
};
// Chosen for trouble: slanted letters whose ink can lean out of their cell, pairs such as ff and
// fj that a font may join into one glyph, and half-width kana beside full-width characters.
const TextCase kTextCases[] = {
    {"ＭＳ Ｐゴシック", 16, false, false, "ジグザグ★、ｶﾀｶﾅ"}, {"ＭＳ Ｐゴシック", 24, true, false, "Wolf ff 太字"},
    {"ＭＳ Ｐ明朝", 36, false, true, "イタリック f"},       {"ＭＳ ゴシック", 9, false, false, "Fixed 明朝体"},
    {"ＭＳ 明朝", 12, true, true, "jW 「ジ」"},              {"DejaVu Sans", 13, false, true, "fj/VW {}"},
    {"ＭＳ Ｐゴシック", 150, true, true, "ジf"},  // too large to find the ink by drawing it aside
};

// Draws each text once whole and once character by character, each piece placed at the sum of the
// widths before it. Fractional advances would add up along the whole text and move it away from
// the pieces.
TEST(Fonts, CharactersAdvanceByWholePixelsWhenMeasuredAndDrawn) {
  for (const TextCase& c : kTextCases) {
    TFontSpec spec;
    spec.Name = Sj(c.face);
    spec.Size = c.points;
    spec.Bold = c.bold, spec.Italic = c.italic;
    const std::string text = Sj(c.text);
    QImageSurface whole(400, 80), pieces(400, 80);
    whole.SetFont(spec);
    pieces.SetFont(spec);
    whole.TextOut(10, 10, text);
    int x = 10;
    // Steps by CharLength() so that a two-byte character is never cut in half.
    for (size_t i = 0; i < text.size(); i += CharLength(text, i)) {
      const std::string_view ch = std::string_view(text).substr(i, CharLength(text, i));
      pieces.TextOut(x, 10, ch);
      x += pieces.TextWidth(ch);
    }
    EXPECT_EQ(x - 10, whole.TextWidth(text)) << c.face << " " << c.text;
    EXPECT_EQ(whole.Image(), pieces.Image()) << c.face << " " << c.text;
    // Two empty pictures would be equal too, so this makes sure that something was drawn.
    EXPECT_GT(ChangedBox(QImageSurface(400, 80).Image(), whole.Image()).width(), 10) << c.face;
  }
}

TEST(Fonts, TextInkHoldsEveryPixelTheTextChanges) {
  // The last pair differs by a single step in two channels, so the ink must be found even where it
  // hardly shows.
  const std::pair<TColor, TColor> colours[] = {
      {clBlack, clWhite}, {clWhite, clBlack}, {0x2040C0, 0x3080A0}, {0xFFFFFE, 0xFEFFFF}};
  for (const TextCase& c : kTextCases) {
    TFontSpec spec;
    spec.Name = Sj(c.face);
    spec.Size = c.points;
    spec.Bold = c.bold, spec.Italic = c.italic;
    for (const auto& [ink, paper] : colours) {
      QImageSurface surface(900, 300);
      surface.FillRect(0, 0, 900, 300, paper);
      spec.Color = ink;
      surface.SetFont(spec);
      // Held by value: QImage shares its data only until one side is written, so the drawing below
      // leaves this picture as it was.
      const QImage before = surface.Image();
      const std::string text = Sj(c.text);
      surface.TextOut(30, 20, text);
      const TBlock block = surface.TextInk(30, 20, text);
      const QRect changed = ChangedBox(before, surface.Image());
      const QRect reported(block.X, block.Y, block.W, block.H);
      EXPECT_TRUE(reported.contains(changed)) << c.face << " " << c.text << " " << ink;
      EXPECT_GT(changed.width(), 10) << c.face << " " << c.text;
      // The tight fit is asked only of black on white. With close colours, faint edge pixels can
      // round to the paper's colour, and the changed box is then smaller than the ink.
      if (ink == clBlack && c.points < 100) {
        // Not larger than the ink either.
        EXPECT_LE(changed.left() - reported.left(), 1) << c.face << " " << c.text;
        EXPECT_LE(reported.right() - changed.right(), 1) << c.face << " " << c.text;
        EXPECT_LE(changed.top() - reported.top(), 1) << c.face << " " << c.text;
        EXPECT_LE(reported.bottom() - changed.bottom(), 1) << c.face << " " << c.text;
      }
    }
  }
  QImageSurface surface(40, 40);
  EXPECT_EQ(surface.TextInk(5, 5, "   ").W, 0);  // blanks leave no ink
  EXPECT_EQ(surface.TextInk(5, 5, "").W, 0);
}

// One surface keeps its font while another goes through 150 sizes. If fonts were shared and then
// dropped or reused, the first surface's measurements would change.
TEST(Fonts, SurfacesKeepTheirFacesWhileManyOthersComeAndGo) {
  TFontSpec spec;
  spec.Name = Sj("ＭＳ Ｐゴシック");
  spec.Size = 16;
  QImageSurface kept(10, 10), other(10, 10);
  kept.SetFont(spec);
  const int width = kept.TextWidth(Sj("あい"));
  for (int points = 1; points <= 150; ++points) {
    spec.Size = points;
    other.SetFont(spec);
    // For this face the text height equals the pixel size, so 16 points give 21.
    EXPECT_EQ(other.TextHeight(Sj("あ")), PointsToPixels(points)) << points;
  }
  EXPECT_EQ(kept.TextWidth(Sj("あい")), width);
  EXPECT_EQ(kept.TextHeight(Sj("あ")), 21);
}

// The probe program measures "あいう" at 16 points in its own process, so
// that screen settings can differ from this one's.
std::pair<int, int> ProbeMetrics(const QProcessEnvironment& env) {
  QProcess probe;
  probe.setProcessEnvironment(env);
  probe.start(QT_FONT_PROBE, {});
  // Failing to start, running over a minute and a non-zero exit all give {-1, -1}, which no real
  // measurement equals, so the callers' comparisons fail.
  if (!probe.waitForFinished(60000) || probe.exitCode() != 0) return {-1, -1};
  // Trimmed first, or the newline would stay on the second number and toInt() would have to cope
  // with it.
  const QList<QByteArray> fields = probe.readAllStandardOutput().trimmed().split(' ');
  if (fields.size() != 2) return {-1, -1};
  return {fields[0].toInt(), fields[1].toInt()};
}

TEST(Fonts, TextMetricsDoNotDependOnTheScreensDpi) {
  QImageSurface surface(10, 10);
  TFontSpec spec;
  spec.Name = Sj("ＭＳ Ｐゴシック");
  spec.Size = 16;
  surface.SetFont(spec);
  const std::pair<int, int> here{surface.TextWidth(Sj("あいう")), surface.TextHeight(Sj("あいう"))};
  // Three characters a full em wide would take 3 * 21 = 63 pixels. The limits allow from 15 to 22
  // pixels a character.
  EXPECT_GE(here.first, 45);   // proportional kana at a 21 px em
  EXPECT_LE(here.first, 66);

  struct Setting {
    const char* name;
    const char* value;
  } settings[] = {
      {"QT_FONT_DPI", "96"}, {"QT_FONT_DPI", "144"}, {"QT_FONT_DPI", "192"},
      {"QT_SCALE_FACTOR", "2"},
  };
  // Each setting goes into a fresh copy of the environment, so they do not add up. The offscreen
  // platform keeps the real screen out of the result.
  for (const Setting& s : settings) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert(s.name, s.value);
    EXPECT_EQ(ProbeMetrics(env), here) << s.name << "=" << s.value;
  }
}

// With all three variables gone, the probe has to find a platform that works by itself. If it
// cannot start Qt it exits with an error, and the -1 fails both checks.
TEST(QtPlatform, RunsOffscreenWithoutADisplay) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  const std::pair<int, int> metrics = ProbeMetrics(env);
  EXPECT_GT(metrics.first, 0);
  EXPECT_GT(metrics.second, 0);
}

}  // namespace
}  // namespace tavlo::platform
