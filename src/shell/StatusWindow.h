#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace parlavox {

class cMousePointer;

// The small progress window shown during start-up and long jobs.
class StatusWindow
{
public:
    explicit StatusWindow(cMousePointer& pointer);
    ~StatusWindow();

    // Opens the window with the text, or closes it.
    void StatusForm(bool show, const QString& text);
    // Sets the text of a window that is already open (start-up keeps it open).
    void setText(const QString& text);
    void close() { StatusForm(false, QString()); }
    bool isOpen() const;
    QString text() const;

private:
    class Window;
    cMousePointer& m_pointer;
    std::unique_ptr<Window> m_window;
};

} // namespace parlavox
