// Window set-up from the header: sizes, offsets, borders, fonts, caption and
// the menu block.
#include <gtest/gtest.h>

#include "platform/qt/Dialogs.h"
#include "tests/windows/FakeHost.h"
#include "platform/IntConv.h"
#include "player/windows/Screen.h"
#include "player/windows/Window.h"

namespace tavlo::player {
namespace {

using test::Document;
using test::FakeHost;

// A window as the engine prepares the message window.
std::unique_ptr<TfrmWindow> MessageWindow(FakeHost& host) {
  // The tests declare the host before the window. Locals are destroyed in reverse order, so the
  // window, which is handed a reference to the host, goes first.
  auto window = std::make_unique<TfrmWindow>(host);
  window->WindowIndex = 1;
  window->BlockName = "MessageWindow";
  // The four numbers differ from one another, so a set-up that swapped width with height, or an
  // offset with a size, would fail the checks on 520, 110, 60 and 350.
  window->DefaultImageWidth = 520;
  window->DefaultImageHeight = 110;
  window->DefaultRelativeToMainX = 60;
  window->DefaultRelativeToMainY = 350;
  window->DefaultFont = platform::Sj("ＭＳ 明朝");
  return window;
}

// WindowIndex, BlockName and the default sizes stay as the constructor leaves them. The tests that
// use this window write both sizes into the Tavlo block instead.
std::unique_ptr<TfrmWindow> MainWindow(FakeHost& host) {
  auto window = std::make_unique<TfrmWindow>(host);
  window->IsMainWindow = true;
  window->DefaultFont = platform::Sj("ＭＳ Ｐゴシック");
  return window;
}

// The header holds a Tavlo block but none for MessageWindow. The sizes and offsets must therefore
// come from the Default fields, and the rest (title bar 1, silver shadow, bold type) from what the
// set-up assumes by itself.
TEST(WindowSetup, AWindowWithoutItsBlockTakesTheDefaults) {
  FakeHost host;
  auto window = MessageWindow(host);
  auto document = Document("<Head=\"Tavlo\">\nFileType=TVL21\n<Head End>\n");
  window->SetupWindow(document);

  EXPECT_EQ(window->ImageWidth, 520);
  EXPECT_EQ(window->ImageHeight, 110);
  // The size lives in three places: the window's fields, the drawing surface and the client area.
  // They are checked one by one because a set-up could update one and leave another behind.
  EXPECT_EQ(window->Image().Width(), 520);
  EXPECT_EQ(window->Image().Height(), 110);
  EXPECT_EQ(window->ClientWidth(), 520);
  EXPECT_EQ(window->ClientHeight(), 110);
  EXPECT_EQ(window->RelativeToMainX, 60);
  EXPECT_EQ(window->RelativeToMainY, 350);
  EXPECT_EQ(window->TitleBar, 1);
  EXPECT_TRUE(window->FontTypeShadow);
  EXPECT_EQ(window->FontTypeShadowColor, platform::clSilver);
  EXPECT_EQ(window->Caption(), "");
  EXPECT_TRUE(window->Image().Font().Bold);
  EXPECT_FALSE(window->Image().Font().Italic);
  EXPECT_EQ(window->BorderStyle(), TBorderStyle::ToolWindow);
  EXPECT_TRUE(window->StaysOnTop());
  EXPECT_FALSE(window->HasBorderIcons());
  EXPECT_FALSE(window->DrawPending);
}

// The first row holds good values, among them a negative offset and 0x10, which reads as 16. The
// second has a word, an empty value, a fraction and letters, and each gives the default. The third
// shows that TitleBar=2 is kept as 2 and not turned into 1.
TEST(WindowSetup, ValuesThatAreNotWholeNumbersGiveTheDefaults) {
  struct Case {
    const char* lines;
    int32_t width, height, relX, relY, titleBar;
  };
  const Case cases[] = {
      {"ImageWidth=300\nImageHeight=80\nRelativeToMainX=-20\nRelativeToMainY=0x10\nTitleBar=0\n",
       300, 80, -20, 16, 0},
      {"ImageWidth=wide\nImageHeight=\nRelativeToMainX=1.5\nRelativeToMainY=abc\nTitleBar=x\n",
       520, 110, 60, 350, 1},
      {"TitleBar=2\n", 520, 110, 60, 350, 2},
  };
  for (const Case& c : cases) {
    // The rows share the same checks, so the header lines are added to a failure message to tell
    // which row failed.
    SCOPED_TRACE(c.lines);
    // A new host and window per row keep a value set by one row from passing as the result of the
    // next.
    FakeHost host;
    auto window = MessageWindow(host);
    auto document = Document(std::string("<Head=\"MessageWindow\">\n") + c.lines + "<Head End>\n");
    window->SetupWindow(document);
    EXPECT_EQ(window->ImageWidth, c.width);
    EXPECT_EQ(window->ImageHeight, c.height);
    EXPECT_EQ(window->RelativeToMainX, c.relX);
    EXPECT_EQ(window->RelativeToMainY, c.relY);
    EXPECT_EQ(window->TitleBar, c.titleBar);
  }
}

TEST(WindowSetup, TitleBarZeroGivesABorderlessWindowOfTheImageSize) {
  FakeHost host;
  auto window = MessageWindow(host);
  auto document = Document("<Head=\"MessageWindow\">\nTitleBar=0\nImageWidth=200\nImageHeight=50\n<Head End>\n");
  window->SetupWindow(document);
  EXPECT_EQ(window->BorderStyle(), TBorderStyle::None);
  EXPECT_TRUE(window->StaysOnTop());
  // The client size is read after Show, so the check covers the window as displayed: it must still
  // be 200 by 50, the size of the image.
  window->Show();
  EXPECT_EQ(window->ClientWidth(), 200);
  EXPECT_EQ(window->ClientHeight(), 50);
  window->Hide();
}

// The header's font is used if it is installed, otherwise DefaultFont, and a long name is cut to
// at most 31 bytes. Forty letters F come out as 31. The Japanese name has 32 bytes, and a cut at
// 31 would leave half of its sixteenth character, so 30 remain.
TEST(WindowSetup, FontFallsBackToTheDefaultFontAndIsCut) {
  const std::string longAscii(40, 'F');
  // Sixteen double-byte characters: 32 bytes, cut to 30 so none is split.
  const std::string longJapanese = platform::Sj("あいうえおかきくけこさしすせそた");
  struct Case {
    std::string fontName, defaultFont, expected;
  };
  // The first row works out its expected name at run time, because it depends on the fonts of the
  // machine that runs the test.
  const Case cases[] = {
      {platform::Sj("ＭＳ ゴシック"), "Fallback", platform::FontInstalled(platform::Sj("ＭＳ ゴシック")) ? platform::Sj("ＭＳ ゴシック") : "Fallback"},
      {"NoSuchFaceAnywhere", platform::Sj("ＭＳ 明朝"), platform::Sj("ＭＳ 明朝")},
      {"NoSuchFaceAnywhere", longAscii, longAscii.substr(0, 31)},
      {"NoSuchFaceAnywhere", longJapanese, longJapanese.substr(0, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Cp932ToUtf8(c.fontName) + " / " + platform::Cp932ToUtf8(c.defaultFont));
    FakeHost host;
    auto window = MessageWindow(host);
    window->DefaultFont = c.defaultFont;
    // The header text is UTF-8 while the font names in the table are CP932, hence the conversion
    // here. The name read back from the image is compared in CP932 again.
    auto document = Document("<Head=\"MessageWindow\">\nFontName=" + platform::Cp932ToUtf8(c.fontName) + "\n<Head End>\n");
    window->SetupWindow(document);
    EXPECT_EQ(window->Image().Font().Name, c.expected);
  }
}

// A row gives the two header values, the style both flags have beforehand, and the style wanted.
// With 0 and 1 bold goes off and italic on, but 0 and 0 change nothing, so a font that was bold
// and italic stays so. A 5 counts as on, a -1 does not.
TEST(WindowSetup, BoldAndItalicFlags) {
  struct Case {
    const char* bold;
    const char* italic;
    bool before, wantBold, wantItalic;
  };
  const Case cases[] = {
      {"1", "1", false, true, true},
      {"1", "0", false, true, false},
      {"0", "1", false, false, true},
      {"0", "0", false, false, false},
      {"0", "0", true, true, true},  // neither leaves the style as it was
      {"5", "-1", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bold) + "/" + c.italic);
    FakeHost host;
    auto window = MessageWindow(host);
    // The font is read, changed and set back as a whole, so that its other fields keep their
    // values and just the two style flags differ before the set-up.
    platform::TFontSpec font = window->Image().Font();
    font.Bold = font.Italic = c.before;
    window->Image().SetFont(font);
    auto document = Document(std::string("<Head=\"MessageWindow\">\nFontTypeBold=") + c.bold +
                             "\nFontTypeItalic=" + c.italic + "\n<Head End>\n");
    window->SetupWindow(document);
    EXPECT_EQ(window->Image().Font().Bold, c.wantBold);
    EXPECT_EQ(window->Image().Font().Italic, c.wantItalic);
  }
}

// These three keys are stricter than the sizes, offsets and TitleBar, where a bad value gives the
// default: here the error must leave SetupWindow and reach the caller.
TEST(WindowSetup, FlagsThatAreNotWholeNumbersRaiseAConversionError) {
  for (const char* key : {"FontTypeBold", "FontTypeItalic", "FontTypeShadow"}) {
    SCOPED_TRACE(key);
    FakeHost host;
    auto window = MessageWindow(host);
    auto document = Document(std::string("<Head=\"MessageWindow\">\n") + key + "=yes\n<Head End>\n");
    EXPECT_THROW(window->SetupWindow(document), platform::EConvertError);
  }
}

TEST(WindowSetup, ShadowCaptionAndColour) {
  FakeHost host;
  auto window = MessageWindow(host);
  auto document = Document(
      "<Head=\"MessageWindow\">\nFontTypeShadow=0\nFontTypeShadowColor=clRed\nTitle=メッセージ\n<Head End>\n");
  window->SetupWindow(document);
  EXPECT_FALSE(window->FontTypeShadow);
  EXPECT_EQ(window->FontTypeShadowColor, platform::clRed);
  EXPECT_EQ(window->Caption(), platform::Sj("メッセージ"));

  // The same window is set up a second time with another header, so the colour must change from
  // clRed to the number given and not stay from the first run.
  auto numeric = Document("<Head=\"MessageWindow\">\nFontTypeShadowColor=0x00FF00\n<Head End>\n");
  window->SetupWindow(numeric);
  EXPECT_EQ(window->FontTypeShadowColor, 0x00FF00);
}

// Only the value 0 hides an item: Auto, no, 2 and -1 leave it visible. The separator goes when
// Save and Load are both hidden. With Save alone hidden it stays, and hiding Config and Setup has
// no effect on it.
TEST(WindowSetup, TheMenuBlockHidesItems) {
  struct Case {
    const char* lines;
    bool save, load, config, setup, separator;
  };
  const Case cases[] = {
      {"", true, true, true, true, true},
      {"Save=0\n", false, true, true, true, true},
      {"Save=0\nLoad=0\n", false, false, true, true, false},
      {"Config=0\nSetup=0\n", true, true, false, false, true},
      {"Save=Auto\nLoad=no\nConfig=2\nSetup=-1\n", true, true, true, true, true},
  };
  // The menu is made when first wanted: the header's choice holds whether
  // that is before the set-up, after it, or at the popup.
  enum class Made { AtPopup, AfterSetup, BeforeSetup };
  for (const Made made : {Made::AtPopup, Made::AfterSetup, Made::BeforeSetup}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.lines) + " made " + std::to_string(static_cast<int>(made)));
      FakeHost host;
      // The host's flags all start as true, so an item found hidden below was hidden by the
      // header's lines.
      host.Menu = {true, true, true, true, true};
      auto window = MessageWindow(host);
      auto document = Document(std::string("<Head=\"Menu\">\n") + c.lines + "<Head End>\n");
      // Asking for an item brings the menu into being, so in this case SetupWindow has to change a
      // menu that already exists.
      if (made == Made::BeforeSetup) {
        EXPECT_TRUE(window->MenuItemView(TMenuItem::Save).Visible);
      }
      window->SetupWindow(document);
      EXPECT_FALSE(window->PopupMenuVisible());
      // In the AfterSetup case nothing is done here, and the MenuItemView calls below are what ask
      // for the menu.
      if (made == Made::AtPopup) window->PopupMenuPopup();
      EXPECT_EQ(window->MenuItemView(TMenuItem::Save).Visible, c.save);
      EXPECT_EQ(window->MenuItemView(TMenuItem::Load).Visible, c.load);
      EXPECT_EQ(window->MenuItemView(TMenuItem::Config).Visible, c.config);
      EXPECT_EQ(window->MenuItemView(TMenuItem::Setup).Visible, c.setup);
      EXPECT_EQ(window->SaveSeparatorVisible(), c.separator);
      // No row has a key for Exit, so it and its separator must stay visible whatever else is
      // hidden.
      EXPECT_TRUE(window->MenuItemView(TMenuItem::Exit).Visible);
      EXPECT_TRUE(window->ExitSeparatorVisible());
    }
  }
}

TEST(WindowSetup, MainWindowGetsAFixedBorderUnlessItsPictureIsTheScreen) {
  FakeHost host;
  auto window = MainWindow(host);
  auto document = Document("<Head=\"Tavlo\">\nImageWidth=320\nImageHeight=200\n<Head End>\n");
  window->SetupWindow(document);
  EXPECT_EQ(window->BorderStyle(), TBorderStyle::Single);
  EXPECT_TRUE(window->HasBorderIcons());
  EXPECT_FALSE(window->StaysOnTop());
  EXPECT_FALSE(window->FullScreen());
  EXPECT_EQ(window->ClientWidth(), 320);
  EXPECT_EQ(window->ClientHeight(), 200);
}

TEST(WindowSetup, MainWindowAsLargeAsTheScreenOpensBorderlessAtTheOrigin) {
  FakeHost host;
  auto window = MainWindow(host);
  // The window is moved off the origin first. Left and Top of 0 then prove that the set-up moved
  // it there.
  window->MoveTo(30, 40);
  // The sizes are taken from the screen in use, so the test holds at whatever resolution it runs.
  auto document = Document("<Head=\"Tavlo\">\nImageWidth=" + platform::IntToStr(ScreenWidth()) +
                           "\nImageHeight=" + platform::IntToStr(ScreenHeight()) + "\n<Head End>\n");
  window->SetupWindow(document);
  EXPECT_EQ(window->BorderStyle(), TBorderStyle::None);
  EXPECT_TRUE(window->FullScreen());
  EXPECT_EQ(window->Left(), 0);
  EXPECT_EQ(window->Top(), 0);
  EXPECT_EQ(window->ClientWidth(), ScreenWidth());
  EXPECT_EQ(window->ClientHeight(), ScreenHeight());
}

TEST(WindowSetup, SetImageSizePaintsWhiteAndClearsDrawPending) {
  FakeHost host;
  auto window = MessageWindow(host);
  window->DrawPending = true;
  window->SetImageSize(30, 20);
  // The surface is painted red before ClearImage, so white found afterwards was painted by
  // ClearImage and is not left over from SetImageSize.
  window->Image().FillRect(0, 0, 30, 20, platform::clRed);
  window->ClearImage();
  uint32_t pixel = 0;
  // GetPixels takes an array of row pointers. One row is read, so the address of a single pointer
  // will do.
  uint32_t* row = &pixel;
  // Pixel (29, 19) is the last one of a 30 by 20 image, which shows that the clearing reaches the
  // far corner.
  window->Image().GetPixels(29, 19, 1, 1, &row);
  // The mask drops the top byte, so the check compares the three colour bytes alone.
  EXPECT_EQ(pixel & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_FALSE(window->DrawPending);
  EXPECT_EQ(window->ImageWidth, 30);
  EXPECT_EQ(window->ImageHeight, 20);
}

}  // namespace
}  // namespace tavlo::player
