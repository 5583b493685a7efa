/*
 * Checks the manager's list of installed titles: the folder scan that fills it, the Tavlos.ini
 * file that stores it, and its limit of 256 entries. A TTavloPackageList loads the list file when
 * constructed, Search replaces the entries with what the folders hold, and the destructor saves.
 * Several tests therefore put a list in a block of its own, so that the file is written before the
 * next list or TIniFile reads it.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "tests/manager-core/ManagerFixture.h"
#include "manager/Pkg_list.h"
#include "platform/Profile.h"
#include "manager/Shortcut.h"

namespace tavlo::test {
namespace {

// An empty argument leaves its line out, which is how the tests make install files without an id,
// title, target or picture.
std::string InstallText(const std::string& id, const std::string& title, const std::string& target = "t.tvp",
                        const std::string& image = "") {
  std::string text = "version=1\r\nheaderid=TVL21\r\npackageid=p\r\n";
  if (!id.empty()) text += "tavloid=" + id + "\r\n";
  if (!title.empty()) text += "title=" + title + "\r\n";
  if (!target.empty()) text += "targetfile=" + target + "\r\n";
  if (!image.empty()) text += "imagefile=" + image + "\r\n";
  return text;
}

class PackageListTest : public ManagerTest {
 protected:
  std::string Mgr() const { return platform::FromNativePath(Native("mgr/")); }
  std::string ListFile() const { return Mgr() + "Tavlos.ini"; }
  void AddTitle(const std::string& folder, const std::string& text) {
    WriteNative(Native("mgr/" + folder + "/install.txt"), text);
  }
  std::vector<std::string> Titles(const manager::TTavloPackageList& list) const {
    std::vector<std::string> titles;
    for (int i = 0; i < list.Count(); ++i) titles.push_back(list.Item(i)->Title);
    return titles;
  }
};

// The result follows folder names, not the order of creation: Dup1 comes before Dup2. Being listed
// takes an id, a title and a target; Cased has no version, headerid or packageid and is still
// taken. The hidden folder, the one without write permission, the symbolic link and the plain file
// are passed over, without a message.
TEST_F(PackageListTest, ScanListsExactlyTheValidVisibleTitles) {
  AddTitle("Good", InstallText("good", "Good", "good.tvp", "cat.bmp"));
  AddTitle("NoImage", InstallText("noimage", "NoImage"));
  AddTitle("Broken", std::string("\x00\xFF\x81=\r\n\x89PNG", 10) + std::string(5000, '\xE0'));
  AddTitle("NoTarget", InstallText("notarget", "NoTarget", ""));
  AddTitle("NoId", InstallText("", "NoId"));
  AddTitle("NoTitle", InstallText("notitle", ""));
  AddTitle(".Hidden", InstallText("hidden", "Hidden"));
  AddTitle("ReadOnly", InstallText("readonly", "ReadOnly"));
  ::chmod(Native("mgr/ReadOnly").c_str(), 0555);
  // Two folders with one id both stay in the list, and IndexOfId answers the first, Dup1. "DUP" is
  // a different id, because ids are compared with case.
  AddTitle("Dup2", InstallText("dup", "Dup2"));
  AddTitle("Dup1", InstallText("dup", "Dup1"));
  AddTitle("Upper", InstallText("DUP", "Upper"));
  AddTitle("Cased", "TAVLOID=cased\r\nTitle=Cased\r\nTargetFile=c.tvp\r\n");
  WriteNative(Native("mgr/Empty/readme.txt"), "no install.txt here");
  WriteNative(Native("mgr/file.txt"), InstallText("file", "File"));
  std::filesystem::create_directory_symlink(Native("mgr/Good"), Native("mgr/Link"));
  WriteNative(Native("install.txt"), InstallText("parent", "Parent"));  // beside the manager folder

  manager::TTavloPackageList list(ListFile());
  list.Search(Mgr());
  EXPECT_EQ(Titles(list), (std::vector<std::string>{"Cased", "Dup1", "Dup2", "Good", "NoImage", "Upper"}));
  EXPECT_TRUE(boxes_.Boxes().empty());

  const manager::TavloPackageEntry* good = list.Item(list.IndexOfId("good"));
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good->PackageFile, Mgr() + "Good/good.tvp");
  EXPECT_EQ(good->InstallFile, Mgr() + "Good/install.txt");
  EXPECT_EQ(good->ImageFile, Mgr() + "Good/cat.bmp");
  EXPECT_EQ(good->ImageIndex, -1);
  // Without a picture of its own a title gets the default catalogue picture,
  // a bitmap that is really there.
  const std::string defaultImage = list.Item(list.IndexOfId("noimage"))->ImageFile;
  EXPECT_EQ(defaultImage, manager::DefaultCatalogImage());
  EXPECT_EQ(ReadNative(platform::ToNativePath(defaultImage)).substr(0, 2), "BM") << defaultImage;
  EXPECT_EQ(list.Item(list.IndexOfId("dup"))->Title, "Dup1");
  EXPECT_EQ(list.Item(list.IndexOfId("DUP"))->Title, "Upper");
  EXPECT_EQ(list.IndexOfId("Good"), -1);
  // Item answers null just outside both ends of the list, so the -1 of a failed IndexOfId can be
  // passed on and the result tested.
  EXPECT_EQ(list.Item(-1), nullptr);
  EXPECT_EQ(list.Item(list.Count()), nullptr);
}

TEST_F(PackageListTest, TheListFileLiesInTheManagerFolder) {
  WriteNative(Native("mgr/Tavlos.ini"),
              "[TavloList]\r\nlist0=one\r\n[one]\r\nPackageFile=/p\r\nInstallFile=/i\r\nTitle=One\r\nImageFile=/m\r\n");
  const manager::TTavloPackageList list;
  EXPECT_EQ(list.ListFile(), manager::ManagerFolder() + "Tavlos.ini");
  EXPECT_EQ(list.Count(), 1);
}

// The first list has to go out of scope before the second is made, since saving happens in its
// destructor. The title ends in ソ, whose second byte is 0x5C, to show that such a byte survives
// the file.
TEST_F(PackageListTest, SaveAndLoadKeepTheList) {
  AddTitle("A", InstallText("a", platform::Sj("物語ソ"), "a.tvp", "a.bmp"));
  AddTitle("B", InstallText("b", "B"));
  {
    manager::TTavloPackageList list(ListFile());
    list.Search(Mgr());
    ASSERT_EQ(list.Count(), 2);
  }  // saved here
  manager::TTavloPackageList loaded(ListFile());
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded.Item(0)->Id, "a");
  EXPECT_EQ(loaded.Item(0)->Title, platform::Sj("物語ソ"));
  EXPECT_EQ(loaded.Item(0)->PackageFile, Mgr() + "A/a.tvp");
  EXPECT_EQ(loaded.Item(1)->ImageFile, manager::DefaultCatalogImage());
  EXPECT_EQ(loaded.Item(1)->ImageIndex, -1);
}

// list3 is missing, so reading ends there and list4 is not seen. list1 names a section without
// ImageFile: that title is dropped but reading goes on, which puts "two" at index 1. Of the two
// [one] sections the first counts.
TEST_F(PackageListTest, LoadStopsAtAGapAndSkipsIncompleteTitles) {
  WriteNative(Native("mgr/Tavlos.ini"),
              "[TavloList]\r\nlist0=one\r\nlist1=noimage\r\nlist2=two\r\nlist4=late\r\n"
              "[one]\r\nPackageFile=/p/1\r\nInstallFile=/i/1\r\nTitle=One\r\nImageFile=/m/1\r\n"
              "[NoImage]\r\nPackageFile=/p/x\r\nInstallFile=/i/x\r\nTitle=X\r\n"
              "[two]\r\nPackageFile=/p/2\r\nInstallFile=/i/2\r\nTitle=Two\r\nImageFile=/m/2\r\n"
              "[one]\r\nTitle=Repeated section\r\n"
              "[late]\r\nPackageFile=/p/l\r\nInstallFile=/i/l\r\nTitle=Late\r\nImageFile=/m/l\r\n");
  manager::TTavloPackageList list(ListFile());
  EXPECT_EQ(Titles(list), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(list.Item(1)->Id, "two");
}

TEST_F(PackageListTest, AMissingOrGarbledListFileGivesAnEmptyList) {
  {
    manager::TTavloPackageList list(ListFile());
    EXPECT_EQ(list.Count(), 0);
  }
  // Here list0 names a title by a lone lead byte with no section behind it, so no entry is
  // complete. Such content gives an empty list without a message, the same as no file at all.
  std::string junk = "[TavloList]\r\nlist0=\x81\r\n[\r\n]]]\r\n==\r\n";
  for (int i = 0; i < 20000; ++i) junk += "key" + std::to_string(i) + "=value\r\n";
  WriteNative(Native("mgr/Tavlos.ini"), junk);
  manager::TTavloPackageList list(ListFile());
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// The second list still loads title A from the file although its folder is gone; Search is what
// drops it. Saving no entries then removes [TavloList] and leaves [a] behind, which no longer
// counts because loading starts from the list section.
TEST_F(PackageListTest, SavingAnEmptyScanErasesOnlyTheListSection) {
  AddTitle("A", InstallText("a", "A"));
  {
    manager::TTavloPackageList list(ListFile());
    list.Search(Mgr());
  }
  std::filesystem::remove_all(Native("mgr/A"));
  {
    manager::TTavloPackageList list(ListFile());
    ASSERT_EQ(list.Count(), 1);
    list.Search(Mgr());
    EXPECT_EQ(list.Count(), 0);
  }
  const platform::TIniFile file(ListFile());
  EXPECT_FALSE(file.SectionExists("TavloList"));
  EXPECT_EQ(file.ReadString("a", "Title", ""), "A");
  EXPECT_EQ(manager::TTavloPackageList(ListFile()).Count(), 0);
}

// In memory the two ids are distinct, but the ini file treats [abc] and [ABC] as one section.
// Entries are saved in list order, so B is written over A and the title "Lower" is lost from the
// file.
TEST_F(PackageListTest, IdsDifferingInCaseShareOneSectionInTheFile) {
  AddTitle("A", InstallText("abc", "Lower"));
  AddTitle("B", InstallText("ABC", "Upper"));
  manager::TTavloPackageList list(ListFile());
  list.Search(Mgr());
  EXPECT_EQ(list.IndexOfId("abc"), 0);
  EXPECT_EQ(list.IndexOfId("ABC"), 1);
  ASSERT_TRUE(list.Save());
  const platform::TIniFile file(ListFile());
  EXPECT_EQ(file.ReadString("abc", "Title", ""), "Upper");  // the later write wins
}

// The second bytes are the ASCII letters A and a. Folding case byte by byte would make the two
// section names equal and the second title would overwrite the first, so double-byte characters
// must be compared whole.
TEST_F(PackageListTest, IdsDifferingInATrailByteKeepTheirOwnSections) {
  AddTitle("A", InstallText(platform::Sj("ア"), "First", "a.tvp", "a.bmp"));   // 83 41
  AddTitle("B", InstallText(platform::Sj("ヂ"), "Second", "b.tvp", "b.bmp"));  // 83 61
  {
    manager::TTavloPackageList list(ListFile());
    list.Search(Mgr());
    ASSERT_EQ(list.Count(), 2);
  }  // saved here
  const manager::TTavloPackageList loaded(ListFile());
  EXPECT_EQ(Titles(loaded), (std::vector<std::string>{"First", "Second"}));
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded.Item(0)->PackageFile, Mgr() + "A/a.tvp");
  EXPECT_EQ(loaded.Item(1)->PackageFile, Mgr() + "B/b.tvp");
}

// Loading uses the first list section, but saving must remove both. If [tavlolist] stayed,
// list0=one would be written into it beside the old list1=two, and the next load would show One
// and Two.
TEST_F(PackageListTest, SavingErasesEveryListSection) {
  WriteNative(Native("mgr/Tavlos.ini"),
              "[TavloList]\r\nlist0=one\r\n"
              "[one]\r\nPackageFile=/p/1\r\nInstallFile=/i/1\r\nTitle=One\r\nImageFile=/m/1\r\n"
              "[tavlolist]\r\nlist0=two\r\nlist1=two\r\n"
              "[two]\r\nPackageFile=/p/2\r\nInstallFile=/i/2\r\nTitle=Two\r\nImageFile=/m/2\r\n");
  {
    const manager::TTavloPackageList list(ListFile());
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"One"}));
  }  // saved here
  // Each of these lists saves again when it goes, so the second run reads what the first one
  // wrote.
  for (int run = 0; run < 2; ++run) {
    const manager::TTavloPackageList again(ListFile());
    EXPECT_EQ(Titles(again), (std::vector<std::string>{"One"})) << "run " << run;
  }
  const std::string text = *platform::ReadWholeFile(ListFile());
  EXPECT_EQ(text.find("list1"), std::string::npos) << text;
}

// Compares the saved file byte for byte with one made by single TIniFile calls from the same
// start. That start has a comment, a section [b] that id "B" falls into, an unrelated section, and
// a second list section with spaces inside the brackets.
TEST_F(PackageListTest, SaveWritesWhatTheProfileFunctionsWould) {
  const std::string before =
      "; cache\r\n[b]\r\nTitle=old\r\n\r\n[TavloList]\r\nlist0=gone\r\nlist7=x\r\n[Other]\r\nk = v\r\n"
      "[ TavloList ]\r\nlist0=second\r\n";
  AddTitle("A", InstallText("a", "A"));
  AddTitle("B", InstallText("B", "B", "b.tvp", "b.bmp"));
  WriteNative(Native("mgr/Tavlos.ini"), before);
  WriteNative(Native("expected.ini"), before);
  manager::TTavloPackageList list(ListFile());
  list.Search(Mgr());
  ASSERT_EQ(list.Count(), 2);
  ASSERT_TRUE(list.Save());

  platform::TIniFile expected(platform::FromNativePath(Native("expected.ini")));
  expected.EraseSection("TavloList");
  for (int i = 0; i < list.Count(); ++i) {
    const manager::TavloPackageEntry& e = *list.Item(i);
    expected.WriteString("TavloList", "list" + std::to_string(i), e.Id);
    expected.WriteString(e.Id, "PackageFile", e.PackageFile);
    expected.WriteString(e.Id, "InstallFile", e.InstallFile);
    expected.WriteString(e.Id, "Title", e.Title);
    expected.WriteString(e.Id, "ImageFile", e.ImageFile);
  }
  EXPECT_EQ(ReadNative(Native("mgr/Tavlos.ini")), ReadNative(Native("expected.ini")));
}

class FullListTest : public PackageListTest {
 protected:
  const std::string kFullText =
      platform::Sj("登録できるTavloパッケージは256個までです\n257個目からのパッケージは一覧に表示されません");
};

// Padding with zeros makes name order equal number order, so the first 256 of the 300 folders are
// T000 to T255. The 44 left over cause one message, not one each.
TEST_F(FullListTest, AScanKeepsTheFirst256TitlesAndSaysSoOnce) {
  for (int i = 0; i < 300; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "T%03d", i);
    AddTitle(name, InstallText(name, name));
  }
  // Held by pointer so that reset() can destroy it, and thereby save, in the middle of the test.
  auto list = std::make_unique<manager::TTavloPackageList>(ListFile());
  list->Search(Mgr());
  ASSERT_EQ(list->Count(), 256);
  EXPECT_EQ(list->Item(0)->Title, "T000");
  EXPECT_EQ(list->Item(255)->Title, "T255");
  EXPECT_EQ(list->IndexOfId("T256"), -1);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].kind, platform::BoxKind::Error);
  EXPECT_EQ(boxes_.Boxes()[0].text, kFullText);
  list.reset();  // saves 256 titles

  boxes_.Clear();
  manager::TTavloPackageList loaded(ListFile());
  EXPECT_EQ(loaded.Count(), 256);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// The limit holds for loading as well: 144 of the 400 ids are left out, and again a single box
// reports it.
TEST_F(FullListTest, LoadingMoreThan256TitlesKeepsTheFirst256) {
  std::string ini = "[TavloList]\r\n";
  std::string sections;
  for (int i = 0; i < 400; ++i) {
    const std::string id = "id" + std::to_string(i);
    ini += "list" + std::to_string(i) + "=" + id + "\r\n";
    sections += "[" + id + "]\r\nPackageFile=/p\r\nInstallFile=/i\r\nTitle=" + id + "\r\nImageFile=/m\r\n";
  }
  WriteNative(Native("mgr/Tavlos.ini"), ini + sections);
  manager::TTavloPackageList list(ListFile());
  ASSERT_EQ(list.Count(), 256);
  EXPECT_EQ(list.Item(255)->Id, "id255");
  EXPECT_EQ(boxes_.Boxes().size(), 1u);
}

}  // namespace
}  // namespace tavlo::test
