// Start-up and shut-down of the whole player: defaults from the header, the
// registry values it keeps, and settings that do not convert.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/engine/EngineHarness.h"
#include "platform/qt/QtPlatform.h"
#include "player/windows/Window.h"

using namespace tavlo;
using namespace tavlo::test;
using namespace tavlo::platform;

namespace {

// A file that cannot be opened gives an empty text, so the searches in the tests then fail. Binary
// mode keeps CR LF as stored, which the comparisons with \r\n texts rely on.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Meant for the OnCreated hook, where the engine is at hand: the values go into the trace as STATE
// events, and the tests read them back with State once Run has returned.
void TraceCaptions(player::TfrmMain& engine) {
  platform::Trace::Event({"STATE", "caption", engine.Windows[0]->Caption()});
  platform::Trace::Event({"STATE", "apptitle", platform::ApplicationTitle()});
  platform::Trace::Event({"STATE", "book", engine.CurrentBook});
  platform::Trace::Event({"STATE", "font", engine.DefaultFont});
}

std::string State(const TEngineRun& run, const std::string& name) {
  for (const auto& e : run.OfKind("STATE"))
    if (e.size() >= 3 && e[1] == name) return e[2];
  return "<none>";
}

}  // namespace

TEST(Startup, FirstRunUsesDefaultsAndLeavesTheFiveRegistryValues) {
  TEngineHarness title;
  title.WriteScript(Head("MouseCursorKeyWait=nothing.cur") + StartPage("MsgDlg hi,0,None\n"));
  TRunOptions options;
  const std::string hivePath = title.PathOf("config/tavlo/registry/HKEY_CURRENT_USER.reg");
  // The existence check has to happen in the hook: after the run the file is there, and its
  // content is examined below.
  options.OnCreated = [hivePath](player::TfrmMain& engine) {
    TraceCaptions(engine);
    // Nothing is written on the way to the first picture.
    platform::Trace::Event({"STATE", "hive", std::filesystem::exists(hivePath) ? "written" : "absent"});
  };
  const TEngineRun run = title.Run(options);
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(run.EndReason(), "page-end");
  EXPECT_EQ(State(run, "hive"), "absent");
  EXPECT_TRUE(run.Boxes().empty());  // a cursor file that is not there falls back quietly
  EXPECT_EQ(State(run, "caption"), "Interactive Tavlo Player");
  EXPECT_EQ(State(run, "apptitle"), "Tavloプレーヤー９５");
  EXPECT_EQ(State(run, "book"), "スタートブック");
  EXPECT_EQ(State(run, "font"), "ＭＳ Ｐゴシック");

  const std::string hive = ReadText(title.PathOf("config/tavlo/registry/HKEY_CURRENT_USER.reg"));
  EXPECT_NE(hive.find("[Software\\Velmar\\TavloPlayer]"), std::string::npos) << hive;
  // Positions are matched only up to "dword:", as their numbers are not fixed here, while the font
  // and the two versions must match whole.
  for (const char* value : {"\"MainFormPosTop\"=dword:", "\"MainFormPosLeft\"=dword:",
                            "\"DefaultFont\"=\"ＭＳ Ｐゴシック\"", "\"Version\"=dword:000007da",
                            "\"SetupVersion\"=dword:00000006", "\"TimerPosTop\"=dword:",
                            "\"TimerPosLeft\"=dword:"})
    EXPECT_NE(hive.find(value), std::string::npos) << value << "\n" << hive;
}

TEST(Startup, TitleKeyNamesBothTaskBarAndCaption) {
  TEngineHarness title;
  title.WriteScript(Head("Title=物語\nStartBook=本\nStartPage=頁") +
                    Book("本", Page("頁", "MsgDlg x,0,None\n")));
  TRunOptions options;
  options.OnCreated = TraceCaptions;
  const TEngineRun run = title.Run(options);
  EXPECT_EQ(State(run, "caption"), "物語");
  EXPECT_EQ(State(run, "apptitle"), "物語");
  EXPECT_EQ(run.Positions(), std::vector<std::string>{"本/頁:0"});
}

TEST(Startup, SettingThatDoesNotConvertEndsBeforeAnyLine) {
  for (const char* key : {"MsgLineWaitNormal=fast", "SelectChange=yes", "ShowKeyWaitChar=x"}) {
    TEngineHarness title;
    title.WriteScript(Head(key) + StartPage("MsgDlg never,0,None\n"));
    const TEngineRun run = title.Run();
    EXPECT_NE(run.ExitStatus, 0) << key;
    EXPECT_EQ(run.EndReason(), "open-failed") << key;
    EXPECT_TRUE(run.OfKind("LINE").empty()) << key;
    // ASSERT, because the next line reads Boxes()[0]; a different count leaves the test at once,
    // without trying the remaining keys.
    ASSERT_EQ(run.Boxes().size(), 1u) << key;
    EXPECT_NE(run.Boxes()[0].find("is not a valid integer value"), std::string::npos) << key;
  }
}

TEST(Startup, RegistryPositionAndFontAreReadBack) {
  TEngineHarness title;
  title.WriteScript(Head() + StartPage("MsgDlg hi,0,None\n"));
  std::filesystem::create_directories(title.PathOf("config/tavlo/registry"));
  // The dword values are hexadecimal: Top 00000028 is 40 and Left 0000001e is 30, recorded by the
  // hook as "30,40", Left first. Two different numbers make a swap visible. The file must be in
  // place before Run.
  title.WriteFile("config/tavlo/registry/HKEY_CURRENT_USER.reg",
                  "[Software\\Velmar\\TavloPlayer]\n\"MainFormPosTop\"=dword:00000028\n"
                  "\"MainFormPosLeft\"=dword:0000001e\n\"DefaultFont\"=\"IPAGothic\"\n");
  TRunOptions options;
  options.OnCreated = [](player::TfrmMain& engine) {
    platform::Trace::Event({"STATE", "font", engine.DefaultFont});
    // The font from the registry must reach a window too, not just the engine's own field.
    platform::Trace::Event({"STATE", "windowfont", engine.Windows[1]->DefaultFont});
    platform::Trace::Event({"STATE", "pos", std::to_string(engine.Windows[0]->Left()) + "," +
                                                std::to_string(engine.Windows[0]->Top())});
  };
  const TEngineRun run = title.Run(options);
  EXPECT_EQ(State(run, "font"), "IPAGothic");
  EXPECT_EQ(State(run, "windowfont"), "IPAGothic");
  EXPECT_EQ(State(run, "pos"), "30,40");
}

// The opening picture is on MainWindow when the start-up ends, recorded in
// its history; one that does not load leaves it white, without a box.
TEST(Startup, OpeningPictureIsShownOrLeavesMainWindowWhite) {
  struct Case {
    const char* name;
    const char* opening;
    bool shown;
  };
  // The script asks for PIC.bmp while the file is pic.bmp, so the lookup has to ignore case.
  // "default" gives no Opening key, and bad.bmp exists but is plain text after the letters BM.
  for (const Case c : {Case{"picture", "Opening=PIC.bmp", true}, Case{"default", "", false},
                       Case{"missing", "Opening=missing.bmp", false},
                       Case{"not a picture", "Opening=bad.bmp", false}}) {
    SCOPED_TRACE(c.name);
    TEngineHarness title;
    title.WriteScript(Head(c.opening) + StartPage("MsgDlg hi,0,None\n"));
    // Copied for every case, since the hook decodes it whichever opening the script names.
    title.CopyTestData("bmp/rgb24.bmp", "pic.bmp");
    title.WriteFile("bad.bmp", "BM not a picture");
    TRunOptions options;
    options.OnCreated = [&title](player::TfrmMain& engine) {
      platform::TBitmap expected;
      // Decoded here with the platform's own loader, so the window is compared with what the
      // loader gives and not with fixed pixel values.
      const bool decoded = platform::LoadBitmapFromFile(platform::FromNativePath(title.PathOf("pic.bmp")), expected);
      const platform::Surface& image = engine.Windows[0]->Image();
      std::vector<uint32_t> pixels(size_t(image.Width()) * image.Height());
      std::vector<uint32_t*> rows;
      for (int y = 0; y < image.Height(); ++y) rows.push_back(pixels.data() + size_t(y) * image.Width());
      image.GetPixels(0, 0, image.Width(), image.Height(), rows.data());
      int picture = 0, white = 0;
      for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
          const uint32_t shown = rows[y][x] & 0xFFFFFF;
          // The picture is expected unscaled in the top left corner; pixels beyond its width or
          // height cannot count as picture, though white ones still count as white.
          const bool inside = decoded && x < expected.Width && y < expected.Height;
          if (inside && shown == (expected.Row(y)[x] & 0xFFFFFF)) ++picture;
          if (shown == 0xFFFFFF) ++white;
        }
      const int area = decoded ? expected.Width * expected.Height : 0;
      // "whole" needs one match for each picture pixel: a 4 by 3 picture needs 12. Otherwise the
      // count itself is recorded, so that a failure shows how much matched.
      platform::Trace::Event({"STATE", "picture", picture == area ? "whole" : std::to_string(picture)});
      platform::Trace::Event({"STATE", "white", std::to_string(white)});
      platform::Trace::Event({"STATE", "history", engine.WindowHistory[0].empty() ? "none" : engine.WindowHistory[0][0]});
    };
    const TEngineRun run = title.Run(options);
    EXPECT_TRUE(run.Boxes().empty());
    EXPECT_EQ(run.EndReason(), "page-end");
    if (c.shown) {
      EXPECT_EQ(State(run, "picture"), "whole");
      EXPECT_NE(State(run, "history").find("PIC.bmp"), std::string::npos) << State(run, "history");
    } else {
      // All 640 * 480 = 307200 pixels must be white; a single one of another colour makes the
      // count fall short.
      EXPECT_EQ(State(run, "white"), std::to_string(640 * 480));
      EXPECT_EQ(State(run, "history"), "none");
    }
  }
}

TEST(Startup, OnlyATitleThatOpenedWritesItsSettingsFile) {
  const std::string unrelated = "[Other]\r\nkey=kept\r\n";
  struct TCase {
    const char* name;
    const char* file;         // the file started
    const char* content;      // written as it is; nullptr: no such file
    const char* settings;     // the settings file beside it
    bool written;             // whether the run writes it
  } cases[] = {
      {"missing package", "missing.tvp", nullptr, "missing.ini", false},
      {"text file", "settings.txt", "just some notes\r\nkey=value\r\n", "settings.ini", false},
      {"empty file", "empty.tvs", "", "empty.ini", false},
      {"title", "title.tvs", "///\r\n<Book=\"スタートブック\">\r\n<Page=\"スタートページ\">\r\n<Page End>\r\n<Book End>\r\n",
       "title.ini", true},
      {"title without its header mark", "bare.tvs", "<Head=\"Tavlo\">\r\nTitle=x\r\n<Head End>\r\n", "bare.ini", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TEngineHarness title;
    // Comes first, because the lines below either replace what it wrote with the case's content or
    // remove the file again.
    title.WriteScript("", c.file);
    if (c.content) title.WriteFile(c.file, Sj(c.content));
    else std::filesystem::remove(title.PathOf(c.file));
    // The missing package starts without a settings file, to see that none is made; the others
    // start with one holding a foreign section, to see that it survives.
    const bool hadSettings = std::string(c.settings) != "missing.ini";
    if (hadSettings) title.WriteFile(c.settings, unrelated);
    const TEngineRun run = title.Run();
    // Only the missing file makes the exit status non-zero. The text file and the empty file end
    // with 0 although neither gets its settings written.
    EXPECT_EQ(run.ExitStatus != 0, c.content == nullptr);
    const std::string after = ReadText(title.PathOf(c.settings));
    if (c.written) {
      EXPECT_NE(after.find("[System]\r\nUseMusic=1\r\nUseSound=1\r\nDisplayChange=0\r\n"), std::string::npos) << after;
      // rfind from position 0 can match only at the very start, so this asks whether the text
      // begins with the old section.
      EXPECT_EQ(after.rfind(unrelated, 0), 0u) << "the other section stays first";
    } else if (hadSettings) {
      EXPECT_EQ(after, unrelated);
    } else {
      EXPECT_FALSE(std::filesystem::exists(title.PathOf(c.settings)));
    }
  }
}
