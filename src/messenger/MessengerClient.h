#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace parlavox {

// State values of the messenger client.
enum MessengerState : qint32
{
    MSTATE_UNKNOWN = 0,
    MSTATE_OFFLINE = 1,
    MSTATE_ONLINE = 2,
    MSTATE_INVISIBLE = 6,
    MSTATE_BUSY = 10,
    MSTATE_BE_RIGHT_BACK = 14,
    MSTATE_IDLE = 18,
    MSTATE_AWAY = 34,
    MSTATE_ON_THE_PHONE = 50,
    MSTATE_OUT_TO_LUNCH = 66,
    MSTATE_LOCAL_FINDING_SERVER = 256,
    MSTATE_LOCAL_CONNECTING_TO_SERVER = 512,
    MSTATE_LOCAL_SYNCHRONIZING_WITH_SERVER = 768,
    MSTATE_LOCAL_DISCONNECTING_FROM_SERVER = 1024,
};

// Error number of a messenger client that cannot be created or reached (the
// platform's "cannot create object").
inline constexpr qint32 MessengerUnavailableError = 429;

// "MSTATE_ONLINE" for 2; empty for a value that is not a state.
QString messengerStateName(qint32 state);
// A state given as a number or a name, with or without "MSTATE_", any case.
// Any 32-bit decimal number is accepted, also one outside the table, since
// clients report such values too. Nothing when the text names no state.
std::optional<qint32> parseMessengerState(const QString& text);

// A contact as the client reports it in an event.
struct MessengerContact
{
    QString friendlyName; // display name
    QString signinName;   // sign-in e-mail address, the contact's key
    qint32 state = MSTATE_UNKNOWN;

    bool operator==(const MessengerContact&) const = default;
};

// The instant-messaging client the program attaches to. Events arrive on the
// UI thread; an event's handlers have returned when the emit returns.
class MessengerClient : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~MessengerClient() override = default;

    // The local user's current state.
    virtual qint32 localState() const = 0;
    // Opens (or brings up) an instant-message window with this contact.
    // Throws ProgramError when the client cannot do it.
    virtual void openInstantMessageWindow(const QString& signinName) = 0;
    // The program is closing: no event is raised after this, whatever the
    // client still has queued.
    virtual void stopEvents() { blockSignals(true); }

signals:
    void OnTextReceived(const parlavox::MessengerContact& sender, const QString& header, const QString& text);
    void OnUserStateChanged(const parlavox::MessengerContact& contact);
    void OnLocalStateChangeResult(qint32 newState);
    void OnAppInviteReceived(const parlavox::MessengerContact& contact, const QString& applicationName);
    void OnFileTransferInviteReceived(const parlavox::MessengerContact& contact, const QString& fileName);
    void OnNewerClientAvailable(const QString& downloadAddress);
    // One of the events the program only logs, by its name ("OnLogoff", ...).
    void logOnlyEvent(const QString& eventName);
    // The contacts as they are when the program attaches to the client (at
    // start beside a running client, or when the client appears): what was
    // already true, to be recorded, not announced.
    void OnContactsKnown(const QList<parlavox::MessengerContact>& contacts);
};

// Names of the events that are only logged.
const QStringList& logOnlyEventNames();

// The client chosen by PARLAVOX_MESSENGER: "purple" (the default) for Pidgin or
// Finch on the session bus, "sim" for the simulated client. A libpurple client
// that is not running yet is not waited for: the user counts as signed out
// until it appears. One that is on the bus is given time to tell the user's
// state (5 s, or PARLAVOX_PURPLE_WAIT_MS), letting window events run; waiting
// is told the seconds left, once a second. Throws ProgramError
// (MessengerUnavailableError) when there is no session bus or the choice is wrong.
std::unique_ptr<MessengerClient> createMessengerClient(QObject* parent = nullptr,
                                                       const std::function<void(int secondsLeft)>& waiting = {});

} // namespace parlavox

Q_DECLARE_METATYPE(parlavox::MessengerContact)
