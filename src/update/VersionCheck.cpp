#include "update/VersionCheck.h"

#include "core/GetText.h"
#include "core/ProgramError.h"
#include "core/Version.h"
#include "logging/DebugLog.h"
#include "platform/MessageBoxes.h"
#include "update/VersionNumbers.h"

#include <QLineEdit>
#include <QPushButton>
#include <new>

namespace parlavox {

namespace {
const QString kModule = QStringLiteral("frmMain");
const QString kProcedure = QStringLiteral("UpdateCheck");
const QString kLineBreak = QStringLiteral("\r\n");
} // namespace

VersionCheck::VersionCheck(UpdateControls controls, MessageBoxes& boxes, UpdateServices services, const DebugLog& log,
                           int rounds, QObject* parent)
    : QObject(parent), m_controls(controls), m_boxes(boxes), m_services(services), m_log(log),
      m_rounds(rounds > 0 ? rounds : DefaultRounds), m_web(controls, std::move(services), log, this)
{
    m_controls.txtWebVersion->hide();
    m_controls.txtWinSockStatus->hide();
    m_roundTimer.setInterval(RoundMilliseconds);
    // A round is never shorter than its 10 ms: the rounds add up to the time-out.
    m_roundTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_roundTimer, &QTimer::timeout, this, [this] { guarded([this] { round(); }); });
    // Queued: the outcome is taken in an event of its own, never inside the socket's.
    connect(&m_web, &WebAccess::answered, this, [this] { guarded([this] { takeAnswer(); }); },
            Qt::QueuedConnection);
}

void VersionCheck::UpdateCheck(bool Manual)
{
    if (running()) {
        m_log.DebugWrite(kProcedure, QStringLiteral("A check is already running; this one is skipped"));
        return;
    }
    m_state = State::Waiting;
    m_manual = Manual;
    m_counter = 0;
    ++m_checkNumber;

    m_services.setBusy(true);
    m_controls.txtWebVersion->show();
    m_controls.txtWebVersion->clear();
    m_controls.txtWinSockStatus->show();
    m_controls.txtWinSockStatus->clear();

    m_web.WebGetVersionInfo();

    m_caption = m_controls.cmdUpdate->text();
    m_controls.cmdUpdate->setEnabled(false);
    m_roundTimer.start();
}

void VersionCheck::cancel()
{
    if (m_state == State::Waiting || m_state == State::Asking)
        conclude(Outcome::Cancelled);
}

void VersionCheck::round()
{
    if (m_state != State::Waiting)
        return;
    ++m_counter;
    m_controls.cmdUpdate->setText(QString::number(m_counter));
    m_web.ShowState();
    if (m_web.done()) {
        takeAnswer();
    } else if (m_counter >= m_rounds) {
        if (m_manual)
            askWhetherToWait();
        else
            conclude(Outcome::TimedOut);
    }
}

void VersionCheck::takeAnswer()
{
    // An answer that comes while the question is up is taken after it.
    if (m_state != State::Waiting || !m_web.done())
        return;
    conclude(m_web.failed() ? Outcome::Failed : Outcome::Answered);
}

void VersionCheck::askWhetherToWait()
{
    m_roundTimer.stop();
    m_state = State::Asking;
    const quint64 check = m_checkNumber;
    const int answer = m_boxes.show(m_services.loadText(74), MsgBox::YesNo | MsgBox::Question);
    // The box may have let events run: a cancel (and even a new check) may have come meanwhile.
    if (m_state != State::Asking || check != m_checkNumber)
        return;
    if (answer != MsgBox::AnswerYes) {
        conclude(Outcome::TimedOut);
        return;
    }
    m_state = State::Waiting;
    m_counter = 0;
    if (m_web.done())
        takeAnswer();
    else
        m_roundTimer.start();
}

void VersionCheck::conclude(Outcome outcome)
{
    m_roundTimer.stop();
    m_state = State::Reporting;
    const auto finish = [this] {
        m_services.setBusy(false);
        m_controls.txtWebVersion->hide();
        m_controls.txtWinSockStatus->hide();
        m_state = State::Idle;
        emit finished();
    };
    try {
        m_controls.cmdUpdate->setEnabled(true);
        m_controls.cmdUpdate->setText(m_caption);
        m_web.close();

        switch (outcome) {
        case Outcome::Answered:
            report(m_manual);
            break;
        case Outcome::Failed:
        case Outcome::TimedOut:
            // A failure is reported as one, the same way as a time-out.
            if (m_manual)
                say(m_services.loadText(73));
            break;
        case Outcome::Cancelled:
            break;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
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

void VersionCheck::guarded(const std::function<void()>& body)
{
    try {
        body();
    } catch (const ProgramError& error) {
        m_services.reportError(kModule, kProcedure, error);
    } catch (const std::bad_alloc&) {
        m_services.reportError(kModule, kProcedure, ProgramError(7, QStringLiteral("Out of memory")));
    } catch (const std::exception& error) {
        m_services.reportError(kModule, kProcedure, ProgramError(5, QString::fromLocal8Bit(error.what())));
    }
}

} // namespace parlavox
