#pragma once

#include <QString>
#include <functional>
#include <span>

class QWidget;

namespace parlavox {

// How a language text is put on a control.
enum class TextRole
{
    Caption,      // the visible text (a group box's title, an action's text)
    FrameCaption, // the text with one blank before and after it
    LabelColon,   // the text followed by ":"
    ToolTip,
    AccessibleName, // the name a screen reader reads for the control, trimmed
};

struct WindowText
{
    const char* control; // objectName
    TextRole role;
    int text; // language text number
};

// Every control text that comes from the language file, in the order it is set.
std::span<const WindowText> windowTextTable();

// Sets every control of the table below the window from the language.
// Throws ProgramError when a control of the table is missing.
void applyWindowTexts(QWidget* window, const std::function<QString(int)>& loadText);

} // namespace parlavox
