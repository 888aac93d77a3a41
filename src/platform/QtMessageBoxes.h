#pragma once

#include "platform/MessageBoxes.h"

#include <QPointer>
#include <QWidget>

namespace parlavox {

// Modal QMessageBox dialogs over the parent window.
class QtMessageBoxes : public MessageBoxes
{
public:
    explicit QtMessageBoxes(QWidget* parent = nullptr);
    void setParentWindow(QWidget* parent) override { m_parent = parent; }

    int show(const QString& text, int style, const QString& title = {}) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace parlavox
