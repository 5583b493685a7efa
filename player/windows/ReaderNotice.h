// A short notice over MainWindow (quick save, screenshot, ...), gone after
// a few seconds; it takes no input.
#pragma once
#include <string>

namespace tavlo {

void ShowReaderNotice(const std::string& cp932Text);
// The text shown now ("" when none), for tests.
std::string ReaderNoticeText();

}  // namespace tavlo
