#pragma once

#include <QObject>

class QComboBox;

namespace parlavox {

class ComboKeyState;

// Gives an editable combo box type-ahead completion: a typed key is stored in the shared key state, Delete
// acts as Backspace, a text change after a printable key completes the text (ComboTypeAhead, not case
// sensitive), and losing the focus clears the key state. Qt's own completer and the insertion of typed texts as
// new items are switched off, since they would fight the completion. Owned by the box.
class TypeAheadComboFilter : public QObject
{
    Q_OBJECT
public:
    TypeAheadComboFilter(QComboBox* box, ComboKeyState& keyState);

signals:
    // The box lost the focus (after the key state was cleared); the voice boxes apply their voice then.
    void focusLost();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textChanged();

    QComboBox* m_box;
    ComboKeyState& m_keyState;
    bool m_completing = false;
};

} // namespace parlavox
