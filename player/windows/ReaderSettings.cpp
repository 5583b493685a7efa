/*
 * Builds the reader's settings form in code, runs it modally and writes the entries back when it
 * is confirmed. The widgets belong to the form on the stack and go with it on return, so the
 * values are read before that. A speech check decides whether the reading-aloud box can be used.
 */
#include "player/windows/ReaderSettings.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/Cp932.h"
#include "platform/qt/ModalDialog.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtText.h"
#include "player/windows/Speech.h"

namespace tavlo::player {
namespace {

QSpinBox* NumberBox(QWidget* parent, int low, int high, int step, int value, const char* suffix) {
  auto* box = new QSpinBox(parent);
  // The range must come before the value, which is clamped to it: a spin box starts at 0 to 99 and
  // would cut 100 to 99. A stored speed of 5 shows as 10.
  box->setRange(low, high);
  box->setSingleStep(step);
  box->setValue(value);
  box->setSuffix(suffix);
  return box;
}

}  // namespace

bool ExecuteReaderSettings(TReaderSettingsView& values) {
  const std::string caption = platform::Sj("リーダー設定");
  // A skipped dialog counts as cancelled, and the values stay unchanged.
  if (platform::ModalSkipped(caption)) return false;
  QDialog form(platform::DialogParent());
  form.setObjectName("frmReaderSettings");
  // Closing this form must not count as closing the program's last window.
  form.setAttribute(Qt::WA_QuitOnClose, false);
  form.setWindowTitle(platform::ToQString(caption));
  auto* layout = new QVBoxLayout(&form);
  auto* fields = new QFormLayout;
  layout->addLayout(fields);
  QSpinBox* speed = NumberBox(&form, 10, 1000, 10, values.TextSpeedPercent, " %");
  speed->setObjectName("TextSpeedPercent");
  QSpinBox* base = NumberBox(&form, 0, 60000, 100, values.AutoBaseMs, " ms");
  base->setObjectName("AutoBaseMs");
  QSpinBox* perChar = NumberBox(&form, 0, 2000, 10, values.AutoPerCharMs, " ms");
  perChar->setObjectName("AutoPerCharMs");
  auto* skipAll = new QCheckBox(platform::ToQString(platform::Sj("未読の文もスキップする")), &form);
  skipAll->setObjectName("SkipUnreadToo");
  skipAll->setChecked(values.SkipUnreadToo);
  fields->addRow(platform::ToQString(platform::Sj("文字の速さ")), speed);
  fields->addRow(platform::ToQString(platform::Sj("オートの待ち")), base);
  fields->addRow(platform::ToQString(platform::Sj("オートの待ち (1文字ごと)")), perChar);
  fields->addRow(skipAll);
  auto* aloud = new QCheckBox(platform::ToQString(platform::Sj("文を読み上げる")), &form);
  aloud->setObjectName("ReadAloud");
  std::string note;
  const bool speech = SpeechAvailable(&note);
  // Without speech the box is unticked and greyed, whatever the stored setting says.
  aloud->setChecked(speech && values.ReadAloud);
  aloud->setEnabled(speech);
  fields->addRow(aloud);
  if (!speech) {
    auto* why = new QLabel(platform::ToQString(note), &form);
    why->setObjectName("ReadAloudNote");
    fields->addRow(why);
  }
  auto* keys = new QLabel(platform::ToQString(values.KeysText), &form);
  keys->setObjectName("ReaderKeys");
  layout->addWidget(keys);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &form);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &form, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &form, &QDialog::reject);
  layout->addWidget(buttons);
  speed->setFocus();
  speed->selectAll();
  platform::CentreOnScreen(form);
  // Nothing has been written to values up to here, so cancelling needs no undo.
  if (!platform::RunModal(form, caption)) return false;
  values.TextSpeedPercent = speed->value();
  values.AutoBaseMs = base->value();
  values.AutoPerCharMs = perChar->value();
  values.SkipUnreadToo = skipAll->isChecked();
  // Without speech the box was forced off; storing that would lose the reader's earlier choice, so
  // ReadAloud keeps its value.
  if (speech) values.ReadAloud = aloud->isChecked();
  return true;
}

}  // namespace tavlo::player
