/*
 * Checks the shortcuts the manager writes: desktop entries under the programs folder, plus the
 * menu and directory files that place them in a category. A title's entry file is named after its
 * id, a category token ties the entry to its menu file, and deleting finds the files again from
 * the same settings. The helpers read the results back on their own: EntryKeys splits a file into
 * keys, ExecArguments undoes the layers of escaping in Exec, and ValidEntry asks
 * desktop-file-validate if it is installed.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <map>

#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "manager/Icon_png.h"
#include "manager/Inst_cfg.h"
#include "tests/manager-core/ManagerFixture.h"
#include "platform/Registry.h"
#include "manager/Shortcut.h"

namespace tavlo::test {
namespace {

constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Asks the shell, where command -v exits with 0 if it finds the tool. The name goes in unquoted,
// so callers pass plain words.
bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Inside single quotes the shell takes every character as it is except the quote itself. That one
// becomes close, escaped quote, reopen: a'b turns into 'a'\''b'.
std::string ShellQuote(const std::string& path) {
  std::string out = "'";
  for (const char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs desktop-file-validate when it is installed; true when it is absent,
// unless every tool is required (TAVLO_REQUIRE_ALL).
// With hints, desktop-file-validate's hints (such as a missing main
// category) count too.
::testing::AssertionResult ValidEntry(const std::string& path, bool hints = false) {
  if (!HaveTool("desktop-file-validate")) {
    if (const char* all = std::getenv("TAVLO_REQUIRE_ALL"); all && *all && std::string(all) != "0")
      return ::testing::AssertionFailure() << "desktop-file-validate is not installed";
    return ::testing::AssertionSuccess();
  }
  const std::string command =
      std::string("desktop-file-validate ") + (hints ? "" : "--no-hints ") + ShellQuote(path) + " 2>&1";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (const size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
    // Exit status 0 is not enough: the output must be empty too, so a mere warning also fails,
    // with its text in the message. stderr is merged into the pipe for this.
    if (::pclose(pipe) == 0 && output.empty()) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << path << ": " << output;
}

// Key -> value of the [Desktop Entry] group, values still escaped.
std::map<std::string, std::string> EntryKeys(const std::string& text) {
  std::map<std::string, std::string> keys;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    if (const size_t eq = line.find('='); eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    pos = end + 1;
  }
  return keys;
}

// Undoes the string escapes and then the quoting of an Exec value, the way
// a desktop launcher does; answers the arguments.
std::vector<std::string> ExecArguments(const std::string& value) {
  std::string unescaped;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      // This pass undoes just the string escapes. An unknown escape keeps its backslash, put back
      // in front of the character, for the quoting pass below. Inside quotes, for example, \\$
      // (two backslashes) becomes \$ here and $ in the next pass.
      const char n = value[++i];
      unescaped += n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n == 's' ? ' ' : n == '\\' ? '\\' : n;
      if (n != 'n' && n != 't' && n != 'r' && n != 's' && n != '\\') unescaped.insert(unescaped.size() - 1, "\\");
    } else {
      unescaped += value[i];
    }
  }
  std::vector<std::string> args;
  std::string current;
  // inArg is kept apart from current so that a pair of quotes with nothing inside yields an empty
  // argument, while several spaces in a row yield none.
  bool inArg = false, quoted = false;
  for (size_t i = 0; i < unescaped.size(); ++i) {
    const char c = unescaped[i];
    if (quoted) {
      if (c == '\\' && i + 1 < unescaped.size()) current += unescaped[++i];
      else if (c == '"') quoted = false;
      else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') current += unescaped[++i];
      else current += c;
    } else if (c == ' ') {
      if (inArg) args.push_back(current), current.clear(), inArg = false;
    } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
      inArg = true;
      current += unescaped[++i];
    } else {
      inArg = true;
      if (c == '"') quoted = true;
      else current += c;
    }
  }
  if (inArg) args.push_back(current);
  return args;
}

class ShortcutTest : public ManagerTest {
 protected:
  // Fills just three fields. The settings are not validated, which lets a test pass a title or id
  // such as ../../evil.
  manager::TInstallConfig Settings(const std::string& title, const std::string& target = "story.tvp",
                          const std::string& id = "story") {
    manager::TInstallConfig settings;
    settings.Title = title;
    settings.TargetFile = target;
    settings.TavloId = id;
    return settings;
  }
  // The entry of the title with id "story" in a category folder.
  std::string StoryEntry(const std::string& folder = "Tavlos") const {
    return Native("data/applications/" + folder + "/io.github.tavlo.Title_story.desktop");
  }
  // No test puts story.tvp in this folder: a shortcut is written whether or not its target exists.
  std::string InstallFolder() const { return platform::FromNativePath(Native("mgr/Story/")); }
};

// ProgramsFolder has to be called before the registry is read, since that call is what registers
// the value.
TEST_F(ShortcutTest, ProgramsFolderIsRegisteredOnFirstUse) {
  const std::string expected = platform::FromNativePath(Native("data/applications"));
  EXPECT_EQ(manager::ProgramsFolder(), expected);
  platform::TRegistry registry(platform::RootKey::CurrentUser);
  ASSERT_TRUE(registry.OpenKeyReadOnly(kShellFolders));
  EXPECT_EQ(registry.ReadString("Programs"), expected);
}

// A value already present wins over the default, and CategoryFolder builds on it, adding a
// trailing slash.
TEST_F(ShortcutTest, ProgramsFolderKeepsARegisteredValue) {
  {
    platform::TRegistry registry(platform::RootKey::CurrentUser);
    ASSERT_TRUE(registry.OpenKey(kShellFolders, true));
    registry.WriteString("Programs", platform::FromNativePath(Native("menus")));
  }
  EXPECT_EQ(manager::ProgramsFolder(), platform::FromNativePath(Native("menus")));
  EXPECT_EQ(manager::CategoryFolder("Tavlos"), platform::FromNativePath(Native("menus/Tavlos/")));
}

TEST_F(ShortcutTest, TitleShortcutIsAValidEntryInTheCategoryMenu) {
  const std::string title = platform::Sj("テスト物語");
  // Letters and digits of the id stay in the file name, while other bytes of its UTF-8 form become
  // _ and two hex digits: テ is E3 83 86 and gives _E3_83_86, and "-1" gives _2D1.
  const std::string id = platform::Sj("テスト-1");
  manager::CreateTitleShortcut(Settings(title, "story.tvp", id), InstallFolder(), "Tavlos");
  // Named in ASCII after the id, not the title.
  const std::string entryPath =
      Native("data/applications/Tavlos/io.github.tavlo.Title__E3_83_86_E3_82_B9_E3_83_88_2D1.desktop");
  ASSERT_TRUE(std::filesystem::exists(entryPath));
  EXPECT_EQ(platform::FromNativePath(platform::ToNativePath(manager::TitleShortcutPath("Tavlos", id))),
            platform::FromNativePath(entryPath));
  EXPECT_TRUE(ValidEntry(entryPath, true));

  auto keys = EntryKeys(ReadNative(entryPath));
  EXPECT_EQ(keys["Type"], "Application");
  EXPECT_EQ(keys["Name"], "テスト物語");
  EXPECT_EQ(ExecArguments(keys["Exec"]),
            (std::vector<std::string>{"xdg-open", Native("mgr/Story/story.tvp")}));
  EXPECT_EQ(keys["Path"], Native("mgr/Story/"));
  // This token links entry and menu: the menu file below includes the category X-Tavlo-Tavlos, so
  // both must be spelled the same.
  EXPECT_EQ(keys["Categories"], "Game;X-Tavlo-Tavlos;");

  const std::string menu = ReadNative(Native("config/menus/applications-merged/tavlo-Tavlos.menu"));
  EXPECT_NE(menu.find("<Name>Applications</Name>"), std::string::npos);
  EXPECT_NE(menu.find("<Name>Tavlos</Name>"), std::string::npos);
  EXPECT_NE(menu.find("<Directory>tavlo-Tavlos.directory</Directory>"), std::string::npos);
  EXPECT_NE(menu.find("<Category>X-Tavlo-Tavlos</Category>"), std::string::npos);
  const std::string directory = Native("data/desktop-directories/tavlo-Tavlos.directory");
  EXPECT_EQ(EntryKeys(ReadNative(directory))["Name"], "Tavlos");
  EXPECT_TRUE(ValidEntry(directory));
  if (HaveTool("xmllint")) {
    const std::string lint =
        "xmllint --noout " + ShellQuote(Native("config/menus/applications-merged/tavlo-Tavlos.menu"));
    EXPECT_EQ(std::system(lint.c_str()), 0);
  } else if (const char* all = std::getenv("TAVLO_REQUIRE_ALL"); all && *all && std::string(all) != "0") {
    ADD_FAILURE() << "xmllint is not installed";
  }
}

// The backslash in the category becomes a folder level, and in the token a slash, written _2F.
// Positions in the menu text show the nesting: Games opens first, then 物語, and the category comes
// after the inner name. Each level has a directory file of its own.
TEST_F(ShortcutTest, NestedCategoriesGiveNestedMenus) {
  manager::CreateTitleShortcut(Settings("Story"), InstallFolder(), platform::Sj("Games\\物語"));
  const std::string entryPath = StoryEntry("Games/物語");
  ASSERT_TRUE(std::filesystem::exists(entryPath));
  EXPECT_TRUE(ValidEntry(entryPath));
  const std::string token = "Games_2F_E7_89_A9_E8_AA_9E";
  EXPECT_EQ(EntryKeys(ReadNative(entryPath))["Categories"], "Game;X-Tavlo-" + token + ";");
  const std::string menu = ReadNative(Native("config/menus/applications-merged/tavlo-" + token + ".menu"));
  const size_t games = menu.find("<Name>Games</Name>");
  const size_t inner = menu.find("<Name>物語</Name>");
  const size_t include = menu.find("<Category>X-Tavlo-" + token + "</Category>");
  ASSERT_NE(games, std::string::npos);
  ASSERT_NE(inner, std::string::npos);
  ASSERT_NE(include, std::string::npos);
  EXPECT_LT(games, inner);
  EXPECT_LT(inner, include);
  EXPECT_TRUE(std::filesystem::exists(Native("data/desktop-directories/tavlo-Games.directory")));
  EXPECT_TRUE(std::filesystem::exists(Native("data/desktop-directories/tavlo-" + token + ".directory")));
}

// Parts that are "." or ".." are dropped from a category whichever separator is used, so
// "..\../x/./" leaves x. In the id each dot and slash is coded as _2E or _2F, so it cannot form a
// path.
TEST_F(ShortcutTest, TitlesAndCategoriesNeverLeaveTheProgramsFolder) {
  manager::CreateTitleShortcut(Settings("../../evil", "story.tvp", "../../evil"), InstallFolder(), "..\\../x/./");
  EXPECT_TRUE(std::filesystem::exists(Native("data/applications/x/io.github.tavlo.Title__2E_2E_2F_2E_2E_2Fevil.desktop")));
  EXPECT_FALSE(std::filesystem::exists(Native("evil.desktop")));
  EXPECT_FALSE(std::filesystem::exists(Native("data/evil.desktop")));
  EXPECT_EQ(manager::CategoryFolder(".."), platform::FromNativePath(Native("data/applications/")));
  // A separator or control character becomes _, a leading dot gets _ in front, and .lnk in either
  // case gives way to .desktop. The 0x5C in 表 and ソ is a trail byte and stays.
  EXPECT_EQ(manager::LinkFileName("a\\b/c.lnk"), "a_b_c.desktop");
  EXPECT_EQ(manager::LinkFileName(".hidden.LNK"), "_.hidden.desktop");
  EXPECT_EQ(manager::LinkFileName(std::string("new\nline\x01.lnk")), "new_line_.desktop");
  EXPECT_EQ(manager::LinkFileName(platform::Sj("表ソ.lnk")), platform::Sj("表ソ") + ".desktop");
  // Bytes that only become separators once converted are caught as well.
  for (const std::string name : {"\x85\\..\x85\\x.lnk", "a\x81/b.lnk", "\x85\\.lnk"})
    EXPECT_EQ(platform::ToNativePath(manager::LinkFileName(name)).find('/'), std::string::npos) << name;
  const std::string programs = Native("data/applications/");
  for (const std::string category : {"\x85\\..\x85\\..", "a/../../..", "..\x81/..", "\x81/../b"}) {
    const std::string folder = platform::ToNativePath(manager::CategoryFolder(category));
    EXPECT_EQ(folder.compare(0, programs.size(), programs), 0) << category;
    // The prefix test alone would accept a path that climbs out again with ".." further on. Being
    // equal to its normal form means no such part is left.
    EXPECT_EQ(std::filesystem::path(folder).lexically_normal().string(), folder) << category;
  }
}

// Two layers are applied, quoting first and then the string escapes, and ExecArguments takes them
// off in reverse. Each path must come back as one argument. Percent signs are doubled because %f
// would otherwise be read as a field code.
TEST_F(ShortcutTest, ExecQuotesEveryReservedCharacter) {
  const std::string paths[] = {
      "/games/a b/story.tvp", "/games/\"quoted\"/x.tvp", "/games/back\\slash.tvp", "/games/$HOME/x.tvp",
      "/games/`id`/x.tvp",    "/games/100%/x%f.tvp",     "/games/semi;colon'q'&|<>~*?#.tvp",
      "/games/tab\there.tvp", "/games/テスト/x.tvp",
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    const std::string exec = "xdg-open " + manager::QuoteExecArgument(path);
    EXPECT_EQ(ExecArguments(manager::EscapeDesktopValue(exec)), (std::vector<std::string>{"xdg-open", path})) << path;
    const std::string file = Native("check/entry.desktop");
    WriteNative(file, "[Desktop Entry]\nType=Application\nName=x\nExec=" + manager::EscapeDesktopValue(exec) + "\n");
    EXPECT_TRUE(ValidEntry(file)) << path;
  }
}

// Simple launchers (the generic xdg-open) take the first word of Exec as
// the program: quotes only where a reserved character needs them.
TEST_F(ShortcutTest, ExecQuotesOnlyWhereNeeded) {
  // These are results of quoting alone, before EscapeDesktopValue, hence one backslash before $. A
  // percent sign is doubled without needing quotes, and an empty argument needs them or it would
  // vanish.
  const struct {
    std::string argument, exec;
  } cases[] = {
      {"/usr/bin/TavloRun", "/usr/bin/TavloRun"},
      {"/games/テスト/x.tvp", "/games/テスト/x.tvp"},
      {"/games/100%/x.tvp", "/games/100%%/x.tvp"},
      {"/games/a b/x.tvp", "\"/games/a b/x.tvp\""},
      {"/games/a$b", "\"/games/a\\$b\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(manager::QuoteExecArgument(c.argument), c.exec) << c.argument;
}

TEST_F(ShortcutTest, TargetsWithAwkwardNamesKeepTheirPath) {
  const std::string folder = "mgr/we\"ird $x `y` 100%/";
  const std::string installFolder = platform::FromNativePath(Native(folder));
  manager::CreateTitleShortcut(Settings("Weird", "a b.tvp"), installFolder, "Tavlos");
  const std::string entryPath = StoryEntry();
  ASSERT_TRUE(std::filesystem::exists(entryPath));
  EXPECT_TRUE(ValidEntry(entryPath));
  auto keys = EntryKeys(ReadNative(entryPath));
  EXPECT_EQ(ExecArguments(keys["Exec"]), (std::vector<std::string>{"xdg-open", Native(folder + "a b.tvp")}));
}

TEST_F(ShortcutTest, AColonInATitleIsAnOrdinaryCharacterHere) {
  manager::CreateTitleShortcut(Settings("Chapter 1: Start"), InstallFolder(), "Tavlos");
  const std::string entryPath = StoryEntry();
  ASSERT_TRUE(std::filesystem::exists(entryPath));
  EXPECT_TRUE(ValidEntry(entryPath));
  EXPECT_EQ(EntryKeys(ReadNative(entryPath))["Name"], "Chapter 1: Start");
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// Both calls use the id story, so the second writes the same file. Deletion covers the name made
// from the id and the one made from the title, keeps the category folder, and answers false once
// nothing is left to delete.
TEST_F(ShortcutTest, ReRegisteringOverwritesAndDeletingKeepsTheFolder) {
  manager::CreateTitleShortcut(Settings("Story", "old.tvp"), InstallFolder(), "Tavlos");
  manager::CreateTitleShortcut(Settings("Story", "new.tvp"), InstallFolder(), "Tavlos");
  const std::string entryPath = StoryEntry();
  auto keys = EntryKeys(ReadNative(entryPath));
  EXPECT_EQ(ExecArguments(keys["Exec"]).back(), Native("mgr/Story/new.tvp"));
  // An entry an earlier version named after the title goes as well.
  const std::string earlier = Native("data/applications/Tavlos/Story.desktop");
  WriteNative(earlier, "[Desktop Entry]\nType=Application\nName=Story\nExec=true\n");
  EXPECT_TRUE(manager::DeleteTitleShortcut("Tavlos", Settings("Story")));
  EXPECT_FALSE(std::filesystem::exists(entryPath));
  EXPECT_FALSE(std::filesystem::exists(earlier));
  EXPECT_TRUE(IsDir(Native("data/applications/Tavlos")));
  EXPECT_FALSE(manager::DeleteTitleShortcut("Tavlos", Settings("Story")));
}

// An empty category does not mean the top of the programs folder: nothing is made, not even that
// folder.
TEST_F(ShortcutTest, AnEmptyCategoryMakesNoShortcut) {
  manager::CreateTitleShortcut(Settings("Story"), InstallFolder(), "");
  EXPECT_FALSE(std::filesystem::exists(Native("data/applications")));
  EXPECT_FALSE(manager::DeleteTitleShortcut("", Settings("Story")));
}

TEST_F(ShortcutTest, AnIcoIconBecomesAPngBesideTheEntry) {
  // A 1 x 1 icon, 32 bits, one opaque red pixel.
  std::string ico("\0\0\1\0\1\0\1\1\0\0\1\0\x20\0\x30\0\0\0\x16\0\0\0", 22);
  // The icon header above takes 22 bytes, 6 for the file and 16 for its one image, so the image
  // starts at 0x16. Its size 0x30 is 48: this 40-byte header, 4 bytes of pixel and 4 of mask.
  std::string dib(40, '\0');
  // The height at offset 8 is 2 for a one-pixel icon because it counts the colour rows and the
  // mask rows together.
  dib[0] = 40, dib[4] = 1, dib[8] = 2, dib[12] = 1, dib[14] = 32;
  dib += std::string("\0\0\xFF\xFF", 4);  // blue, green, red, alpha
  dib += std::string(4, '\0');            // AND mask row
  ico += dib;
  WriteNative(Native("mgr/Story/story.ico"), ico);
  manager::TInstallConfig settings = Settings("Story");
  settings.IconFile = "story.ico";
  manager::CreateTitleShortcut(settings, InstallFolder(), "Tavlos");
  const std::string png = Native("data/applications/Tavlos/io.github.tavlo.Title_story.png");
  EXPECT_EQ(EntryKeys(ReadNative(StoryEntry()))["Icon"], png);
  EXPECT_EQ(ReadNative(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // These settings have no IconFile, so the PNG has to be found by the name it shares with the
  // entry.
  EXPECT_TRUE(manager::DeleteTitleShortcut("Tavlos", Settings("Story")));
  EXPECT_FALSE(std::filesystem::exists(png));
}

TEST_F(ShortcutTest, WithoutAnIconFileOurTitleIconIsUsed) {
  // Beside programs the desktop does not search (a build folder): the
  // picture's path, and the picture is there.
  ::unsetenv("XDG_DATA_DIRS");
  manager::CreateTitleShortcut(Settings("Story"), InstallFolder(), "Tavlos");
  const std::string icon = EntryKeys(ReadNative(StoryEntry()))["Icon"];
  EXPECT_EQ(icon.front(), '/');
  EXPECT_NE(icon.find("/icons/hicolor/"), std::string::npos) << icon;
  EXPECT_EQ(ReadNative(icon).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << icon;
  EXPECT_TRUE(ValidEntry(StoryEntry()));

  // Installed where the desktop looks: the theme name.
  const std::string share = std::filesystem::path(icon).parent_path().parent_path().parent_path().parent_path()
                                .parent_path().string();
  ::setenv("XDG_DATA_DIRS", ("/usr/share:" + share).c_str(), 1);
  // share is five folders up from the picture, the one that holds icons/hicolor. With it in
  // XDG_DATA_DIRS the desktop can find the picture by name, so the rewritten entry holds the name
  // and no path.
  manager::CreateTitleShortcut(Settings("Story"), InstallFolder(), "Tavlos");
  ::unsetenv("XDG_DATA_DIRS");
  EXPECT_EQ(EntryKeys(ReadNative(StoryEntry()))["Icon"], "io.github.tavlo.Title");
}

// An executable target goes into Exec by itself, without xdg-open. The space in "run me" checks
// that it still comes back as one argument, and Name is the link name without .lnk.
TEST_F(ShortcutTest, AProgramTargetIsRunDirectly) {
  const std::string program = Native("bin/run me");
  WriteNative(program, "#!/bin/sh\n");
  ::chmod(program.c_str(), 0755);
  // This test calls CreateShellLink directly instead of going through CreateTitleShortcut, so it
  // makes the category folder itself first.
  manager::CreateFolderPath(manager::CategoryFolder("Tavlos"));
  ASSERT_TRUE(manager::CreateShellLink(manager::CategoryFolder("Tavlos"), platform::Sj("Tavloマネージャ.lnk"), program, "", Native("mgr/"),
                              program, 0));
  const std::string entryPath = Native("data/applications/Tavlos/Tavloマネージャ.desktop");
  EXPECT_TRUE(ValidEntry(entryPath));
  auto keys = EntryKeys(ReadNative(entryPath));
  EXPECT_EQ(keys["Name"], "Tavloマネージャ");
  EXPECT_EQ(ExecArguments(keys["Exec"]), (std::vector<std::string>{program}));
}

// The running program here is the test itself, so Exec is compared with ProgramPath() and not with
// a fixed name. The working folder must be the manager folder, wherever the program lies.
TEST_F(ShortcutTest, TheManagerShortcutRunsTheProgramInTheManagerFolder) {
  manager::CreateManagerShortcut("Tavlos");
  const std::string entryPath = Native("data/applications/Tavlos/Tavloマネージャ.desktop");
  ASSERT_TRUE(std::filesystem::exists(entryPath));
  EXPECT_TRUE(ValidEntry(entryPath));
  auto keys = EntryKeys(ReadNative(entryPath));
  EXPECT_EQ(ExecArguments(keys["Exec"]), (std::vector<std::string>{platform::ProgramPath()}));
  EXPECT_EQ(keys["Path"], platform::ToNativePath(manager::ManagerFolder()));
  // Our application icon, not the program file.
  EXPECT_NE(keys["Icon"].find("/io.github.tavlo.TavloDesk.png"), std::string::npos) << keys["Icon"];
  EXPECT_EQ(ReadNative(keys["Icon"]).substr(0, 4), "\x89PNG") << keys["Icon"];
  EXPECT_EQ(keys["Categories"], "Game;X-Tavlo-Tavlos;");
}

}  // namespace
}  // namespace tavlo::test
