/*
 * Tests a registry kept in text files and an INI reader and writer in two forms, one working on
 * the file directly and one in memory. The registry tests point XDG_CONFIG_HOME at a fresh folder,
 * write through one TRegistry, then read back through another or compare the hive file's text;
 * batches must end in the same file as single writes. TIniFile writes at every change, while
 * TMemIniFile keeps its changes until UpdateFile. The longest test runs the same steps on both
 * forms and compares their answers after each step and their files at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "tests/support/TempDir.h"

using namespace tavlo;
using namespace tavlo::platform;
using tavlo::test::TempDir;

namespace {

// Binary mode keeps line endings as they are, since tests compare \r\n exactly. A missing file
// reads as "", which the batch test relies on when it starts without a hive.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class RegistryTest : public ::testing::Test {
 protected:
  // Googletest makes a new fixture object for each test, so dir is a new folder and no hive is
  // carried over from the test before.
  void SetUp() override { setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1); }
  TempDir dir;
};

}  // namespace

TEST_F(RegistryTest, ValuesPersistAcrossInstancesAsReadableText) {
  {
    TRegistry reg;
    // Without the create flag a missing key is refused and not made, so the next call still has
    // something to create.
    EXPECT_FALSE(reg.OpenKey("\\Software\\Velmar\\TavloPlayer", false));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Velmar\\TavloPlayer", true));
    reg.WriteInteger("MainFormPosTop", -12);
    reg.WriteString("DefaultFont", Sj("ＭＳ Ｐゴシック"));
    reg.WriteInteger("Version", 2010);
    reg.WriteInteger("Version", 2011);  // replaces
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("software\\VELMAR\\tavloplayer", false));  // case-insensitive
  // Value names, like key names, are found without regard to case, and the sign of -12 survives
  // storage as a dword.
  EXPECT_EQ(reg.ReadInteger("mainformpostop"), -12);
  EXPECT_EQ(reg.ReadString("DefaultFont"), Sj("ＭＳ Ｐゴシック"));
  EXPECT_EQ(reg.ReadInteger("Version"), 2011);
  EXPECT_EQ(reg.GetValueNames().size(), 3u);
  EXPECT_FALSE(reg.ValueExists("MainFormPosLeft"));
  // Reading an integer throws both for a missing value and for one of another type, whereas a
  // missing string reads as "" below.
  EXPECT_THROW(reg.ReadInteger("MainFormPosLeft"), ERegistryException);
  EXPECT_THROW(reg.ReadInteger("DefaultFont"), ERegistryException);
  EXPECT_EQ(reg.ReadString("Missing"), "");

  const std::string text = ReadText(TRegistry::HiveFilePath(RootKey::CurrentUser));
  EXPECT_NE(text.find("[Software\\Velmar\\TavloPlayer]"), std::string::npos);
  // The file holds UTF-8 although the program handles CP932 strings, so the text can be searched
  // with a plain literal.
  EXPECT_NE(text.find("\"DefaultFont\"=\"ＭＳ Ｐゴシック\""), std::string::npos);
  // 2011 is 7 * 256 + 13 * 16 + 11, hence 7db, padded to eight hex digits.
  EXPECT_NE(text.find("\"Version\"=dword:000007db"), std::string::npos);
}

TEST_F(RegistryTest, KeysNestAndDeleteWithTheirChildren) {
  TRegistry reg(RootKey::ClassesRoot);
  ASSERT_TRUE(reg.OpenKey("\\Tavlo.Title\\shell\\open\\command", true));
  // The empty name is the key's default value.
  reg.WriteString("", "TavloRun \"%1\"");
  reg.CloseKey();
  EXPECT_TRUE(reg.KeyExists("\\Tavlo.Title\\shell"));
  ASSERT_TRUE(reg.OpenKey("\\Tavlo.Title", false));
  // Only direct children are listed; "open" and "command" lie deeper.
  EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"shell"});
  // Without a leading backslash the path starts at the open key, which is why \Tavlo.Title has to
  // be opened first.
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
  // Each of these characters could end or split a quoted line of the hive file, so they must be
  // escaped on writing and restored on reading.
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

TEST_F(RegistryTest, NamesDifferingInATrailByteStayApart) {
  // The trail bytes are the ASCII codes of "A" and "a". Folding case byte by byte would make the
  // two names one, so folding has to go by whole characters.
  const std::string a = Sj("ア"), di = Sj("ヂ");  // 83 41 and 83 61
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\K\\" + a, true));
    reg.WriteString(a, "first");
    reg.WriteString(di, "second");
    ASSERT_TRUE(reg.OpenKey("\\K\\" + di, true));
    reg.WriteString("v", "other key");
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\K\\" + a, false));
  EXPECT_EQ(reg.ReadString(a), "first");
  EXPECT_EQ(reg.ReadString(di), "second");
  // "v" was written under the other key; finding it here would mean that the two keys had been
  // merged.
  EXPECT_FALSE(reg.ValueExists("v"));
  ASSERT_TRUE(reg.OpenKey("\\K", false));
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{a, di}));
}

// The same work with and without a batch leaves the same hive file; inside
// the batch the file is not written, and reads see the batch's writes.
TEST_F(RegistryTest, ABatchWritesTheFileOnceAsTheSingleWritesWould) {
  const std::string hive = TRegistry::HiveFilePath(RootKey::CurrentUser);
  const std::string before = "[Software\\Velmar]\n\"Kept\"=\"yes\"\n\n";
  struct Case {
    const char* name;
    bool startsEmpty;
  };
  for (const Case c : {Case{"first run", true}, Case{"existing hive", false}}) {
    SCOPED_TRACE(c.name);
    // Does the whole job from a clean start and returns the hive text, so that the single and the
    // batched run can be compared byte for byte.
    const auto run = [&](bool batched) {
      std::filesystem::remove_all(dir.Path() + "/tavlo");
      if (!c.startsEmpty) tavlo::test::WriteBytes(hive, before);
      TRegistry reg;
      // Declared after reg and so destroyed before it; the batch needs a live registry to write
      // through.
      std::optional<TRegistry::Batch> batch;
      if (batched) batch.emplace(reg);
      EXPECT_TRUE(reg.OpenKey("\\Software\\Velmar\\TavloPlayer", true));
      if (!reg.ValueExists("TimerPosTop")) reg.WriteInteger("TimerPosTop", 100);
      reg.WriteString("DefaultFont", Sj("ＭＳ Ｐゴシック"));
      // -7 is stored as fffffff9, its 32-bit two's complement form, which is looked for after the
      // single run.
      reg.WriteInteger("timerpostop", -7);  // replaces, keeping the first spelling
      EXPECT_EQ(reg.ReadInteger("TimerPosTop"), -7);
      EXPECT_EQ(reg.ReadString("DefaultFont"), Sj("ＭＳ Ｐゴシック"));
      EXPECT_TRUE(reg.DeleteValue("DefaultFont"));
      EXPECT_FALSE(reg.ValueExists("DefaultFont"));
      reg.WriteInteger("Version", 2010);
      EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"TimerPosTop", "Version"}));
      reg.CloseKey();
      EXPECT_TRUE(reg.KeyExists("\\Software\\Velmar\\TavloPlayer"));
      if (batched) {
        // Creating the key, writing and deleting have all happened by now, and none of it may have
        // reached the file.
        EXPECT_EQ(ReadText(hive), c.startsEmpty ? "" : before);  // untouched so far
        // End has to be called here: the returned text is read before the batch's destructor runs.
        batch->End();
      }
      return ReadText(hive);
    };
    const std::string single = run(false);
    EXPECT_NE(single.find("\"TimerPosTop\"=dword:fffffff9"), std::string::npos);
    // The single run goes first and sets the expected text; the second run starts by removing its
    // files.
    EXPECT_EQ(run(true), single);
  }
}

TEST_F(RegistryTest, ABatchLeftByAnExceptionStillWritesWhatWasDone) {
  try {
    TRegistry reg;
    TRegistry::Batch batch(reg);
    ASSERT_TRUE(reg.OpenKey("\\K", true));
    reg.WriteString("S", "text");
    reg.WriteInteger("I", 1);
    // The throw unwinds batch first and then reg, so the batch's destructor does the writing
    // without a call of End.
    reg.ReadInteger("S");  // of another type: throws
    FAIL() << "ReadInteger of a string did not throw";
  } catch (const ERegistryException&) {
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\K", false));
  EXPECT_EQ(reg.ReadString("S"), "text");
  EXPECT_EQ(reg.ReadInteger("I"), 1);
}

TEST_F(RegistryTest, ABatchInsideAnotherIsWrittenWithTheOuterOne) {
  const std::string hive = TRegistry::HiveFilePath(RootKey::CurrentUser);
  TRegistry reg;
  TRegistry::Batch outer(reg);
  {
    TRegistry::Batch inner(reg);
    ASSERT_TRUE(reg.OpenKey("\\K", true));
    reg.WriteInteger("I", 5);
    // Ending the inner batch writes nothing while the outer one is open, as the missing file below
    // shows.
    inner.End();
  }
  EXPECT_FALSE(std::filesystem::exists(hive));
  outer.End();
  TRegistry other;
  ASSERT_TRUE(other.OpenKey("\\K", false));
  EXPECT_EQ(other.ReadInteger("I"), 5);
}

TEST_F(RegistryTest, ABatchThatChangesNothingWritesNothing) {
  TRegistry reg;
  TRegistry::Batch batch(reg);
  // Both calls only look; creating the key would count as a change and bring the file into being.
  EXPECT_FALSE(reg.OpenKey("\\Missing", false));
  EXPECT_FALSE(reg.KeyExists("\\Missing"));
  batch.End();
  EXPECT_FALSE(std::filesystem::exists(TRegistry::HiveFilePath(RootKey::CurrentUser)));
}

TEST_F(RegistryTest, ABatchReportsAFileThatCannotBeWritten) {
  setenv("XDG_CONFIG_HOME", "/proc/definitely/not/here", 1);
  TRegistry reg;
  TRegistry::Batch batch(reg);
  // Creating a key normally writes the file and would fail here; in a batch it succeeds in memory
  // and the error waits for End.
  ASSERT_TRUE(reg.OpenKey("\\K", true));  // held until the end
  reg.WriteInteger("I", 1);
  EXPECT_THROW(batch.End(), ERegistryException);
  // Without a batch the same write fails at once.
  EXPECT_THROW(reg.WriteInteger("I", 2), ERegistryException);
}

TEST(Profile, WindowsSemantics) {
  TempDir dir;
  const std::string path = dir / "title.ini";
  {
    std::ofstream out(path, std::ios::binary);
    // The sample mixes \r\n with \n, puts spaces around a key and its value, quotes a value and
    // repeats a section in another case.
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
  // Text that is not a number gives the caller's default instead of throwing as the registry does.
  EXPECT_EQ(ini.ReadInteger("System", "Name", 5), 5);  // lenient
  // The repeated section is listed once, in the spelling of its first appearance.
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
  // The replaced line keeps its place but takes the new spelling "usemusic", unlike the registry,
  // which keeps the first one. A blank line is put before the second section.
  EXPECT_EQ(ReadText(dir / "new.ini"),
            "[System]\r\nusemusic=0\r\nDisplayChange=0\r\n\r\n[Second]\r\nA=x\r\n");
  EXPECT_TRUE(ini.DeleteKey("System", "DisplayChange"));
  EXPECT_FALSE(ini.ValueExists("System", "DisplayChange"));
  EXPECT_TRUE(ini.EraseSection("Second"));
  EXPECT_FALSE(ini.SectionExists("Second"));
}

TEST(Profile, NamesDifferingInATrailByteStayApart) {
  TempDir dir;
  const std::string a = Sj("ア"), di = Sj("ヂ");  // 83 41 and 83 61
  {
    TIniFile ini(dir / "t.ini");
    ASSERT_TRUE(ini.WriteString(a, "Title", "first"));
    ASSERT_TRUE(ini.WriteString(di, "Title", "second"));
    ASSERT_TRUE(ini.WriteString("S", "k" + a, "1"));
    // "k" and "K" count as the same letter, so the two keys differ in the trail byte alone: the
    // second write must add a line, not replace the first.
    ASSERT_TRUE(ini.WriteString("S", "K" + di, "2"));
  }
  for (const bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "TMemIniFile" : "TIniFile");
    // A new object for each read makes sure that the answer comes from the file.
    const auto read = [&](const std::string& section, const std::string& key) {
      return memory ? TMemIniFile(dir / "t.ini").ReadString(section, key, "")
                    : TIniFile(dir / "t.ini").ReadString(section, key, "");
    };
    EXPECT_EQ(read(a, "Title"), "first");
    EXPECT_EQ(read(di, "title"), "second");
    EXPECT_EQ(read("s", "K" + a), "1");
    EXPECT_EQ(read("s", "k" + di), "2");
  }
  EXPECT_EQ(TIniFile(dir / "t.ini").ReadSections(), (std::vector<std::string>{a, di, "S"}));
}

TEST(Profile, ErasingASectionErasesEveryOneOfItsName) {
  TempDir dir;
  const std::string path = dir / "dup.ini";
  {
    std::ofstream out(path, std::ios::binary);
    out << "[L]\r\nlist0=a\r\n[Keep]\r\nk=v\r\n[l]\r\nlist1=never\r\n[L]\r\nlist2=x\r\n";
  }
  for (const bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "TMemIniFile" : "TIniFile");
    // Erasing changes the file, so each form works on its own copy; separate names are needed
    // because copy_file fails if the target exists.
    const std::string copy = dir / (memory ? "m.ini" : "f.ini");
    std::filesystem::copy_file(path, copy);
    if (memory) {
      TMemIniFile ini(copy);
      EXPECT_TRUE(ini.EraseSection("L"));
      EXPECT_FALSE(ini.SectionExists("L"));
      ASSERT_TRUE(ini.UpdateFile());
    } else {
      TIniFile ini(copy);
      // Erasing just the first [L] would bring the later [l] forward, and its list1 would then be
      // read as current.
      EXPECT_TRUE(ini.EraseSection("L"));
      EXPECT_FALSE(ini.SectionExists("l"));
    }
    EXPECT_EQ(ReadText(copy), "[Keep]\r\nk=v\r\n");
  }
}

TEST(Profile, UnwritableFolderAnswersFalse) {
  TIniFile ini("/proc/definitely/not/here.ini");
  EXPECT_FALSE(ini.WriteString("S", "K", "V"));
  // A file that cannot be opened reads as empty, so the default comes back.
  EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
}

namespace {

// One step applied alike to both forms of the file.
struct ProfileStep {
  enum Kind { Write, WriteInt, WriteBool, Erase, Delete } kind;
  // The value is kept as text for every kind of step: WriteInt passes it through stoi, and
  // WriteBool compares it with "1".
  std::string section, key, value;
};

// The text gathers what the two forms could treat differently: a repeated section, spaces within
// the brackets, a line without "=", an empty section, runs of blank lines and both kinds of line
// ending.
const std::string kProfileStart =
    "; comment\r\n[System]\r\n  UseMusic = 1 \r\nName=\"quoted value\"\r\n\r\n\r\n"
    "[system]\r\nUseMusic=0\r\n[ Other ]\nKey=" + Sj("値") + "\nbare line\n[Empty]\r\n\r\n";

const std::vector<ProfileStep> kProfileSteps = {
    {ProfileStep::Write, "SYSTEM", "name", "plain"},      // replaces, case-insensitive
    {ProfileStep::Write, "System", "Added", " spaced "},  // after the last non-blank line
    {ProfileStep::WriteInt, "other", "Count", "-42"},
    {ProfileStep::WriteBool, "Empty", "Flag", "1"},
    {ProfileStep::Write, "New", "A", "\"x\""},  // new section at the end
    {ProfileStep::Write, "new", "B", Sj("物語")},
    {ProfileStep::Delete, "System", "UseMusic", ""},
    {ProfileStep::Delete, "System", "Missing", ""},
    {ProfileStep::Erase, "Nowhere", "", ""},
    {ProfileStep::Erase, "SYSTEM", "", ""},  // the repeated section comes forward
    {ProfileStep::Write, "System", "UseMusic", "2"},
    {ProfileStep::Erase, "Other", "", ""},
    {ProfileStep::Write, "Other", "Key", "again"},
};

// Everything both forms answer about the file.
template <class Ini>
std::string Answers(const Ini& ini) {
  // Builds one string, so that a single comparison covers sections, keys, values and their order.
  // A key with the value 1 gives " UseMusic=1/1t": text, integer with default 7, then t or f. A
  // "?" marks an entry that is listed but that the exists calls deny.
  std::string text;
  for (const auto& section : ini.ReadSections()) {
    text += "[" + section + "]" + (ini.SectionExists(section) ? "" : "?");
    for (const auto& key : ini.ReadSection(section))
      text += " " + key + "=" + ini.ReadString(section, key, "-") + "/" +
              std::to_string(ini.ReadInteger(section, key, 7)) + (ini.ReadBool(section, key, false) ? "t" : "f") +
              (ini.ValueExists(section, key) ? "" : "?");
    text += "\n";
  }
  // The probes use other letter case than the file and include names that are missing, where
  // "def-" is expected.
  for (const char* section : {"system", "OTHER", "new", "Nowhere"})
    for (const char* key : {"usemusic", "NAME", "key", "b", "Missing"})
      text += ini.ReadString(section, key, "def") + (ini.ValueExists(section, key) ? "+" : "-") + ";";
  return text;
}

}  // namespace

TEST(MemProfile, AnswersAndWritesLikeTheFileForm) {
  TempDir dir;
  for (const auto& name : {"disk.ini", "mem.ini"}) std::ofstream(dir / name, std::ios::binary) << kProfileStart;
  TIniFile disk(dir / "disk.ini");
  TMemIniFile mem(dir / "mem.ini");
  EXPECT_EQ(mem.FileName(), dir / "mem.ini");
  EXPECT_EQ(Answers(mem), Answers(disk));
  for (const auto& step : kProfileSteps) {
    SCOPED_TRACE(step.section + "/" + step.key);
    switch (step.kind) {
      case ProfileStep::Write:
        ASSERT_TRUE(disk.WriteString(step.section, step.key, step.value));
        // The memory form touches no file until UpdateFile, so only the file form's answer is
        // checked here.
        mem.WriteString(step.section, step.key, step.value);
        break;
      case ProfileStep::WriteInt:
        ASSERT_TRUE(disk.WriteInteger(step.section, step.key, std::stoi(step.value)));
        mem.WriteInteger(step.section, step.key, std::stoi(step.value));
        break;
      case ProfileStep::WriteBool:
        ASSERT_TRUE(disk.WriteBool(step.section, step.key, step.value == "1"));
        mem.WriteBool(step.section, step.key, step.value == "1");
        break;
      case ProfileStep::Erase: {
        // Asked before the erase, because the file form answers true even if there was nothing to
        // erase, while the memory form tells whether something was removed. The "Nowhere" step
        // shows the difference.
        const bool existed = disk.SectionExists(step.section);
        ASSERT_TRUE(disk.EraseSection(step.section));
        EXPECT_EQ(mem.EraseSection(step.section), existed);
        break;
      }
      case ProfileStep::Delete: {
        // The same difference holds for keys, as the step for "Missing" shows.
        const bool existed = disk.ValueExists(step.section, step.key);
        ASSERT_TRUE(disk.DeleteKey(step.section, step.key));
        EXPECT_EQ(mem.DeleteKey(step.section, step.key), existed);
        break;
      }
    }
    // Compared after every step, so that a failure names the step at which the two forms part.
    EXPECT_EQ(Answers(mem), Answers(disk));
  }
  EXPECT_EQ(ReadText(dir / "mem.ini"), kProfileStart);  // nothing written yet
  ASSERT_TRUE(mem.UpdateFile());
  // Equal answers could still hide differences in blank lines, comments or spelling, so the files
  // are compared byte for byte as well.
  EXPECT_EQ(ReadText(dir / "mem.ini"), ReadText(dir / "disk.ini"));
  // Reading the written file anew must give the same answers as the object that wrote it.
  EXPECT_EQ(Answers(TMemIniFile(dir / "mem.ini")), Answers(mem));
}

TEST(MemProfile, WritesOnlyAtUpdateFile) {
  TempDir dir;
  const std::string path = dir / "later.ini";
  TMemIniFile mem(path);
  EXPECT_TRUE(mem.ReadSections().empty());
  mem.WriteString("S", "K", "V");
  mem.WriteInteger("S", "N", 3);
  EXPECT_EQ(mem.ReadString("s", "k", ""), "V");
  EXPECT_EQ(mem.ReadInteger("S", "n", 0), 3);
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(mem.UpdateFile());
  EXPECT_EQ(ReadText(path), "[S]\r\nK=V\r\nN=3\r\n");
  // The file changing underneath is not seen; UpdateFile replaces it whole.
  std::ofstream(path, std::ios::binary) << "[Other]\r\nX=1\r\n";
  // The memory form read the file once and goes by its own copy from then on.
  EXPECT_FALSE(mem.SectionExists("Other"));
  mem.WriteBool("S", "K", false);
  EXPECT_EQ(ReadText(path), "[Other]\r\nX=1\r\n");
  ASSERT_TRUE(mem.UpdateFile());
  // The [Other] section written from outside is gone: the contents are replaced, not merged.
  EXPECT_EQ(ReadText(path), "[S]\r\nK=0\r\nN=3\r\n");
}

TEST(MemProfile, UnwritableFolderAnswersFalseAtUpdateFile) {
  TMemIniFile mem("/proc/definitely/not/here.ini");
  mem.WriteString("S", "K", "V");
  // The value is read from memory, where TIniFile with the same path gave the default; the failure
  // shows at UpdateFile.
  EXPECT_EQ(mem.ReadString("S", "K", "d"), "V");
  EXPECT_FALSE(mem.UpdateFile());
}
