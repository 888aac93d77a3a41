/*
 * Keeps at most one small status window and runs the event loop so that its text can appear while
 * the caller stays busy. StatusForm creates the window on demand, centres it and later destroys
 * it; setText, isOpen and text go by whether that window exists. The hourglass is switched on at
 * the start of each StatusForm call and off at its end.
 */
#include "shell/StatusWindow.h"

#include "core/Version.h"
#include "shell/SmallServices.h"
#include "shell/cMousePointer.h"
#include "ui_frmStatus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>

namespace parlavox {

// The window refuses to be closed by the user while a job runs.
class StatusWindow::Window : public QWidget
{
public:
    Window()
    {
        Qt::WindowFlags flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (!IsDevelopment())
            flags |= Qt::WindowStaysOnTopHint;
        setWindowFlags(flags);
        m_ui.setupUi(this);
        setWindowTitle(QLatin1String(kProgramTitle));
    }
    Ui::frmStatus m_ui;

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

StatusWindow::StatusWindow(cMousePointer& pointer) : m_pointer(pointer) {}

StatusWindow::~StatusWindow() = default;

void StatusWindow::StatusForm(bool show, const QString& text)
{
    m_pointer.SetHourglass(true);
    if (show) {
        if (!m_window)
            m_window = std::make_unique<Window>();
        m_window->show();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            m_window->move(area.center() - QPoint(m_window->width() / 2, m_window->height() / 2));
        }
        m_window->setWindowTitle(QLatin1String(kProgramTitle));
        // Events run here so the new window can appear, and again after the text is set so that it
        // can be drawn before the caller resumes its work.
        QCoreApplication::processEvents();
        m_window->m_ui.lblStatus->setText(text);
        QCoreApplication::processEvents();
    } else {
        // Destroying the window gets past closeEvent, which would ignore a close().
        m_window.reset();
    }
    m_pointer.SetHourglass(false);
}

void StatusWindow::setText(const QString& text)
{
    if (m_window)
        m_window->m_ui.lblStatus->setText(text);
}

bool StatusWindow::isOpen() const
{
    return m_window != nullptr;
}

QString StatusWindow::text() const
{
    return m_window ? m_window->m_ui.lblStatus->text() : QString();
}

} // namespace parlavox
