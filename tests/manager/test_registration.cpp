// Desktop registration of the file types, the uninstaller entry and the
// manager's shortcut.
#include "tests/manager/MgrTestUtil.h"
#include "manager/Registration.h"
#include "platform/Registry.h"
#include "manager/Shortcut.h"
#include "tests/manager/ToolRun.h"

namespace tavlo::test {
namespace {

class RegistrationTest : public MgrTest {
 protected:
  std::string Data(const std::string& relative) const { return root_ + "/data/" + relative; }
  std::string MimeApps() const { return Read(root_ + "/config/mimeapps.list"); }
  const manager::TFileType& Type(size_t i) const { return manager::FileTypes()[i]; }
};

// The other tests pick types by index, so a change of order in the table should show up here
// first.
TEST_F(RegistrationTest, TypesHaveTheirExtensionsAndClasses) {
  const char* const extensions[] = {".tvi", ".tvs", ".tvp"};
  const char* const classes[] = {"tvifile", "tvsfile", "tvpfile"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Type(i).Extension, extensions[i]);
    EXPECT_EQ(Type(i).ClassName, classes[i]);
  }
  EXPECT_EQ(Type(0).Program, manager::FileTypeProgram::Manager);
  EXPECT_EQ(Type(1).Program, manager::FileTypeProgram::Player);
  EXPECT_EQ(Type(2).Magic, "TVL21");
}

TEST_F(RegistrationTest, AssociatingWritesMimePackagesEntriesAndDefaults) {
  manager::ApplyFileTypes({true, true, true});
  for (const auto& type : manager::FileTypes()) {
    SCOPED_TRACE(std::string(type.Extension));
    EXPECT_TRUE(manager::FileTypeAssociated(type));
    const std::string xml = Read(manager::MimePackageFile(type));
    EXPECT_NE(xml.find("<glob pattern=\"*" + std::string(type.Extension) + "\"/>"), std::string::npos);
    EXPECT_NE(xml.find("type=\"" + std::string(type.MimeType) + "\""), std::string::npos);
    const std::string png = Read(manager::MimeIconFile(type));
    // The eight bytes that open every PNG file; this shows an image was written, not just a file
    // of that name.
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  }
  EXPECT_NE(Read(manager::MimePackageFile(Type(2))).find("value=\"TVL21\""), std::string::npos);
  const std::string player = Read(manager::DesktopEntryFile(manager::FileTypeProgram::Player));
  // Scripts and titles share the player's desktop entry, so both MIME types stand in one line, in
  // table order.
  EXPECT_NE(player.find("MimeType=text/x-tavlo-script;application/x-tavlo-title;\n"), std::string::npos);
  EXPECT_NE(player.find("/TavloRun %f\n"), std::string::npos);  // no quotes the generic xdg-open would keep
  // The variable may share its name with the namespace: a name before :: is looked up only among
  // namespaces, types and templates, so manager:: still finds the namespace here.
  const std::string manager = Read(manager::DesktopEntryFile(manager::FileTypeProgram::Manager));
  EXPECT_NE(manager.find("MimeType=application/x-tavlo-install;\n"), std::string::npos);
  const std::string defaults = MimeApps();
  EXPECT_NE(defaults.find("[Default Applications]\n"), std::string::npos);
  EXPECT_NE(defaults.find("application/x-tavlo-title=tavlo-tavlorun.desktop;\n"), std::string::npos);
  EXPECT_NE(defaults.find("text/x-tavlo-script=tavlo-tavlorun.desktop;\n"), std::string::npos);
  EXPECT_NE(defaults.find("application/x-tavlo-install=tavlo-tavlodesk.desktop;\n"), std::string::npos);
}

TEST_F(RegistrationTest, DesktopEntriesValidate) {
  if (!ToolAvailable("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate not installed";
  manager::ApplyFileTypes({true, true, true});
  for (const auto program : {manager::FileTypeProgram::Manager, manager::FileTypeProgram::Player}) {
    const auto result = RunProgram({"desktop-file-validate", manager::DesktopEntryFile(program)});
    EXPECT_EQ(result.status, 0) << result.output;
    // Status 0 alone is not enough; the validator's output must not mention an error either.
    EXPECT_EQ(result.output.find("error"), std::string::npos) << result.output;
  }
}

TEST_F(RegistrationTest, XdgMimeKnowsPackedTitles) {
  if (!ToolAvailable("xdg-mime") || !ToolAvailable("update-mime-database"))
    GTEST_SKIP() << "xdg-utils or shared-mime-info not installed";
  manager::ApplyFileTypes({true, true, true});
  // Signature and zeros make 308 bytes. Both lengths are explicit, since a plain literal would be
  // cut at its first zero byte.
  Write(Path("Demo.tvp"), std::string("TVL21\0\0\0", 8) + std::string(300, '\0'));
  const auto type = RunProgram({"xdg-mime", "query", "filetype", Path("Demo.tvp")});
  EXPECT_NE(type.output.find("application/x-tavlo-title"), std::string::npos) << type.output;
  // The first query covers the type found for a file, this one the program chosen for that type;
  // opening a title needs both.
  const auto handler = RunProgram({"xdg-mime", "query", "default", "application/x-tavlo-title"});
  EXPECT_NE(handler.output.find("tavlo-tavlorun.desktop"), std::string::npos) << handler.output;
}

TEST_F(RegistrationTest, RemovingOneTypeUndoesExactlyItsPart) {
  // Entries of other programs are there from the start, so the test can show that they outlive
  // both registering and removing.
  Write(root_ + "/config/mimeapps.list",
        "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\ntext/html=browser.desktop;\n");
  manager::ApplyFileTypes({true, true, true});
  // Only the script type is switched off. Its package, icon and default go, while the player's
  // entry stays, reduced to the title type it still serves.
  manager::ApplyFileTypes({true, false, true});
  EXPECT_FALSE(manager::FileTypeAssociated(Type(1)));
  EXPECT_FALSE(Exists(manager::MimePackageFile(Type(1))));
  EXPECT_FALSE(Exists(manager::MimeIconFile(Type(1))));
  EXPECT_TRUE(manager::FileTypeAssociated(Type(2)));
  const std::string player = Read(manager::DesktopEntryFile(manager::FileTypeProgram::Player));
  EXPECT_NE(player.find("MimeType=application/x-tavlo-title;\n"), std::string::npos);
  const std::string defaults = MimeApps();
  EXPECT_EQ(defaults.find("text/x-tavlo-script"), std::string::npos);
  EXPECT_NE(defaults.find("text/html=browser.desktop;\n"), std::string::npos);
  EXPECT_NE(defaults.find("[Added Associations]\ntext/plain=editor.desktop;\n"), std::string::npos);

  // With the last of their types gone, the desktop entries are deleted as well.
  manager::ApplyFileTypes({false, false, false});
  for (const auto& type : manager::FileTypes()) EXPECT_FALSE(Exists(manager::MimePackageFile(type)));
  EXPECT_FALSE(Exists(manager::DesktopEntryFile(manager::FileTypeProgram::Player)));
  EXPECT_FALSE(Exists(manager::DesktopEntryFile(manager::FileTypeProgram::Manager)));
  // Compared as a whole: after everything is removed the file is back to its starting text, blank
  // line included.
  EXPECT_EQ(MimeApps(),
            "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\ntext/html=browser.desktop;\n");
}

TEST_F(RegistrationTest, RemovingKeepsADefaultOfAnotherProgram) {
  Write(root_ + "/config/mimeapps.list", "[Default Applications]\napplication/x-tavlo-title=other.desktop;\n");
  // Removing a type clears a default only if it points to the program's own entry, so
  // other.desktop remains.
  manager::RemoveFileType(Type(2));
  EXPECT_EQ(MimeApps(), "[Default Applications]\napplication/x-tavlo-title=other.desktop;\n");
  // Associating, in contrast, does take over: the existing line gets the new value and no second
  // line for the type is added.
  manager::AssociateFileType(Type(2));
  EXPECT_EQ(MimeApps(), "[Default Applications]\napplication/x-tavlo-title=tavlo-tavlorun.desktop;\n");
}

TEST_F(RegistrationTest, UninstallerEntryGoesToTheRegistry) {
  manager::RegisterUninstaller();
  platform::TRegistry registry(platform::RootKey::LocalMachine);
  // Stops the test if the key is missing, as the reads below need it open.
  ASSERT_TRUE(registry.OpenKeyReadOnly(manager::kUninstallKey));
  EXPECT_EQ(registry.ReadString("DisplayName"), platform::Sj("Tavloプレーヤー２"));
  EXPECT_EQ(registry.ReadString("UninstallString"), manager::ProgramFolder() + "Uninstall");
}

TEST_F(RegistrationTest, ApplyDoesOnlyWhatIsChecked) {
  // All choices start switched off, so the first ApplyConfig has nothing to do and still reports
  // success.
  manager::TConfigChoices choices;
  choices.Category = "Tavlos";
  EXPECT_TRUE(manager::ApplyConfig(choices));
  for (const auto& type : manager::FileTypes()) EXPECT_FALSE(Exists(manager::MimePackageFile(type)));
  EXPECT_FALSE(platform::TRegistry(platform::RootKey::LocalMachine).KeyExists(manager::kUninstallKey));
  // One path serves both halves of the test: the shortcut must be absent here and present once
  // RegistStartMenu is set.
  const std::string shortcut = platform::ToNativePath(manager::CategoryFolder("Tavlos") + manager::LinkFileName(platform::Sj("Tavloマネージャ.lnk")));
  EXPECT_FALSE(Exists(shortcut));

  choices.ExtLinkChange = true;
  choices.RegistUninstaller = true;
  choices.RegistStartMenu = true;
  EXPECT_TRUE(manager::ApplyConfig(choices));
  for (const auto& type : manager::FileTypes()) EXPECT_TRUE(Exists(manager::MimePackageFile(type)));
  EXPECT_TRUE(platform::TRegistry(platform::RootKey::LocalMachine).KeyExists(manager::kUninstallKey));
  EXPECT_TRUE(Exists(shortcut));
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(RegistrationTest, FailedRegistrationIsReportedAndSkipsTheRest) {
  // A plain file at this path keeps the folder for the MIME packages from being created, so the
  // first step of ApplyConfig fails.
  Write(Data("mime/packages"), "a file where the folder belongs");
  manager::TConfigChoices choices;
  choices.ExtLinkChange = true;
  choices.RegistUninstaller = true;
  choices.RegistStartMenu = true;
  choices.Category = "Tavlos";
  EXPECT_FALSE(manager::ApplyConfig(choices));
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].kind, platform::BoxKind::Error);
  // With a start position of 0, rfind can only match at the very beginning, so this tests for a
  // prefix. The text after the line break is left open.
  EXPECT_EQ(boxes_.Boxes()[0].text.rfind(platform::Sj("登録情報を書き込めません\n"), 0), 0u);
  // The uninstaller entry was asked for too, but it comes after the file types and must not be
  // written once they have failed.
  EXPECT_FALSE(platform::TRegistry(platform::RootKey::LocalMachine).KeyExists(manager::kUninstallKey));
}

}  // namespace
}  // namespace tavlo::test
