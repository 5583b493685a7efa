#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Cp932.h"
#include "Profile.h"
#include "Registry.h"
#include "TempDir.h"

using namespace tavlo;
using namespace tavlo::platform;

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); }
  TempDir dir;
};

}  // namespace

TEST_F(RegistryTest, ValuesPersistAcrossInstancesAsReadableText) {
  {
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("\\Software\\Velmar\\TavloPlayer", false));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Velmar\\TavloPlayer", true));
    reg.WriteInteger("MainFormPosTop", -12);
    reg.WriteString("DefaultFont", Sj("ＭＳ Ｐゴシック"));
    reg.WriteInteger("Version", 2010);
    reg.WriteInteger("Version", 2011);  // replaces
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("software\\VELMAR\\tavloplayer", false));  // case-insensitive
  EXPECT_EQ(reg.ReadInteger("mainformpostop"), -12);
  EXPECT_EQ(reg.ReadString("DefaultFont"), Sj("ＭＳ Ｐゴシック"));
  EXPECT_EQ(reg.ReadInteger("Version"), 2011);
  EXPECT_EQ(reg.GetValueNames().size(), 3u);
  EXPECT_FALSE(reg.ValueExists("MainFormPosLeft"));
  EXPECT_THROW(reg.ReadInteger("MainFormPosLeft"), ERegistryException);
  EXPECT_THROW(reg.ReadInteger("DefaultFont"), ERegistryException);
  EXPECT_EQ(reg.ReadString("Missing"), "");

  const std::string text = ReadText(TRegistry::HiveFilePath(RootKey::CurrentUser));
  EXPECT_NE(text.find("[Software\\Velmar\\TavloPlayer]"), std::string::npos);
  EXPECT_NE(text.find("\"DefaultFont\"=\"ＭＳ Ｐゴシック\""), std::string::npos);
  EXPECT_NE(text.find("\"Version\"=dword:000007db"), std::string::npos);
}

TEST_F(RegistryTest, KeysNestAndDeleteWithTheirChildren) {
  TRegistry reg(RootKey::ClassesRoot);
  ASSERT_TRUE(reg.OpenKey("\\Tavlo.Title\\shell\\open\\command", true));
  reg.WriteString("", "TavloRun \"%1\"");
  reg.CloseKey();
  EXPECT_TRUE(reg.KeyExists("\\Tavlo.Title\\shell"));
  ASSERT_TRUE(reg.OpenKey("\\Tavlo.Title", false));
  EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"shell"});
  ASSERT_TRUE(reg.OpenKey("shell\\open\\command", false));  // relative to the open key
  EXPECT_EQ(reg.ReadString(""), "TavloRun \"%1\"");
  reg.CloseKey();
  EXPECT_TRUE(reg.DeleteKey("\\Tavlo.Title"));
  EXPECT_FALSE(reg.KeyExists("\\Tavlo.Title\\shell\\open\\command"));
  // Other hives are untouched files.
  TRegistry user(RootKey::CurrentUser);
  EXPECT_FALSE(user.KeyExists("\\Tavlo.Title"));
}

TEST_F(RegistryTest, StringsWithQuotesBackslashesAndLineBreaksRoundTrip) {
  const std::string tricky = "a\"b\\c\r\nd";
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\K", true));
    reg.WriteString("v", tricky);
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\K", false));
  EXPECT_EQ(reg.ReadString("v"), tricky);
}

TEST(Profile, WindowsSemantics) {
  TempDir dir;
  const std::string path = dir / "title.ini";
  {
    std::ofstream out(path, std::ios::binary);
    out << "; comment\r\n[System]\r\n  UseMusic = 1 \r\nName=\"quoted value\"\r\n"
           "[system]\r\nUseMusic=0\r\n[Other]\nKey=" << Sj("値") << "\n";
  }
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("SYSTEM", "usemusic", 7), 1);  // first section wins
  EXPECT_EQ(ini.ReadString("System", "Name", ""), "quoted value");
  EXPECT_EQ(ini.ReadString("Other", "Key", ""), Sj("値"));
  EXPECT_EQ(ini.ReadString("Other", "Missing", "def"), "def");
  EXPECT_EQ(ini.ReadString("Nowhere", "Key", "def"), "def");
  EXPECT_TRUE(ini.ReadBool("System", "UseMusic", false));
  EXPECT_EQ(ini.ReadInteger("System", "Name", 5), 5);  // lenient
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"System", "Other"}));
  EXPECT_EQ(ini.ReadSection("system"), (std::vector<std::string>{"UseMusic", "Name"}));
}

TEST(Profile, WritesCreateReplaceAndAppend) {
  TempDir dir;
  TIniFile ini(dir / "new.ini");
  EXPECT_FALSE(ini.SectionExists("System"));
  ASSERT_TRUE(ini.WriteBool("System", "UseMusic", true));
  ASSERT_TRUE(ini.WriteInteger("System", "DisplayChange", 0));
  ASSERT_TRUE(ini.WriteString("System", "usemusic", "0"));  // replaces, case-insensitive
  ASSERT_TRUE(ini.WriteString("Second", "A", "x"));
  EXPECT_EQ(ReadText(dir / "new.ini"),
            "[System]\r\nusemusic=0\r\nDisplayChange=0\r\n\r\n[Second]\r\nA=x\r\n");
  EXPECT_TRUE(ini.DeleteKey("System", "DisplayChange"));
  EXPECT_FALSE(ini.ValueExists("System", "DisplayChange"));
  EXPECT_TRUE(ini.EraseSection("Second"));
  EXPECT_FALSE(ini.SectionExists("Second"));
}

TEST(Profile, UnwritableFolderAnswersFalse) {
  TIniFile ini("/proc/definitely/not/here.ini");
  EXPECT_FALSE(ini.WriteString("S", "K", "V"));
  EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
}
