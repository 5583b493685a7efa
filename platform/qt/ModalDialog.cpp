/*
 * Runs a modal dialog and reports whether it was accepted, answering false at once in unattended
 * mode unless a driver is given.
 */
#include "platform/qt/ModalDialog.h"

#include <QDialog>
#include <QTimer>
#include <cstdio>

#include "platform/Cp932.h"
#include "platform/MessageBox.h"

namespace tavlo::platform {

bool ModalSkipped(std::string_view cp932Caption, const std::function<void()>& driver) {
  if (!Unattended() || driver) return false;
  std::fprintf(stderr, "[dialog] %s -> Cancel\n", Cp932ToUtf8(cp932Caption).c_str());
  std::fflush(stderr);
  return true;
}

bool RunModal(QDialog& dialog, std::string_view cp932Caption, const std::function<void()>& driver) {
  if (ModalSkipped(cp932Caption, driver)) return false;
  // Queued before exec, so it fires inside the dialog's own event loop, once exec has started it.
  if (driver) QTimer::singleShot(0, &dialog, [&driver] { if (driver) driver(); });
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace tavlo::platform
