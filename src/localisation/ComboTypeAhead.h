#pragma once

class QComboBox;

namespace parlavox {

// Completes the text of an editable combo box to the first item that starts with it: the item is selected and
// the completed part marked, so that typing goes on over it. When no item starts with the text, the character
// just typed is taken back with a Backspace keystroke.
void ComboTypeAhead(QComboBox* box, bool CaseSensitive);

} // namespace parlavox
