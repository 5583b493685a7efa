// The player's dialogs on offscreen Qt, driven through their controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <string>
#include <vector>

#include "player/windows/Config.h"
#include "platform/Cp932.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtText.h"
#include "player/windows/SaveSelect.h"
#include "player/windows/Version.h"

namespace tavlo::player {
namespace {

// For text typed into Qt controls, which take a QString; the dialogs' own string fields are filled
// through Sj instead.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

template <typename T>
T& Child(const char* name) {
  // Looks in the modal dialog now open, so Child works only from a driver while Execute is
  // running.
  QWidget* dialog = QApplication::activeModalWidget();
  EXPECT_NE(dialog, nullptr);
  T* child = dialog ? dialog->findChild<T*>(name) : nullptr;
  EXPECT_NE(child, nullptr) << name;
  // A reference cannot be null, so after recording the failure the driver is left by an exception.
  if (!child) throw std::runtime_error(name);
  return *child;
}

// Sets a driver for one Execute and removes it afterwards.
template <typename Dialog>
class TDriven {
 public:
  // The driver is stored per dialog class, not per object. It has to be set before Execute, and as
  // the lambdas capture locals by reference, those must outlive the call.
  explicit TDriven(std::function<void()> driver) { Dialog::SetTestDriver(std::move(driver)); }
  // Without this, a later test of the same class would run a driver whose captured variables are
  // gone.
  ~TDriven() { Dialog::SetTestDriver({}); }
};

std::vector<std::string> TenLabels() {
  std::vector<std::string> labels;
  // Row 3 has a label of its own, so a list in the wrong order would not match.
  for (int i = 0; i < 10; ++i) labels.push_back(i == 3 ? platform::Sj("ラベル") : platform::Sj("未使用"));
  return labels;
}

// Index 0 must count as a real selection and not be mistaken for none. Saving and loading differ
// in the title and the button's caption.
TEST(SaveSelect, FirstLineConfirmedGivesIndexZero) {
  for (const bool save : {true, false}) {
    TfrmSaveSelect dialog;
    dialog.IsSave = save;
    dialog.SlotNames = TenLabels();
    std::vector<std::string> seen;
    // Both start with the opposite of the expected value, so the test fails if the driver never
    // runs.
    bool enabledBefore = true, enabledAfter = false;
    TDriven<TfrmSaveSelect> driven([&] {
      auto& list = Child<QListWidget>("lstSaveName");
      auto& execute = Child<QPushButton>("btnExecute");
      for (int i = 0; i < list.count(); ++i) seen.push_back(platform::FromQString(list.item(i)->text()));
      // Title and caption are appended after the ten labels; the expected list below is built in
      // the same order.
      seen.push_back(platform::FromQString(QApplication::activeModalWidget()->windowTitle()));
      seen.push_back(platform::FromQString(execute.text()));
      enabledBefore = execute.isEnabled();
      // Selecting a row enables the button, and a click on it would do nothing before that.
      list.setCurrentRow(0);
      enabledAfter = execute.isEnabled();
      execute.click();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.SelectedIndex, 0);
    std::vector<std::string> expected = TenLabels();
    expected.push_back(platform::Sj(save ? "セーブリスト" : "ロードリスト"));
    expected.push_back(platform::Sj(save ? "保存" : "読込"));
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(enabledBefore);
    EXPECT_TRUE(enabledAfter);
  }
}

TEST(SaveSelect, DoubleClickBelowTheLinesKeepsItOpen) {
  TfrmSaveSelect dialog;
  dialog.SlotNames = {platform::Sj("一"), platform::Sj("二")};
  bool stillOpen = false;
  TDriven<TfrmSaveSelect> driven([&] {
    auto& list = Child<QListWidget>("lstSaveName");
    QWidget* viewport = list.viewport();
    // Five pixels above the lower edge of the viewport, far below the two lines, so no item lies
    // under the point.
    const QPointF below(10, viewport->height() - 5);
    // The full order of events that a real double click produces, including the release after it.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
      // On a release the button is already up, so the set of held buttons is empty.
      QMouseEvent event(type, below, viewport->mapToGlobal(below), Qt::LeftButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                        Qt::NoModifier);
      QApplication::sendEvent(viewport, &event);
    }
    Child<QPushButton>("btnExecute").click();  // disabled: nothing happens
    // Read before Cancel is clicked: Execute returns false either way, so that result alone would
    // not show that the double click left the dialog open.
    stillOpen = QApplication::activeModalWidget() != nullptr;
    Child<QPushButton>("btnCancel").click();
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(stillOpen);
}

TEST(SaveSelect, DoubleClickOnALineConfirmsIt) {
  TfrmSaveSelect dialog;
  dialog.SlotNames = TenLabels();
  TDriven<TfrmSaveSelect> driven([&] {
    auto& list = Child<QListWidget>("lstSaveName");
    // The rectangle of an item is in viewport coordinates, so the events go to the viewport and
    // not to the list.
    const QPointF at = QPointF(list.visualItemRect(list.item(3)).center());
    // No release follows the double click, as the dialog may be closed by then.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick}) {
      QMouseEvent event(type, at, list.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      QApplication::sendEvent(list.viewport(), &event);
    }
    // If the double click did not confirm, Cancel closes the dialog, so the test fails at Execute
    // instead of hanging.
    if (QApplication::activeModalWidget()) Child<QPushButton>("btnCancel").click();
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.SelectedIndex, 3);
}

// The given values must appear in the controls, and those set by the driver must come back after
// OK. Each one is changed to something else, so none can pass by standing still.
TEST(Config, TypedFontNameIsReturnedAsTyped) {
  TfrmConfig dialog;
  dialog.DisplayChange = false;
  dialog.UseMusic = true;
  dialog.UseSound = false;
  dialog.DefaultFont = platform::Sj("ＭＳ Ｐゴシック");
  std::string shownFont;
  bool offChecked = false;
  TDriven<TfrmConfig> driven([&] {
    auto& fonts = Child<QComboBox>("cmbFontList");
    shownFont = platform::FromQString(fonts.currentText());
    offChecked = Child<QRadioButton>("rbDisplayChangeOff").isChecked();
    // The font box can be edited, and a name that is not in its list must be neither rejected nor
    // replaced by an installed one.
    fonts.setEditText(Q("No Such Font 123"));
    Child<QRadioButton>("rbDisplayChangeOn").setChecked(true);
    Child<QCheckBox>("chkUseMusic").setChecked(false);
    Child<QCheckBox>("chkUseSound").setChecked(true);
    Child<QPushButton>("btnOK").click();
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(shownFont, platform::Sj("ＭＳ Ｐゴシック"));
  EXPECT_TRUE(offChecked);
  EXPECT_EQ(dialog.DefaultFont, "No Such Font 123");
  EXPECT_TRUE(dialog.DisplayChange);
  EXPECT_FALSE(dialog.UseMusic);
  EXPECT_TRUE(dialog.UseSound);
}

TEST(Config, CancelKeepsTheGivenValues) {
  TfrmConfig dialog;
  dialog.DisplayChange = true;
  dialog.UseMusic = true;
  dialog.UseSound = true;
  dialog.DefaultFont = "Given";
  int fontItems = 0;
  TDriven<TfrmConfig> driven([&] {
    fontItems = Child<QComboBox>("cmbFontList").count();
    // The controls are changed before Cancel, so the values stay only if the dialog copies them
    // back on OK and not at once.
    Child<QCheckBox>("chkUseMusic").setChecked(false);
    Child<QCheckBox>("chkUseSound").setChecked(false);
    Child<QComboBox>("cmbFontList").setEditText(Q("Other"));
    Child<QPushButton>("btnCancel").click();
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_GT(fontItems, 0);  // the installed fonts
  EXPECT_TRUE(dialog.DisplayChange);
  EXPECT_TRUE(dialog.UseMusic);
  EXPECT_TRUE(dialog.UseSound);
  EXPECT_EQ(dialog.DefaultFont, "Given");
}

TEST(Version, ShowsTheFilledLabels) {
  TfrmVersion box;
  box.TvsFile = platform::Sj("物語.tvs");
  box.Version = "Ver 2.10";
  box.FileCopyright = "Tavlo Maker User";
  std::vector<std::string> seen;
  TDriven<TfrmVersion> driven([&] {
    // ProductName is not set by the test; its text comes from the dialog itself. The other three
    // show the fields filled above.
    for (const char* name : {"ProductName", "Version", "TvsFile", "FileCopyright"})
      seen.push_back(platform::FromQString(Child<QLabel>(name).text()));
    Child<QPushButton>("OKButton").click();
  });
  EXPECT_TRUE(box.Execute());
  EXPECT_EQ(seen, (std::vector<std::string>{platform::Sj("Tavloプレーヤー２"), "Ver 2.10", platform::Sj("物語.tvs"),
                                            "Tavlo Maker User"}));
}

TEST(Dialogs, UnattendedDialogsAnswerCancelWithoutShowing) {
  // The test depends on this mode: with no driver set, a dialog that really opened would wait for
  // a user.
  ASSERT_TRUE(platform::Unattended());
  testing::internal::CaptureStderr();
  TfrmSaveSelect select;
  select.IsSave = true;
  select.SlotNames = TenLabels();
  EXPECT_FALSE(select.Execute());
  TfrmConfig config;
  config.UseMusic = true;
  config.DefaultFont = "Kept";
  EXPECT_FALSE(config.Execute());
  EXPECT_TRUE(config.UseMusic);
  EXPECT_EQ(config.DefaultFont, "Kept");
  TfrmVersion box;
  EXPECT_FALSE(box.Execute());
  // One line per Execute in the order of the calls, with the dialog's title; the first is the save
  // title because IsSave is true.
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "[dialog] セーブリスト -> Cancel\n[dialog] 環境設定 -> Cancel\n"
                 "[dialog] バージョン情報 -> Cancel\n");
}

}  // namespace
}  // namespace tavlo::player
