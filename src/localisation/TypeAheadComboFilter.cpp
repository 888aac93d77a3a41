#include "localisation/TypeAheadComboFilter.h"

#include "localisation/ComboKeyState.h"
#include "localisation/ComboTypeAhead.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>

namespace parlavox {

TypeAheadComboFilter::TypeAheadComboFilter(QComboBox* box, ComboKeyState& keyState)
    : QObject(box), m_box(box), m_keyState(keyState)
{
    box->setEditable(true);
    box->setCompleter(nullptr);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->installEventFilter(this);
    connect(box, &QComboBox::editTextChanged, this, &TypeAheadComboFilter::textChanged);
}

bool TypeAheadComboFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_box)
        return false;
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            // Handled as Backspace, so that its code (8) stops a completion of the shortened text.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
            QCoreApplication::sendEvent(m_box, &press);
            return true;
        }
        m_keyState.setLastKeyAscii(key->text().isEmpty() ? 0 : qint16(key->text().at(0).unicode()));
    } else if (event->type() == QEvent::FocusOut) {
        m_keyState.setLastKeyAscii(0);
        emit focusLost();
    }
    return false;
}

void TypeAheadComboFilter::textChanged()
{
    // Selecting the completed item changes the text again; that change needs no completion of its own.
    if (m_completing || m_keyState.lastKeyAscii() < 32)
        return;
    m_completing = true;
    ComboTypeAhead(m_box, false);
    m_completing = false;
}

} // namespace parlavox
