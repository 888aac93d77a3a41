/*
 * Compares the text of a combo box with the start of each item in turn, then completes it from the
 * first match or sends the box a Backspace.
 */
#include "localisation/ComboTypeAhead.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace parlavox {

void ComboTypeAhead(QComboBox* box, bool CaseSensitive)
{
    QLineEdit* edit = box->lineEdit();
    // A box that is not editable has no line edit, so there is nothing to complete.
    if (!edit)
        return;
    const QString text = box->currentText();
    if (text.isEmpty())
        return;
    const QString typed = CaseSensitive ? text : text.toUpper();
    const qsizetype n = typed.size();

    int match = -1;
    for (int i = 0; i < box->count(); ++i) {
        const QString start = box->itemText(i).left(n);
        if ((CaseSensitive ? start : start.toUpper()) == typed) {
            match = i;
            break;
        }
    }
    if (match < 0) {
        // Sent, not posted: the keystroke is handled before this returns, as a typed one would be.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
        QCoreApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
        QCoreApplication::sendEvent(box, &release);
        return;
    }
    box->setCurrentIndex(match);
    // The field must hold the whole item before its end is marked.
    if (edit->text() != box->itemText(match))
        edit->setText(box->itemText(match));
    // With "En" typed and "English" found, n is 2 and the last 5 characters are marked.
    edit->setSelection(int(n), int(edit->text().size() - n));
}

} // namespace parlavox
