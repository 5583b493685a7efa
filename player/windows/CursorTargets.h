// The display windows' forms, which the screen cursor is applied to. Used
// only inside this library.
#pragma once

class QCursor;
class QWidget;

namespace tavlo::player::detail {

void AddCursorTarget(QWidget* form);
void RemoveCursorTarget(QWidget* form);
// The cursor registered for a slot 1..4.
QCursor SlotCursor(int slot);

}  // namespace tavlo::player::detail
