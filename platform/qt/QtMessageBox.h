// Modal message boxes on QMessageBox. Texts are CP932; the caption defaults
// to the application's title.
#pragma once
#include <QMessageBox>

#include "platform/MessageBox.h"

namespace tavlo::platform {

class QtMessageBoxBackend final : public MessageBoxBackend {
 public:
  BoxAnswer Show(BoxKind kind, BoxButtons buttons, std::string_view text,
                 std::string_view caption) override;
};

QMessageBox::Icon IconFor(BoxKind kind);
QMessageBox::StandardButtons ButtonsFor(BoxButtons buttons);
// The button that Escape or closing the box stands for (the default answer).
QMessageBox::StandardButton EscapeButtonFor(BoxButtons buttons);
// A pressed button as an answer; anything unexpected is the default answer.
BoxAnswer AnswerFor(QMessageBox::StandardButton pressed, BoxButtons buttons);

}  // namespace tavlo::platform
