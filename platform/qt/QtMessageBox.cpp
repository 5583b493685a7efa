/*
 * Shows a modal QMessageBox and translates between its flags and the platform's own kinds, button
 * sets and answers. Show picks icon and buttons through the small mapping functions, runs the box
 * and passes the pressed button back through AnswerFor. The mappings have to agree: the escape and
 * default buttons must belong to the set that ButtonsFor gives, because QMessageBox looks them up
 * among the buttons it holds.
 */
#include "platform/qt/QtMessageBox.h"

#include <QAbstractButton>
#include <QApplication>

#include "platform/Cp932.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtPlatform.h"

namespace tavlo::platform {

QMessageBox::Icon IconFor(BoxKind kind) {
  switch (kind) {
    case BoxKind::Warning: return QMessageBox::Warning;
    case BoxKind::Error: return QMessageBox::Critical;
    case BoxKind::Info: return QMessageBox::Information;
    case BoxKind::Question: return QMessageBox::Question;
  }
  return QMessageBox::Information;
}

QMessageBox::StandardButtons ButtonsFor(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::Ok: return QMessageBox::Ok;
    case BoxButtons::AbortIgnore: return QMessageBox::Abort | QMessageBox::Ignore;
    case BoxButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
  }
  return QMessageBox::Ok;
}

QMessageBox::StandardButton EscapeButtonFor(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::Ok: return QMessageBox::Ok;
    case BoxButtons::AbortIgnore: return QMessageBox::Ignore;
    case BoxButtons::YesNo: return QMessageBox::No;
  }
  return QMessageBox::Ok;
}

BoxAnswer AnswerFor(QMessageBox::StandardButton pressed, BoxButtons buttons) {
  // NoButton is in none of the sets, so it ends in the default answer, as does a button of another
  // set, such as Yes for BoxButtons::Ok.
  const bool offered = ButtonsFor(buttons).testFlag(pressed);
  if (!offered) return DefaultAnswer(buttons);
  switch (pressed) {
    case QMessageBox::Ok: return BoxAnswer::Ok;
    case QMessageBox::Abort: return BoxAnswer::Abort;
    case QMessageBox::Ignore: return BoxAnswer::Ignore;
    case QMessageBox::Yes: return BoxAnswer::Yes;
    case QMessageBox::No: return BoxAnswer::No;
    default: return DefaultAnswer(buttons);
  }
}

// The captions the boxes of a Japanese desktop give their buttons, with
// the letters that press them.
void SetJapaneseCaptions(QMessageBox& box) {
  const struct {
    QMessageBox::StandardButton button;
    const char* caption;
  } captions[] = {{QMessageBox::Ok, "OK"},          {QMessageBox::Cancel, "キャンセル"},
                  {QMessageBox::Yes, "はい(&Y)"},    {QMessageBox::No, "いいえ(&N)"},
                  {QMessageBox::Abort, "中止(&A)"},  {QMessageBox::Ignore, "無視(&I)"},
                  {QMessageBox::Retry, "再試行(&R)"}};
  // button() answers null for a button the box lacks, so one table serves each set: a YesNo box
  // has only its Yes and No renamed.
  for (const auto& [button, caption] : captions)
    if (QAbstractButton* shown = box.button(button)) shown->setText(QString::fromUtf8(caption));
}

BoxAnswer QtMessageBoxBackend::Show(BoxKind kind, BoxButtons buttons, std::string_view text,
                                    std::string_view caption) {
  const std::string title = caption.empty() ? ApplicationTitle() : std::string(caption);
  QMessageBox box(IconFor(kind), ToQString(title), ToQString(text), ButtonsFor(buttons), DialogParent());
  // The default format, AutoText, would take a text that looks like HTML as markup and hide its
  // tags.
  box.setTextFormat(Qt::PlainText);
  SetJapaneseCaptions(box);
  // Left to itself, QMessageBox would choose the only button with the reject role, which is Abort
  // in an AbortIgnore box. Here Escape gives Ignore in that box and Enter gives Abort.
  box.setEscapeButton(EscapeButtonFor(buttons));
  box.setDefaultButton(buttons == BoxButtons::AbortIgnore ? QMessageBox::Abort
                       : buttons == BoxButtons::YesNo   ? QMessageBox::Yes
                                                        : QMessageBox::Ok);
  const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
  return AnswerFor(pressed, buttons);
}

}  // namespace tavlo::platform
