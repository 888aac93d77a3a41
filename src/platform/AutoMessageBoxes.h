#pragma once

#include "platform/MessageBoxes.h"

namespace parlavox {

// Unattended runs: each box becomes one line on stderr and is answered from
// PARLAVOX_MSGBOX_ANSWER or by its default button.
class AutoMessageBoxes : public MessageBoxes
{
public:
    int show(const QString& text, int style, const QString& title = {}) override;

    // The stderr line without its line end.
    static QString describe(const QString& text, int style, const QString& title);
};

} // namespace parlavox
