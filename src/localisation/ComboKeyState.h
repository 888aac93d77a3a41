#pragma once

#include <QtGlobal>

namespace parlavox {

// The character code of the last key typed into any of the type-ahead combo boxes; one value shared by all of
// them and owned by the window that holds the boxes.
class ComboKeyState
{
public:
    qint16 lastKeyAscii() const { return m_lastKeyAscii; }
    void setLastKeyAscii(qint16 code) { m_lastKeyAscii = code; }

private:
    qint16 m_lastKeyAscii = 0;
};

} // namespace parlavox
