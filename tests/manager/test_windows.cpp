// The manager's windows on offscreen Qt: start-up and exit, action
// enabling, uninstalling, catalogue pictures, the install and settings
// dialogs.
#include <QApplication>
#include <QIcon>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

#include "platform/FileSystem.h"
#include "manager/Install.h"
#include "manager/Mgr_cfg.h"
#include "manager/Mgr_inst.h"
#include "manager/Mgr_main.h"
#include "tests/manager/MgrTestUtil.h"
#include "manager/Pkg_list.h"
#include "platform/qt/QtPlatform.h"
#include "manager/Registration.h"
#include "platform/Registry.h"
#include "manager/Settings.h"
#include "manager/Shortcut.h"
#include "tests/support/QtTestEnvironment.h"

namespace tavlo::test {
namespace {

// Registration happens while statics are initialised, before the test runner starts, and the
// runner then owns the environment. The variable exists to make that call happen; nothing reads
// it.
[[maybe_unused]] auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtTestEnvironment({.applicationName = "TavloDesk"}));

// Goes through FromNativePath so that the result has the same string form as the stored ExePath,
// which the tests compare with it.
std::string ProgramCp932() { return platform::FromNativePath(platform::ProgramPath()); }

// Runs the manager's windows in the folder that MgrTest provides. The usual order is EarlierRun,
// then InstallTitle, then a TfrmMain with FormCreate and Refresh, because titles are installed
// behind the form's back. boxes_ collects the message boxes until Clear and replies with the
// answer set beforehand, so Answer must come before the step that asks.
class WindowsTest : public MgrTest {
 protected:
  // Settings of an earlier run, so that no first-run dialog opens.
  static void EarlierRun(const std::string& exePath = ProgramCp932(), const std::string& category = "Tavlos") {
    // The other settings keep their defaults. ExePath is written separately after Save, so that a
    // test can store a path that differs from the running program's.
    manager::TManagerSettings settings;
    settings.Category = category;
    settings.Save();
    manager::TManagerSettings::WriteExePath(exePath);
  }

  // Installs without a window, through a package list of its own; id serves as both the package's
  // file name and the title's id. A failed ASSERT leaves this helper but not the calling test,
  // which runs on without the title.
  void InstallTitle(const std::string& folder, const std::string& id) {
    manager::TTavloPackageList list(Mgr("Tavlos.ini"));
    list.Search(manager::ManagerFolder());
    manager::TPackageInstaller installer(&list, manager::ManagerFolder());
    const std::string package = BasePackage(id + ".tvi", BaseSettings(folder, id));
    ASSERT_TRUE(installer.ReadSettings(package));
    ASSERT_TRUE(installer.Install());
  }

  // Reads the registry value directly rather than through TManagerSettings, so the tests see what
  // is really stored.
  static std::string ReadExePath() {
    platform::TRegistry key(platform::RootKey::CurrentUser);
    EXPECT_TRUE(key.OpenKeyReadOnly(manager::kManagerKey));
    return key.ReadString("ExePath");
  }

  // A 24-bit bottom-up BMP; pixel (x, y) has the colour colour(x, y).
  template <typename Colour>
  static std::string Bmp(int width, int height, Colour colour) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16,
    // while a width of 100 needs 300 and stays at 300.
    const int stride = (width * 3 + 3) & ~3;
    // 54 bytes are the 14-byte file header plus the 40-byte info header. The zero fill also covers
    // the row padding and the header fields not set below, among them the compression field, where
    // zero means uncompressed.
    std::string bytes(54 + stride * height, '\0');
    // Shifting the value out byte by byte gives the little-endian order BMP requires, whatever the
    // host's byte order.
    const auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<uint32_t>(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    // A positive height means that the bottom row is stored first, which is why y is flipped when
    // the pixels are written.
    put32(22, height);
    bytes[26] = 1;
    bytes[28] = 24;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t rgb = colour(x, y);
        // For a 100 by 70 picture, pixel (0, 0) lands at 54 + 69 * 300 = 20754, in the last stored
        // row. The bytes follow as blue, green, red, so 0xFF0000 is stored as 00 00 FF and shows
        // as red.
        const size_t at = 54 + static_cast<size_t>(height - 1 - y) * stride + x * 3;
        bytes[at] = static_cast<char>(rgb);
        bytes[at + 1] = static_cast<char>(rgb >> 8);
        bytes[at + 2] = static_cast<char>(rgb >> 16);
      }
    return bytes;
  }
};

TEST_F(WindowsTest, ActionsFollowTheSelectionAndTheCategory) {
  EarlierRun();
  InstallTitle("A", "T1");
  InstallTitle("B", "T2");
  manager::TfrmMain form;
  ASSERT_TRUE(form.FormCreate(""));
  form.Refresh(true);
  ASSERT_EQ(form.TavloList->count(), 2);
  EXPECT_FALSE(form.actExec->isEnabled());
  EXPECT_FALSE(form.actUninstall->isEnabled());
  EXPECT_FALSE(form.actTavloRegist->isEnabled());
  EXPECT_TRUE(form.actInstall->isEnabled());
  EXPECT_TRUE(form.actSearch->isEnabled());
  EXPECT_TRUE(form.actConfig->isEnabled());

  // Changing the row is enough to update the actions; no UpdateActions call is needed here.
  form.TavloList->setCurrentRow(1);
  EXPECT_EQ(form.SelectedIndex(), 1);
  EXPECT_TRUE(form.actExec->isEnabled());
  EXPECT_TRUE(form.actUninstall->isEnabled());
  EXPECT_TRUE(form.actTavloRegist->isEnabled());

  // Category is a plain member set behind the form's back, so the actions have to be updated by
  // hand. Starting a title needs a selection, while registering it needs a category too.
  form.Category.clear();
  form.UpdateActions();
  EXPECT_TRUE(form.actExec->isEnabled());
  EXPECT_FALSE(form.actTavloRegist->isEnabled());

  // Qt keeps the current row when the selection is cleared, so SelectedIndex has to go by the
  // selection to give -1 here.
  form.TavloList->clearSelection();
  EXPECT_EQ(form.SelectedIndex(), -1);
  EXPECT_FALSE(form.actExec->isEnabled());
  EXPECT_FALSE(form.actUninstall->isEnabled());
  form.actExecExecute();  // no selection: nothing happens
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(WindowsTest, FirstStartOpensTheSettingsInFirstRunModeAndExitWritesTheSettings) {
  {
    // EarlierRun is left out on purpose, which makes this a first start. The block ends the form's
    // life, and that is what writes the settings read back below.
    manager::TfrmMain form;
    ASSERT_TRUE(form.FormCreate(""));
    for (const auto& type : manager::FileTypes()) EXPECT_TRUE(manager::FileTypeAssociated(type));
    EXPECT_TRUE(platform::TRegistry(platform::RootKey::LocalMachine).KeyExists(manager::kUninstallKey));
    EXPECT_TRUE(Exists(platform::ToNativePath(manager::CategoryFolder("Tavlos") + manager::LinkFileName(platform::Sj("Tavloマネージャ.lnk")))));
    // These two values differ from what the first start set up, so finding them in the saved
    // settings proves that they were written on exit and not during FormCreate.
    form.Category = "Games";
    form.StartingClose = false;
  }
  manager::TManagerSettings saved;
  // ExePath is expected to be the program's path below, so the stored value has to win over the
  // string passed here.
  saved.Load("unused");
  EXPECT_EQ(saved.Version, 104);
  EXPECT_EQ(saved.Category, "Games");
  EXPECT_FALSE(saved.StartingClose);
  EXPECT_EQ(saved.ExePath, ProgramCp932());
  EXPECT_TRUE(Exists(Mgr("Tavlos.ini")));

  // Version 104: no settings dialog, so removed registrations stay removed.
  manager::ApplyFileTypes({false, false, false});
  manager::TfrmMain again;
  ASSERT_TRUE(again.FormCreate(""));
  EXPECT_EQ(again.Category, "Games");
  for (const auto& type : manager::FileTypes()) EXPECT_FALSE(manager::FileTypeAssociated(type));
}

TEST_F(WindowsTest, AnotherExePathRaisesTheQuestion) {
  const std::string question =
      platform::Sj("Tavloマネージャーが前回と異なるパスから起動しました\n現在のパスを登録してもよろしいですか？");
  std::string upper = ProgramCp932();
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 0x7F can be where char is signed.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Guards the test itself: a path without lower-case letters would come out unchanged, and no
  // question would be due.
  ASSERT_NE(upper, ProgramCp932());
  EarlierRun(upper);
  boxes_.Answer(platform::BoxButtons::YesNo, platform::BoxAnswer::No);
  {
    manager::TfrmMain form;
    form.FormCreate("");
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, question);
    EXPECT_EQ(boxes_.Boxes()[0].kind, platform::BoxKind::Warning);
    EXPECT_EQ(boxes_.Boxes()[0].buttons, platform::BoxButtons::YesNo);
    EXPECT_EQ(ReadExePath(), upper);
  }
  boxes_.Answer(platform::BoxButtons::YesNo, platform::BoxAnswer::Yes);
  // Clear drops the recorded boxes but not the answer just set, so Shown below can match nothing
  // but a box of the second start.
  boxes_.Clear();
  {
    manager::TfrmMain form;
    form.FormCreate("");
    EXPECT_TRUE(boxes_.Shown(question));
    EXPECT_EQ(ReadExePath(), ProgramCp932());
  }
  boxes_.Clear();
  // The second start stored the current path, so a third one has nothing to ask.
  manager::TfrmMain same;
  same.FormCreate("");
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(WindowsTest, UninstallAsksFirst) {
  EarlierRun();
  InstallTitle("A", "T1");
  manager::TfrmMain form;
  ASSERT_TRUE(form.FormCreate(""));
  form.Refresh(true);
  form.TavloList->setCurrentRow(0);
  boxes_.Answer(platform::BoxButtons::YesNo, platform::BoxAnswer::No);
  form.actUninstallExecute();
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, platform::Sj("「テスト」をアンインストールします\nよろしいですか？"));
  EXPECT_TRUE(Exists(Mgr("A/game.tvp")));
  EXPECT_EQ(form.SelectedIndex(), 0);  // no refresh

  boxes_.Answer(platform::BoxButtons::YesNo, platform::BoxAnswer::Yes);
  // The form rebuilds its list by itself after the uninstall; the counts below are zero without a
  // call to Refresh.
  form.actUninstallExecute();
  EXPECT_FALSE(Exists(Mgr("A/game.tvp")));
  EXPECT_FALSE(Exists(Mgr("A/install.txt")));
  EXPECT_EQ(form.Packages().Count(), 0);
  EXPECT_EQ(form.TavloList->count(), 0);
}

TEST_F(WindowsTest, InstallingFromTheWindowRebuildsTheListWhateverTheResult) {
  EarlierRun();
  manager::TfrmMain form;
  ASSERT_TRUE(form.FormCreate(""));
  EXPECT_TRUE(form.InstallPackagePath(BasePackage()));
  EXPECT_EQ(form.TavloList->count(), 1);
  // This title is placed in the folder by hand, so the form can learn of it only by searching
  // again. The failing install of missing.tvi must still do that, which takes the count from 1 to
  // 2.
  Write(Mgr("B/install.txt"), BaseSettings("B", "T9"));
  Write(Mgr("B/game.tvp"), "x");
  EXPECT_FALSE(form.InstallPackagePath(Path("missing.tvi")));
  EXPECT_EQ(form.TavloList->count(), 2);
}

TEST_F(WindowsTest, CatalogPicturesAreCutTo80By60) {
  EarlierRun();
  InstallTitle("A", "T1");
  // The picture is larger than 80 by 60 and green outside that area. Scaling it down or cutting
  // from another corner would bring green into the result, so red at both far corners proves a
  // plain cut from the top left.
  Write(Mgr("A/cat.bmp"), Bmp(100, 70, [](int x, int y) -> uint32_t {
          return x < 80 && y < 60 ? 0xFF0000 : 0x00FF00;
        }));
  Write(Mgr("A/install.txt"), Read(Mgr("A/install.txt")) + "imagefile=cat.bmp\r\n");
  manager::TfrmMain form;
  ASSERT_TRUE(form.FormCreate(""));
  form.Refresh(true);
  ASSERT_EQ(form.Packages().Count(), 1);
  QImage canvas(300, 64, QImage::Format_RGB32);
  QPainter painter(&canvas);
  form.TavloListDrawItem(painter, 0, QRect(0, 0, 300, 64), false);
  form.TavloListDrawItem(painter, 5, QRect(0, 0, 300, 64), false);  // outside: nothing
  // Qt allows one active painter per device, so this one must end before another is opened on the
  // canvas.
  painter.end();
  ASSERT_EQ(form.CatalogImageList.size(), 1u);
  EXPECT_EQ(form.Packages().Item(0)->ImageIndex, 0);
  const QImage picture = form.CatalogImageList[0].toImage();
  EXPECT_EQ(picture.size(), QSize(80, 60));
  // pixel() returns the alpha in the top byte; the mask leaves the colour to compare.
  EXPECT_EQ(picture.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(picture.pixel(79, 59) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(canvas.pixel(2, 2) & 0xFFFFFF, 0xFF0000u);
  // The picture is drawn 2 pixels in from the row's top left, so its last pixel (79, 59) appears
  // at (81, 61).
  EXPECT_EQ(canvas.pixel(81, 61) & 0xFFFFFF, 0xFF0000u);

  // A second draw does not load again; a missing picture stays -2.
  {
    QPainter second(&canvas);
    form.TavloListDrawItem(second, 0, QRect(0, 0, 300, 64), false);
  }
  EXPECT_EQ(form.CatalogImageList.size(), 1u);
  std::filesystem::remove(Mgr("A/cat.bmp"));
  // Without the refresh the picture loaded earlier would still be used, and its missing file would
  // go unnoticed.
  form.Refresh(true);
  QPainter again(&canvas);
  form.TavloListDrawItem(again, 0, QRect(0, 0, 300, 64), false);
  EXPECT_EQ(form.Packages().Item(0)->ImageIndex, -2);
  EXPECT_TRUE(form.CatalogImageList.empty());
}

TEST_F(WindowsTest, InstallDialogShowsTheTitleAndTheSteps) {
  manager::TTavloPackageList list(Mgr("Tavlos.ini"));
  manager::TfrmInstall dialog(nullptr);
  EXPECT_FALSE(dialog.InstallPackage(BasePackage()));  // without a list
  dialog.SetPackageList(&list);
  ASSERT_TRUE(dialog.InstallPackage(BasePackage()));
  EXPECT_EQ(dialog.lblTitle->text().toStdString(), "「テスト」をインストールします");
  EXPECT_EQ(dialog.lblInstallType->text().toStdString(), "種別：新規インストール");
  // The fonts show the progress: steps carried out turn bold, and the update check is struck out
  // because this is a new installation.
  EXPECT_TRUE(dialog.lblInstallCheck->font().bold());
  EXPECT_TRUE(dialog.lblUpdateCheck->font().strikeOut());
  EXPECT_TRUE(dialog.lblFileCopy->font().bold());
  EXPECT_TRUE(dialog.lblMakeUninstall->font().bold());
  EXPECT_FALSE(dialog.btnInstall->isEnabled());
  EXPECT_TRUE(Exists(Mgr("Game/game.tvp")));

  // A fresh dialog is needed, since the labels of the first one are already bold and would hide
  // that the failed package reached no step.
  manager::TfrmInstall second(nullptr);
  second.SetPackageList(&list);
  EXPECT_FALSE(second.InstallPackage(Path("missing.tvi")));
  EXPECT_FALSE(second.lblInstallCheck->font().bold());
}

TEST_F(WindowsTest, SettingsDialogHandlers) {
  manager::TfrmConfig dialog(nullptr);
  EXPECT_FALSE(dialog.chkExtLinkChange->isChecked());
  EXPECT_TRUE(dialog.chkExtLink_tvifile->isChecked());
  // setChecked does not emit clicked in Qt, so the test calls the click handler itself.
  dialog.chkExtLinkChangeClick();
  EXPECT_FALSE(dialog.chkExtLink_tvifile->isEnabled());
  EXPECT_FALSE(dialog.chkExtLink_tvsfile->isEnabled());
  EXPECT_FALSE(dialog.chkExtLink_tvpfile->isEnabled());
  dialog.chkExtLinkChange->setChecked(true);
  dialog.chkExtLinkChangeClick();
  EXPECT_TRUE(dialog.chkExtLink_tvpfile->isEnabled());

  dialog.chkRegist_StartMenu->setChecked(true);
  // setText does emit textChanged, so no handler is called by hand. An empty category unticks and
  // disables the start menu box; a new category enables it again but does not bring the tick back.
  dialog.edtCategory->setText("");
  EXPECT_FALSE(dialog.chkRegist_StartMenu->isChecked());
  EXPECT_FALSE(dialog.chkRegist_StartMenu->isEnabled());
  dialog.edtCategory->setText("Games");
  EXPECT_TRUE(dialog.chkRegist_StartMenu->isEnabled());
  EXPECT_FALSE(dialog.chkRegist_StartMenu->isChecked());
}

TEST_F(WindowsTest, SettingsDialogInUnattendedModeTakesItsOpeningState) {
  manager::TfrmConfig dialog(nullptr);
  dialog.Category = "";
  dialog.StartingClose = false;
  ASSERT_TRUE(dialog.Show(true));
  const manager::TConfigChoices choices = dialog.Choices();
  EXPECT_TRUE(choices.ExtLinkChange);
  EXPECT_TRUE(choices.RegistUninstaller);
  EXPECT_FALSE(choices.RegistStartMenu);  // empty category
  EXPECT_EQ(dialog.Category, "");
  EXPECT_FALSE(dialog.StartingClose);
  for (const auto& type : manager::FileTypes()) EXPECT_TRUE(manager::FileTypeAssociated(type));

  // Not first-run: nothing below the file types is touched.
  manager::ApplyFileTypes({false, false, false});
  // A dialog outside first-run mode opens with ExtLinkChange unticked, so showing it leaves the
  // removed associations alone.
  manager::TfrmConfig normal(nullptr);
  ASSERT_TRUE(normal.Show(false));
  for (const auto& type : manager::FileTypes()) EXPECT_FALSE(manager::FileTypeAssociated(type));
  EXPECT_EQ(normal.Category, "Tavlos");
}

// A title the desktop cannot open is reported in a box and the manager
// stays; one it opens closes the manager (StartingClose).
TEST_F(WindowsTest, StartingATitleTheDesktopCannotOpenSaysSoAndStays) {
  EarlierRun();
  InstallTitle("A", "T1");
  manager::TfrmMain form;
  ASSERT_TRUE(form.FormCreate(""));
  form.Refresh(true);
  // The test reads isVisible to tell whether the form closed, so the form must be shown first.
  form.show();
  form.TavloList->setCurrentRow(0);
  const struct {
    const char* opener;
    bool opened;
  } cases[] = {{"false", false}, {"true", true}};
  // The failing opener has to come first: the succeeding one closes the form that both cases
  // share.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opener);
    boxes_.Clear();
    ::setenv("TAVLO_OPENER", c.opener, 1);
    form.actExecExecute();
    ::unsetenv("TAVLO_OPENER");
    EXPECT_EQ(form.isVisible(), !c.opened);
    if (c.opened) {
      EXPECT_TRUE(boxes_.Boxes().empty());
    } else {
      ASSERT_EQ(boxes_.Boxes().size(), 1u);
      EXPECT_EQ(boxes_.Boxes()[0].text, platform::Sj("ゲームを実行できません\n") + Mgr("A/game.tvp"));
    }
  }
}

// Every window shows our application icon, drawn in all theme sizes.
TEST_F(WindowsTest, WindowsCarryTheApplicationIcon) {
  platform::SetApplicationIcon("io.github.tavlo.TavloDesk");
  // This is the application-wide icon, which Qt windows use unless they set one of their own.
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.availableSizes().contains(QSize(48, 48)));
  EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
  EXPECT_EQ(QGuiApplication::desktopFileName(), "io.github.tavlo.TavloDesk");
}

}  // namespace
}  // namespace tavlo::test
