// The one way a modal dialog of the programs is run, attended or not.
#pragma once
#include <functional>
#include <string_view>

class QDialog;

namespace tavlo::platform {

// Runs `dialog` modally; true when it was accepted. In unattended mode
// without a driver nothing is shown (see ModalSkipped) and the answer is
// false. A driver (tests) is called once the dialog is open, if it is still
// set then; it must outlive the call.
bool RunModal(QDialog& dialog, std::string_view cp932Caption, const std::function<void()>& driver = {});

// True in unattended mode without a driver, after logging
// "[dialog] CAPTION -> Cancel" to stderr. For dialogs that are costly to
// build: asked first, it spares the building.
bool ModalSkipped(std::string_view cp932Caption, const std::function<void()>& driver = {});

}  // namespace tavlo::platform
