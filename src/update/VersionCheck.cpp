/*
 * Runs one version check from start to end inside a single call. UpdateCheck starts the fetch in
 * WebAccess, then wait processes events until the web version box holds text, the fetch fails, the
 * rounds run out or cancel() is called. Only an answer reaches report, which compares the versions
 * and speaks. The text box is the channel between the two classes, so the order of clearing,
 * fetching and reading it matters.
 */
#include "update/VersionCheck.h"

#include "core/GetText.h"
#include "core/Version.h"
#include "logging/DebugLog.h"
#include "platform/MessageBoxes.h"
#include "update/VersionNumbers.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

namespace parlavox {

namespace {
const QString kProcedure = QStringLiteral("UpdateCheck");
const QString kLineBreak = QStringLiteral("\r\n");
} // namespace

// services is copied into m_services before it is moved into m_web; this relies on m_services
// being declared ahead of m_web.
VersionCheck::VersionCheck(UpdateControls controls, MessageBoxes& boxes, UpdateServices services, const DebugLog& log,
                           int rounds, QObject* parent)
    : QObject(parent), m_controls(controls), m_boxes(boxes), m_services(services), m_log(log),
      m_rounds(rounds > 0 ? rounds : DefaultRounds), m_web(controls, std::move(services), log, this)
{
    m_controls.txtWebVersion->hide();
    m_controls.txtWinSockStatus->hide();
}

void VersionCheck::UpdateCheck(bool Manual)
{
    // wait() processes events, so a click or timer can call this again while the first call is
    // still on the stack.
    if (m_running) {
        m_log.DebugWrite(kProcedure, QStringLiteral("A check is already running; this one is skipped"));
        return;
    }
    m_running = true;
    m_cancelled = false;
    // Whatever ends the check, the next one may start.
    struct Running
    {
        bool& flag;
        ~Running() { flag = false; }
    } running{m_running};

    m_services.setBusy(true);
    m_controls.txtWebVersion->show();
    // Must be empty before the fetch starts: wait() takes any text here as the answer, and a bad
    // address fills it at once.
    m_controls.txtWebVersion->clear();
    m_controls.txtWinSockStatus->show();
    m_controls.txtWinSockStatus->clear();

    m_web.WebGetVersionInfo();

    // Kept because wait() shows its round counter on the button.
    const QString caption = m_controls.cmdUpdate->text();
    m_controls.cmdUpdate->setEnabled(false);
    const Outcome outcome = wait(Manual);
    m_controls.cmdUpdate->setEnabled(true);
    m_controls.cmdUpdate->setText(caption);
    // Drops the connection and any queued redirect before boxes are shown; the text box keeps the
    // answer for report().
    m_web.close();

    switch (outcome) {
    case Outcome::Answered:
        report(Manual);
        break;
    case Outcome::Failed:
    case Outcome::TimedOut:
        // A failure is reported as one, the same way as a time-out.
        if (Manual)
            say(m_services.loadText(73));
        break;
    case Outcome::Cancelled:
        break;
    }

    m_services.setBusy(false);
    m_controls.txtWebVersion->hide();
    m_controls.txtWinSockStatus->hide();
}

void VersionCheck::cancel()
{
    // Only sets a flag, which wait() reads after processing events and after its question.
    if (m_running)
        m_cancelled = true;
}

// Each round sleeps 10 ms and then handles events, so 1000 rounds last at least ten seconds.
VersionCheck::Outcome VersionCheck::wait(bool manual)
{
    int counter = 0;
    for (;;) {
        QThread::msleep(10);
        QCoreApplication::processEvents();
        if (m_cancelled)
            return Outcome::Cancelled;
        ++counter;
        m_controls.cmdUpdate->setText(QString::number(counter));
        m_web.ShowState();
        // Tested before the text, because a failure writes its message into the same box and would
        // pass for an answer.
        if (m_web.failed())
            return Outcome::Failed;
        if (!m_controls.txtWebVersion->text().isEmpty())
            return Outcome::Answered;
        if (counter >= m_rounds) {
            if (!manual)
                return Outcome::TimedOut;
            const int answer = m_boxes.show(m_services.loadText(74), MsgBox::YesNo | MsgBox::Question);
            if (m_cancelled)
                return Outcome::Cancelled;
            if (answer != MsgBox::AnswerYes)
                return Outcome::TimedOut;
            // A yes grants another full set of rounds.
            counter = 0;
        }
    }
}

void VersionCheck::report(bool manual)
{
    const QString own = plainVersionText();
    const QString web = m_controls.txtWebVersion->text();
    // A text that cannot be split counts as not newer, so an automatic check stays silent on it.
    if (isNewerVersion(web, own)) {
        const QString phrase = GetText(m_services.loadText(69), QLatin1String(kProgramTitle));
        say(phrase);
        if (manual) {
            m_boxes.show(phrase + kLineBreak + m_services.loadText(70) + QLatin1Char(' ') + own + kLineBreak +
                             m_services.loadText(71) + QLatin1Char(' ') + web,
                         MsgBox::Information);
        }
    } else if (manual) {
        const QString phrase = m_services.loadText(72);
        say(phrase);
        m_boxes.show(phrase + kLineBreak + m_services.loadText(70) + QLatin1Char(' ') + own + kLineBreak +
                         m_services.loadText(75) + QLatin1Char(' ') + web,
                     MsgBox::Information);
    }
}

void VersionCheck::say(const QString& text)
{
    // The first false leaves the mute in force.
    m_services.speak(text, false, QString(), false);
}

} // namespace parlavox
