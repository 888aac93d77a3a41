#pragma once

#include "messenger/MessengerClient.h"
#include "messenger/PurpleStatus.h"

#include <QDBusConnection>
#include <QDBusPendingReply>
#include <QHash>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QDBusServiceWatcher;

namespace parlavox {

class PurpleInterface;

// The messenger client on libpurple's session-bus interface: Pidgin or Finch.
//
// libpurple's signals become the client's events; what a signal does not
// carry (a buddy's alias and state, the user's own state) is read by calls.
// Every call is asynchronous with a short timeout, and the work of one signal
// is done before the next one's starts, so events keep their order and a
// client that hangs only delays events: the window never waits. The client
// may quit and start again, or start only after the program: its going away
// is reported as the user signing out, and it is followed whenever it is there.
// At each appearance the buddies of the signed-in accounts are read once and
// reported together as the contacts known at attach. The states an account
// tells as it signs on (at attach, and whenever it connects) are what was true
// before: they are reported as known, one contact at a time, until the account
// has gone quiet (SignOnQuiet); only the changes after that are state changes.
class PurpleMessengerClient : public MessengerClient
{
    Q_OBJECT
public:
    // Longest wait for one answer of the client.
    static constexpr std::chrono::milliseconds callTimeout{2000};
    // How long start-up gives a client on the bus to tell the user's state.
    static constexpr std::chrono::milliseconds defaultStartupWait{5000};
    // Pause before asking again for a local state the client did not tell.
    static constexpr std::chrono::milliseconds localStateRetry{500};
    // Told while waiting for the client: the whole seconds still left.
    using WaitProgress = std::function<void(int secondsLeft)>;

    // Starts following the client on bus; does not wait for it.
    explicit PurpleMessengerClient(const QDBusConnection& bus, QObject* parent = nullptr);
    ~PurpleMessengerClient() override;

    // The client on bus, once it is known whether the client is there and,
    // when it is, its local state has been read. Waits (letting window events
    // run) up to waitLimit for a client on the bus to answer, telling progress
    // once a second; a client that is not there, or does not answer in time,
    // leaves the user signed out until it appears or answers. Throws
    // ProgramError (MessengerUnavailableError) when the bus is not there.
    static std::unique_ptr<PurpleMessengerClient> connectToClient(const QDBusConnection& bus,
                                                                  std::chrono::milliseconds waitLimit,
                                                                  const WaitProgress& progress = {},
                                                                  QObject* parent = nullptr);

    // The last known state of the user: offline while no enabled account is
    // connected or the client is not running.
    qint32 localState() const override { return m_localState; }
    // Asks the client for an IM conversation with the address, on the account
    // the buddy was last seen on (else the first connected one), and presents
    // it. Throws ProgramError when the client is not running; later failures
    // only go to the warning output, since the caller has moved on.
    void openInstantMessageWindow(const QString& signinName) override;
    // Drops the work not done yet and hears no more of the client.
    void stopEvents() override;

    // Whether the client is on the bus.
    bool isClientPresent() const { return m_present; }
    // Whether the bus has told once whether the client is there.
    bool isPresenceKnown() const { return m_presenceKnown; }
    // Whether the local state has been read since the client last appeared.
    bool isLocalStateKnown() const { return m_localStateKnown; }
    // Whether an account may still be telling the states that were true before
    // it signed on (reported as known, not as changes).
    bool isSigningOn() const { return m_signOn.isSigningOn(SignOnQuiet::Clock::now()); }

signals:
    // The bus told whether the client is there (once, at start).
    void presenceChecked();
    // The client appeared on the bus (also at start when it is there).
    void clientAppeared();
    // The client left the bus.
    void clientVanished();
    // A reading of the local state finished (changed or not).
    void localStateRead();
    // An IM conversation was opened and presented (conversation handle).
    void conversationPresented(const QString& signinName, int conversation);

private:
    using Done = std::function<void()>;
    using Job = std::function<void(Done)>;

    // Runs jobs one after the other; a job calls Done when its work ended.
    void enqueue(Job job);
    void runNextJob();
    // Calls then with the reply's value, or nothing when the call failed.
    template <typename T> void await(const QDBusPendingReply<T>& reply, std::function<void(std::optional<T>)> then);
    void awaitVoid(const QDBusPendingReply<>& reply, std::function<void(bool ok)> then);

    void onServiceRegistered();
    void onServiceUnregistered();
    void refreshLocalState();
    void setLocalState(qint32 state);
    // Reads every buddy of the connected accounts with its state, then
    // reports them all at once (OnContactsKnown).
    void listBuddies();

    // The buddy's mapped state, or nothing when it cannot be read.
    void readBuddyState(int buddy, std::function<void(std::optional<qint32>)> then);
    // The contact of an address on an account: a buddy's alias and state, or
    // the bare address with unknown state for a stranger.
    void readContact(int account, const QString& address, std::function<void(MessengerContact)> then);

    void onReceivedImMsg(int account, const QString& sender, const QString& message, int conversation, uint flags);
    void onBuddyStateSignal(int buddy);
    // A buddy's state as read after its signal: announced, or recorded as known
    // while its account signs on.
    void reportBuddyState(const MessengerContact& contact, int account, int buddy,
                          SignOnQuiet::Clock::time_point arrived);
    void onBuddyStatusChanged(int buddy, int oldStatus, int newStatus);
    void onBuddyIdleChanged(int buddy, int oldIdle, int newIdle);
    void onFileRecvRequest(int xfer);
    void onChatInvited(int account, const QString& inviter, const QString& chat, const QString& message,
                       int components);
    void openConversation(const QString& address, int account, Done done);

    QDBusConnection m_bus;
    PurpleInterface* m_purple = nullptr;
    QDBusServiceWatcher* m_watcher = nullptr;
    bool m_present = false;
    bool m_presenceKnown = false;
    bool m_localStateKnown = false;
    // The buddies are read at the first reading of each appearance that finds the user signed in.
    bool m_buddiesListed = false;
    qint32 m_localState = MSTATE_OFFLINE;
    // Counts the client's appearances; answers meant for an earlier one are dropped.
    quint64 m_generation = 0;
    std::deque<Job> m_jobs;
    bool m_jobRunning = false;
    // Last mapped state per buddy handle: a signal that leaves it as it was raises nothing.
    QHash<int, qint32> m_buddyStates;
    // The account each bare address was last seen on.
    QHash<QString, int> m_accountOfAddress;
    SignOnQuiet m_signOn;
};

} // namespace parlavox
