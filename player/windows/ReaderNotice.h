// A short notice over MainWindow (quick save, screenshot, ...), gone after
// a few seconds; it takes no input.
#pragma once
#include <string>

namespace tavlo::player {

void ShowReaderNotice(const std::string& cp932Text);
// The text shown now ("" when none), for tests.
std::string ReaderNoticeText();

}  // namespace tavlo::player

namespace tavlo::player {

// A small mark in MainWindow's top-right corner ("" removes it).
void ShowReaderMark(const std::string& cp932Text);
std::string ReaderMarkText();
// Whether a Control key is down now.
bool ControlKeyHeld();

}  // namespace tavlo::player

namespace tavlo::player {

// The list of the reader's keys over MainWindow; F1 again, Escape or a
// click closes it.
void ToggleReaderHelp(const std::string& cp932Text);
bool ReaderHelpShown();

}  // namespace tavlo::player
