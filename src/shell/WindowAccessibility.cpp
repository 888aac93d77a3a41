#include "shell/WindowAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace parlavox {

namespace {

// Qt names a minimized window by its icon text, which we never set; the title is what the
// user knows the window by.
class ProgramWindowAccessible : public QAccessibleWidget
{
public:
    explicit ProgramWindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->windowTitle();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* programWindowInterface(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // Qt asks once per class of the object's hierarchy; answer only for our own classes,
    // so Qt's dialogs and menus keep their own interfaces.
    if (widget == nullptr || !widget->isWindow() || !className.startsWith(QLatin1String("parlavox::")))
        return nullptr;
    return new ProgramWindowAccessible(widget);
}

} // namespace

void installWindowAccessibility()
{
    QAccessible::installFactory(programWindowInterface);
}

} // namespace parlavox
