// The settings dialog lays its texts out in full, at any scale, and lists
// font families by the names users know.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QFontDatabase>
#include <QSet>

#include "player/windows/Config.h"
#include "platform/qt/Fonts.h"

namespace tavlo::player {
namespace {

// Measures the settings dialog from inside while it is open and judges the results after it has
// closed. ShowDialog installs a driver that fills a TShown from the live widgets and then clicks
// the cancel button; the first two tests check that copy. An empty dialog rectangle means that the
// driver found no modal form. The last test opens no dialog and feeds family lists straight to
// UserFamilyNames.
struct TShown {
  QRect dialog;
  std::vector<std::string> cut;  // texts that do not get the room they need
  QStringList fonts;
  int listWidth = 0;
  int widestName = 0;
};

std::string Describe(const QWidget& widget, const QString& text) {
  return widget.objectName().toStdString() + " \"" + text.toStdString() + "\" " +
         std::to_string(widget.width()) + "x" + std::to_string(widget.height()) + " needs " +
         std::to_string(widget.sizeHint().width()) + "x" + std::to_string(widget.sizeHint().height());
}

// Opens the dialog and looks at every text in it.
TShown ShowDialog() {
  TShown shown;
  TfrmConfig dialog;
  dialog.DefaultFont = "IPAGothic";
  TfrmConfig::SetTestDriver([&] {
    QWidget* form = QApplication::activeModalWidget();
    if (!form) return;
    shown.dialog = form->rect();
    auto check = [&](QWidget* widget, const QString& text) {
      // A child's position is relative to its own parent, so it is mapped to the form first;
      // otherwise a label inside a group would be compared at the wrong place.
      const QRect inForm(widget->mapTo(form, QPoint(0, 0)), widget->size());
      // A text counts as cut when its widget is narrower or lower than its size hint, or reaches
      // outside the form. A label 40 wide that asks for 52 is reported even if it lies wholly
      // inside.
      if (widget->width() < widget->sizeHint().width() || widget->height() < widget->sizeHint().height() ||
          !form->rect().contains(inForm))
        shown.cut.push_back(Describe(*widget, text));
    };
    for (QLabel* label : form->findChildren<QLabel*>()) check(label, label->text());
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) check(button, button->text());
    auto* list = form->findChild<QComboBox*>("cmbFontList");
    if (list) {
      for (int i = 0; i < list->count(); ++i) shown.fonts.push_back(list->itemText(i));
      // The list's view is measured while the popup is open, because it is laid out to its real
      // width only when shown.
      list->showPopup();
      shown.listWidth = list->view()->viewport()->width();
      shown.widestName = list->view()->sizeHintForColumn(0);
      list->hidePopup();
    }
    // Closes the form so that Execute can return; the widgets must not be touched after this.
    if (auto* cancel = form->findChild<QAbstractButton*>("btnCancel")) cancel->click();
  });
  dialog.Execute();
  // The driver holds references to this function's locals, so it is removed before they go away.
  TfrmConfig::SetTestDriver({});
  return shown;
}

TEST(ConfigLayout, EveryTextHasTheRoomItNeeds) {
  const TShown shown = ShowDialog();
  ASSERT_FALSE(shown.dialog.isEmpty()) << "the dialog did not open";
  EXPECT_GE(shown.dialog.width(), 295);
  EXPECT_GE(shown.dialog.height(), 248);
  for (const std::string& text : shown.cut) ADD_FAILURE() << "cut: " << text;
  EXPECT_GE(shown.listWidth, shown.widestName) << "the font list cuts its longest name";
}

TEST(ConfigLayout, TheFontListNamesFamiliesOnceWithoutFoundries) {
  const TShown shown = ShowDialog();
  ASSERT_FALSE(shown.fonts.isEmpty());
  QSet<QString> seen;
  for (const QString& name : shown.fonts) {
    EXPECT_FALSE(name.endsWith(']')) << name.toStdString();
    EXPECT_FALSE(seen.contains(name)) << "twice: " << name.toStdString();
    seen.insert(name);
  }
  // A family several foundries make is there under its own name.
  for (const QString& family : QFontDatabase::families()) {
    if (!family.endsWith(']')) continue;
    // Cuts at the last " [", so "C059 [urw]" is looked up as "C059".
    const QString name = family.left(family.lastIndexOf(" ["));
    EXPECT_TRUE(seen.contains(name)) << name.toStdString();
  }
  EXPECT_TRUE(seen.contains("IPAGothic"));
}

TEST(ConfigLayout, FoundriesAreDroppedAndRepeatsMerged) {
  struct Case {
    QStringList families;
    QStringList names;
  } const cases[] = {
      {{"C059 [UKWN]", "C059 [urw]", "DejaVu Sans"}, {"C059", "DejaVu Sans"}},
      {{"Nimbus Sans [urw]", "Nimbus Sans [URW ]", "Nimbus Sans Narrow [urw]"},
       {"Nimbus Sans", "Nimbus Sans Narrow"}},
      {{"IPAGothic", "IPAGothic"}, {"IPAGothic"}},
      // Brackets that are not a foundry suffix stay.
      {{"Odd [name", "[x]", "Mono [b] Bold"}, {"Odd [name", "[x]", "Mono [b] Bold"}},
      {{}, {}},
  };
  // The lists are compared in order, so a merged name has to keep the place of its first
  // appearance. A suffix needs a space and a name before it and the closing bracket at the very
  // end, which is why "[x]" and "Mono [b] Bold" stay whole.
  for (const Case& c : cases)
    EXPECT_EQ(platform::UserFamilyNames(c.families), c.names) << c.families.join('|').toStdString();
}

}  // namespace
}  // namespace tavlo::player
