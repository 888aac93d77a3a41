#include "messenger/PurpleMessengerClient.h"

#include "core/ProgramError.h"
#include "messenger/PurpleHtml.h"
#include "messenger/PurpleInterface.h"
#include "messenger/PurpleStatus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QtDebug>
#include <cmath>
#include <vector>

namespace parlavox {

namespace {

// Passed as the source of each ProgramError thrown here.
const QString errorSource = QStringLiteral("PurpleMessengerClient");
constexpr int imConversation = 1;

// Cuts the address at the first slash, so that one person has one key whatever resource is in use:
// "anna/home" and "anna/work" both give "anna". Without a slash the address comes back whole; one
// that starts with a slash gives an empty string, which callers may have to handle.
QString bareAddress(const QString& address)
{
    return address.section(QLatin1Char('/'), 0, 0);
}

// Builds the header lines that go with a text message, each ended by carriage return and line
// feed. An empty protocol, as when the client did not answer, leaves the X-Protocol line out
// instead of sending it without a value.
QString textHeader(const QString& protocol)
{
    QString header = QStringLiteral("MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n");
    if (!protocol.isEmpty())
        header += QStringLiteral("X-Protocol: ") + protocol + QStringLiteral("\r\n");
    return header;
}

} // namespace

// Runs then with the value of the reply, or with no value when the call failed or timed out. The
// watcher is a child of this object and the connection has it as context, so after the client
// object is destroyed then is not run any more, and callbacks may use this. The reply may be the
// answer to a call on any interface.
template <typename T>
void PurpleMessengerClient::await(const QDBusPendingReply<T>& reply, std::function<void(std::optional<T>)> then)
{
    auto* watcher = new QDBusPendingCallWatcher(reply, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, then = std::move(then)] {
        // Deleted later, not at once, because the watcher is still emitting the signal that runs
        // this code.
        watcher->deleteLater();
        // The conversion also checks the signature of the answer: one that does not fit T counts
        // as an error, so then does not get a default value in place of real data.
        const QDBusPendingReply<T> answer = *watcher;
        if (answer.isError())
            then(std::nullopt);
        else
            then(answer.value());
    });
}

// The same for calls that return nothing: then gets true on success and false on an error or a
// timeout. Ownership of the watcher and its life are as in await.
void PurpleMessengerClient::awaitVoid(const QDBusPendingReply<>& reply, std::function<void(bool)> then)
{
    auto* watcher = new QDBusPendingCallWatcher(reply, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, then = std::move(then)] {
        watcher->deleteLater();
        then(!watcher->isError());
    });
}

PurpleMessengerClient::PurpleMessengerClient(const QDBusConnection& bus, QObject* parent)
    : MessengerClient(parent), m_bus(bus)
{
    qRegisterMetaType<MessengerContact>();
    qRegisterMetaType<QList<MessengerContact>>();

    const QString service = QString::fromLatin1(PurpleInterface::serviceName);
    m_purple = new PurpleInterface(m_bus, this);
    m_purple->setTimeout(static_cast<int>(callTimeout.count()));

    m_watcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                if (!oldOwner.isEmpty())
                    onServiceUnregistered();
                if (!newOwner.isEmpty())
                    onServiceRegistered();
            });

    connect(m_purple, &PurpleInterface::ReceivedImMsg, this, &PurpleMessengerClient::onReceivedImMsg);
    connect(m_purple, &PurpleInterface::BuddySignedOn, this, &PurpleMessengerClient::onBuddyStateSignal);
    connect(m_purple, &PurpleInterface::BuddySignedOff, this, &PurpleMessengerClient::onBuddyStateSignal);
    connect(m_purple, &PurpleInterface::BuddyStatusChanged, this, &PurpleMessengerClient::onBuddyStatusChanged);
    connect(m_purple, &PurpleInterface::BuddyIdleChanged, this, &PurpleMessengerClient::onBuddyIdleChanged);
    connect(m_purple, &PurpleInterface::FileRecvRequest, this, &PurpleMessengerClient::onFileRecvRequest);
    connect(m_purple, &PurpleInterface::ChatInvited, this, &PurpleMessengerClient::onChatInvited);
    connect(m_purple, &PurpleInterface::SavedstatusChanged, this, &PurpleMessengerClient::refreshLocalState);
    connect(m_purple, &PurpleInterface::AccountStatusChanged, this, &PurpleMessengerClient::refreshLocalState);
    connect(m_purple, &PurpleInterface::AccountSignedOn, this, [this](int account) {
        // Taken when the signal arrives: the roster's presences that follow it are stamped alike.
        m_signOn.accountSignedOn(account, SignOnQuiet::Clock::now());
        emit logOnlyEvent(QStringLiteral("OnLogonResult"));
        refreshLocalState();
    });
    connect(m_purple, &PurpleInterface::AccountSignedOff, this, [this] {
        emit logOnlyEvent(QStringLiteral("OnLogoff"));
        refreshLocalState();
    });
    connect(m_purple, &PurpleInterface::AccountConnectionError, this,
            [this] { emit logOnlyEvent(QStringLiteral("OnServiceLogoff")); });
    connect(m_purple, &PurpleInterface::ConversationCreated, this,
            [this] { emit logOnlyEvent(QStringLiteral("OnNewSessionRequest")); });
    connect(m_purple, &PurpleInterface::BuddyAdded, this,
            [this] { emit logOnlyEvent(QStringLiteral("OnListAddResult")); });
    connect(m_purple, &PurpleInterface::SentImMsg, this, [this] { emit logOnlyEvent(QStringLiteral("OnSendResult")); });
    connect(m_purple, &PurpleInterface::Quitting, this, [this] { emit logOnlyEvent(QStringLiteral("OnAppShutdown")); });

    // The watcher reports changes only: ask whether the client is there now.
    if (m_bus.isConnected()) {
        QDBusMessage hasOwner = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
        hasOwner << service;
        await(QDBusPendingReply<bool>(m_bus.asyncCall(hasOwner, static_cast<int>(callTimeout.count()))),
              std::function<void(std::optional<bool>)>([this](std::optional<bool> present) {
                  // A bus that does not answer counts as no client yet: the watcher tells when one comes.
                  if (present.value_or(false))
                      onServiceRegistered();
                  m_presenceKnown = true;
                  emit presenceChecked();
              }));
    }
}

PurpleMessengerClient::~PurpleMessengerClient() = default;

// Creates the client and waits, for waitLimit at most, until there is a state to start with. Only
// a missing bus is an error; without a messenger client, or with one that is too slow, the object
// is returned all the same and goes on listening. The local event loop handles other events of the
// thread meanwhile, so callers must expect their own slots to run during this call.
std::unique_ptr<PurpleMessengerClient> PurpleMessengerClient::connectToClient(const QDBusConnection& bus,
                                                                              std::chrono::milliseconds waitLimit,
                                                                              const WaitProgress& progress,
                                                                              QObject* parent)
{
    if (!bus.isConnected()) {
        throw ProgramError(
            MessengerUnavailableError,
            QStringLiteral("There is no session bus to find Pidgin or Finch on (%1)").arg(bus.lastError().message()),
            errorSource);
    }
    auto client = std::make_unique<PurpleMessengerClient>(bus, parent);
    // Waiting ends in two ways: the user's state has been read, or the bus has said that no client
    // is running. A client that is present but has not told its state yet is no reason to stop.
    const auto settled = [&client] {
        return client->isLocalStateKnown() || (client->isPresenceKnown() && !client->isClientPresent());
    };

    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QTimer ticks;
    ticks.setInterval(1000);
    QElapsedTimer elapsed;
    elapsed.start();
    // Rounds up, so the count reaches 0 only when the time is used up: with a limit of 10000 ms
    // and 2100 ms gone, 7900 ms are left and 8 is reported. A limit already passed gives 0, not a
    // negative number.
    const auto secondsLeft = [&] {
        const auto left = waitLimit.count() - elapsed.elapsed();
        return static_cast<int>(std::ceil(std::max<qint64>(left, 0) / 1000.0));
    };
    // The loop is the context object of the timer and tick connections and the receiver of the
    // others, so they all end when it goes out of scope and none reaches a local variable
    // afterwards.
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(client.get(), &PurpleMessengerClient::localStateRead, &loop, &QEventLoop::quit);
    connect(client.get(), &PurpleMessengerClient::presenceChecked, &loop, &QEventLoop::quit);
    connect(&ticks, &QTimer::timeout, &loop, [&] {
        if (progress && !settled())
            progress(secondsLeft());
    });
    limit.start(waitLimit);
    ticks.start();
    // Leaving the loop is only a reason to look again. When presenceChecked reports a client that
    // is there, its state is still being read, so settled() is false and the loop is entered once
    // more. The timer is single-shot and turns inactive when it fires, which ends the waiting.
    while (!settled() && limit.isActive())
        loop.exec();

    if (!settled()) {
        // Asked again until it answers; until then the user counts as signed out.
        qWarning("PurpleMessengerClient: Pidgin or Finch did not tell its state within %.1f s; starting signed out",
                 waitLimit.count() / 1000.0);
    }
    return client;
}

// Drops the jobs that have not started and silences both sources of new ones. A job that is
// already running is not taken back by clearing the queue, since its pending calls hold their own
// callbacks.
void PurpleMessengerClient::stopEvents()
{
    m_jobs.clear();
    m_purple->blockSignals(true);
    m_watcher->blockSignals(true);
    MessengerClient::stopEvents();
}

// Adds a job at the end and starts it at once if the queue is idle. In that case the job runs up
// to its first asynchronous call before enqueue returns. While another one is running the new job
// only waits, so a job may enqueue a follow-up.
void PurpleMessengerClient::enqueue(Job job)
{
    m_jobs.push_back(std::move(job));
    if (!m_jobRunning)
        runNextJob();
}

// Takes the next job and marks the queue as busy until that job reports its end. Every path
// through a job must therefore call its Done function; a path that forgets it stops all later
// events.
void PurpleMessengerClient::runNextJob()
{
    if (m_jobs.empty()) {
        m_jobRunning = false;
        return;
    }
    m_jobRunning = true;
    // Taken out of the queue before it runs, because the job may itself add to m_jobs. This local
    // copy is gone when the method returns, while the answers come later, so the callbacks inside
    // a job must capture by value what they need.
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    // Queued, so that a job that finishes at once does not recurse.
    auto finished = std::make_shared<bool>(false);
    // The flag is shared by all copies of the Done function, so a second call does nothing.
    // Without it two calls would start two jobs side by side and events could overtake each other.
    // m_jobRunning stays true until the timer fires, so a job added in between waits its turn.
    job([this, finished] {
        if (*finished)
            return;
        *finished = true;
        QTimer::singleShot(0, this, &PurpleMessengerClient::runNextJob);
    });
}

void PurpleMessengerClient::onServiceRegistered()
{
    if (m_present)
        return;
    m_present = true;
    ++m_generation;
    m_localStateKnown = false;
    m_buddiesListed = false;
    m_signOn.clientAppeared(SignOnQuiet::Clock::now());
    emit clientAppeared();
    refreshLocalState();
}

// Ends the session and leaves the user signed out. Does nothing when no client was present, so
// clientVanished follows an earlier clientAppeared.
void PurpleMessengerClient::onServiceUnregistered()
{
    if (!m_present)
        return;
    m_present = false;
    ++m_generation;
    // Handles of the old process mean nothing to the next one.
    m_buddyStates.clear();
    m_accountOfAddress.clear();
    emit clientVanished();
    // No client is a known state too: it means signed out. A caller that waits in connectToClient
    // can stop on it.
    m_localStateKnown = true;
    setLocalState(MSTATE_OFFLINE);
    emit localStateRead();
}

// Announces the user's state when it differs from the last one. Repeated readings of the same
// state are silent, so refreshLocalState can be called on any hint of a change.
void PurpleMessengerClient::setLocalState(qint32 state)
{
    if (state == m_localState)
        return;
    m_localState = state;
    // Signed out, nobody's state is known: whoever is there after signing in
    // again is reported, even in the state last seen.
    if (state == MSTATE_OFFLINE)
        m_buddyStates.clear();
    emit OnLocalStateChangeResult(state);
}

// Reads the user's own state as one job. It asks the active accounts one after another until one
// is connected; if none is, the user is signed out, otherwise the type of the current saved status
// decides. A call without an answer ends in give_up, which leaves the state alone. After the first
// successful reading of a session with a connected account it also asks for the buddy list.
void PurpleMessengerClient::refreshLocalState()
{
    enqueue([this](Done done) {
        // Taken when the job starts, not when it is queued, so it marks the process that the calls
        // below are sent to.
        const quint64 generation = m_generation;
        struct Reading
        {
            QList<int> accounts;
            qsizetype next = 0;
            bool connected = false;
        };
        // Shared because the callbacks outlive the job function; each holds a reference, and the
        // last one to go frees it.
        auto reading = std::make_shared<Reading>();
        // Keeps the last known state when the client does not answer. A
        // client that has not told its state yet (busy starting up) is asked
        // again: no signal of its own would make us ask.
        auto give_up = [this, generation, done] {
            // Asks again only while this very process is still there and has not told its state.
            // Once the state is known, a failed reading is just dropped, since the next signal
            // brings a new one.
            if (generation == m_generation && m_present && !m_localStateKnown) {
                qWarning("PurpleMessengerClient: Pidgin or Finch did not tell its state; asking again");
                QTimer::singleShot(localStateRetry, this, [this, generation] {
                    // Checked again because the client may have left, restarted or told its state
                    // during the delay. The repeated reading is a new job at the end of the queue,
                    // so others are not held up while the timer runs.
                    if (generation == m_generation && m_present && !m_localStateKnown)
                        refreshLocalState();
                });
            }
            done();
        };
        auto finish = [this, generation, reading, done, give_up] {
            if (!reading->connected) {
                // An answer from a process that has gone must not overwrite what
                // onServiceUnregistered or a new session has set.
                if (generation == m_generation && m_present) {
                    // Signed out: every buddy that signs on from now on is announced.
                    m_buddiesListed = true;
                    m_localStateKnown = true;
                    setLocalState(MSTATE_OFFLINE);
                    emit localStateRead();
                }
                done();
                return;
            }
            await(m_purple->PurpleSavedstatusGetCurrent(),
                  std::function<void(std::optional<int>)>([this, generation, done, give_up](std::optional<int> saved) {
                      // Without this check a client that is slow to answer would look like a
                      // change of state.
                      if (!saved)
                          return give_up();
                      await(m_purple->PurpleSavedstatusGetType(*saved),
                            std::function<void(std::optional<int>)>(
                                [this, generation, done, give_up](std::optional<int> primitive) {
                                    if (!primitive)
                                        return give_up();
                                    if (generation == m_generation && m_present) {
                                        m_localStateKnown = true;
                                        setLocalState(purpleLocalState(true, *primitive));
                                        emit localStateRead();
                                        // What the client knew before we attached is told by no signal.
                                        if (!m_buddiesListed) {
                                            // Set when the listing is asked for, not when it is
                                            // finished, so that another refresh in the meantime
                                            // does not queue a second one. It is cleared only when
                                            // a new client appears.
                                            m_buddiesListed = true;
                                            // This job is still running, so the listing waits
                                            // behind it and behind the jobs queued before.
                                            listBuddies();
                                        }
                                    }
                                    done();
                                }));
                  }));
        };
        // The function refers to itself through this pointer, which is a cycle that would keep it
        // and the reading alive. Each path that ends the walk sets it to nullptr to break that
        // cycle, and new paths must do the same.
        auto checkNext = std::make_shared<std::function<void()>>();
        *checkNext = [this, reading, finish, give_up, checkNext] {
            // One connected account is enough. With accounts 4, 7 and 9 and the answers 0 and 1,
            // account 4 is asked, then 7, and 9 is left out. An empty list goes straight to finish
            // with connected still false, which means signed out.
            if (reading->connected || reading->next >= reading->accounts.size()) {
                // Clearing the shared function ends this closure: keep what is needed first.
                const auto next = finish;
                *checkNext = nullptr;
                return next();
            }
            const int account = reading->accounts.at(reading->next++);
            await(m_purple->PurpleAccountIsConnected(account),
                  std::function<void(std::optional<int>)>([reading, give_up, checkNext](std::optional<int> yes) {
                      // No answer is not the same as not connected: going on could report the user
                      // as signed out although this account is online.
                      if (!yes) {
                          *checkNext = nullptr;
                          return give_up();
                      }
                      reading->connected = *yes != 0;
                      (*checkNext)();
                  }));
        };
        await(m_purple->PurpleAccountsGetAllActive(),
              std::function<void(std::optional<QList<int>>)>(
                  [reading, give_up, checkNext](std::optional<QList<int>> accounts) {
                      if (!accounts) {
                          *checkNext = nullptr;
                          return give_up();
                      }
                      reading->accounts = *accounts;
                      (*checkNext)();
                  }));
    });
}

void PurpleMessengerClient::listBuddies()
{
    enqueue([this](Done done) {
        using IntReply = std::function<void(std::optional<int>)>;
        using StringReply = std::function<void(std::optional<QString>)>;
        using ListReply = std::function<void(std::optional<QList<int>>)>;
        struct Buddy
        {
            int account = 0;
            int handle = 0;
            std::optional<QString> name;
            std::optional<QString> alias;
            std::optional<qint32> state;
        };
        struct Listing
        {
            quint64 generation = 0;
            std::vector<Buddy> buddies;
            int pending = 0; // calls (or chains of calls) not answered yet
        };
        auto listing = std::make_shared<Listing>();
        listing->generation = m_generation;

        // Every buddy is read at once, so a long list costs about one wait for the client, not one per call.
        auto report = [this, listing, done] {
            if (listing->generation != m_generation || !m_present)
                return done();
            QList<MessengerContact> contacts;
            QSet<QString> seen;
            const auto now = SignOnQuiet::Clock::now();
            for (const Buddy& buddy : listing->buddies) {
                if (!buddy.name || buddy.name->isEmpty() || !buddy.state)
                    continue;
                m_signOn.listed(buddy.account, buddy.handle, *buddy.state != MSTATE_OFFLINE, now);
                const QString address = bareAddress(*buddy.name);
                // A buddy in several groups is listed once per group.
                if (seen.contains(address))
                    continue;
                seen.insert(address);
                m_buddyStates.insert(buddy.handle, *buddy.state);
                m_accountOfAddress.insert(address, buddy.account);
                const QString name = buddy.alias && !buddy.alias->trimmed().isEmpty() ? *buddy.alias : address;
                contacts.append(MessengerContact{name, address, *buddy.state});
            }
            emit OnContactsKnown(contacts);
            done();
        };
        auto readBuddies = [this, listing, report] {
            if (listing->buddies.empty())
                return report();
            listing->pending = static_cast<int>(listing->buddies.size()) * 3;
            auto answered = [listing, report] {
                if (--listing->pending == 0)
                    report();
            };
            for (std::size_t i = 0; i < listing->buddies.size(); ++i) {
                const int handle = listing->buddies[i].handle;
                await(m_purple->PurpleBuddyGetName(handle), StringReply([listing, i, answered](auto name) {
                          listing->buddies[i].name = name;
                          answered();
                      }));
                await(m_purple->PurpleBuddyGetAlias(handle), StringReply([listing, i, answered](auto alias) {
                          listing->buddies[i].alias = alias;
                          answered();
                      }));
                readBuddyState(handle, [listing, i, answered](std::optional<qint32> state) {
                    listing->buddies[i].state = state;
                    answered();
                });
            }
        };
        await(m_purple->PurpleAccountsGetAllActive(),
              ListReply([this, listing, readBuddies, done](std::optional<QList<int>> accounts) {
                  if (!accounts || accounts->isEmpty())
                      return done();
                  listing->pending = static_cast<int>(accounts->size());
                  auto accountDone = [listing, readBuddies] {
                      if (--listing->pending == 0)
                          readBuddies();
                  };
                  for (const int account : *accounts) {
                      await(m_purple->PurpleAccountIsConnected(account),
                            IntReply([this, listing, account, accountDone](std::optional<int> connected) {
                                if (connected.value_or(0) == 0)
                                    return accountDone();
                                // The empty name goes as a null name: every buddy of the account.
                                await(m_purple->PurpleFindBuddies(account, QString()),
                                      ListReply([listing, account, accountDone](std::optional<QList<int>> buddies) {
                                          for (const int handle : buddies.value_or(QList<int>()))
                                              listing->buddies.push_back(Buddy{account, handle, {}, {}, {}});
                                          accountDone();
                                      }));
                            }));
                  }
              }));
    });
}

// Follows the handles from the buddy to its presence, active status, status type and primitive,
// and passes the resulting state to then exactly once. No value means that the state could not be
// read, which callers must keep apart from offline. It does not look at the generation, so a
// caller that stores the result has to do so.
void PurpleMessengerClient::readBuddyState(int buddy, std::function<void(std::optional<qint32>)> then)
{
    using IntReply = std::function<void(std::optional<int>)>;
    await(m_purple->PurpleBuddyGetPresence(buddy), IntReply([this, then](std::optional<int> presence) {
              if (!presence || *presence == 0)
                  return then(std::nullopt);
              await(m_purple->PurplePresenceIsOnline(*presence),
                    IntReply([this, then, presence](std::optional<int> online) {
                        if (!online)
                            return then(std::nullopt);
                        // Offline is settled after two calls; the remaining four are needed only
                        // for somebody who is there.
                        if (*online == 0)
                            return then(purpleBuddyState(false, false, PURPLE_STATUS_OFFLINE));
                        await(m_purple->PurplePresenceIsIdle(*presence),
                              IntReply([this, then, presence](std::optional<int> idle) {
                                  // A failed idle query is not checked here on purpose of the
                                  // chain: idle stays empty and counts as not idle at the end, so
                                  // the buddy's status is still reported.
                                  await(m_purple->PurplePresenceGetActiveStatus(*presence),
                                        IntReply([this, then, idle](std::optional<int> status) {
                                            if (!status)
                                                return then(std::nullopt);
                                            await(m_purple->PurpleStatusGetType(*status),
                                                  IntReply([this, then, idle](std::optional<int> type) {
                                                      if (!type)
                                                          return then(std::nullopt);
                                                      await(m_purple->PurpleStatusTypeGetPrimitive(*type),
                                                            IntReply([then, idle](std::optional<int> primitive) {
                                                                if (!primitive)
                                                                    return then(std::nullopt);
                                                                then(purpleBuddyState(true, idle.value_or(0) != 0,
                                                                                      *primitive));
                                                            }));
                                                  }));
                                        }));
                              }));
                    }));
          }));
}

// Finds the name and state that go with an address and calls then once with a contact in every
// case, so an event is not lost because a lookup failed. It also notes the account on which the
// address was seen, for openInstantMessageWindow to use later. Account 0 stands for none and is
// not noted, nor is an empty address.
void PurpleMessengerClient::readContact(int account, const QString& address, std::function<void(MessengerContact)> then)
{
    const QString bare = bareAddress(address);
    if (account != 0 && !bare.isEmpty())
        m_accountOfAddress.insert(bare, account);
    // A stranger, or a client that does not answer: the address stands for the name.
    MessengerContact stranger{bare, bare, MSTATE_UNKNOWN};
    // Searches with the full address as it came in; only the contact and the map use the bare one.
    await(m_purple->PurpleFindBuddy(account, address),
          std::function<void(std::optional<int>)>([this, then, stranger](std::optional<int> buddy) {
              if (!buddy || *buddy == 0)
                  return then(stranger);
              const int handle = *buddy;
              await(m_purple->PurpleBuddyGetAlias(handle),
                    std::function<void(std::optional<QString>)>(
                        [this, then, stranger, handle](std::optional<QString> alias) {
                            MessengerContact contact = stranger;
                            if (alias && !alias->trimmed().isEmpty())
                                contact.friendlyName = *alias;
                            readBuddyState(handle, [this, then, contact, handle](std::optional<qint32> state) mutable {
                                if (state) {
                                    contact.state = *state;
                                    // From here on onBuddyStateSignal compares with this state, so
                                    // a change first noticed through a message is not announced
                                    // again by a signal with the same state.
                                    m_buddyStates.insert(handle, *state);
                                }
                                then(contact);
                            });
                        }));
          }));
}

// Delivers a received message together with its sender. Since the lookups run as a job, two
// messages in a row keep their order even if the first needs longer. The text is emitted whether
// or not the sender is a known buddy.
void PurpleMessengerClient::onReceivedImMsg(int account, const QString& sender, const QString& message, int, uint)
{
    // Peers send HTML: nothing after this point sees markup or entities.
    const QString text = purpleHtmlToText(message);
    enqueue([this, account, sender, text](Done done) {
        readContact(account, sender, [this, account, text, done](MessengerContact contact) {
            await(m_purple->PurpleAccountGetProtocolName(account),
                  std::function<void(std::optional<QString>)>(
                      [this, contact, text, done](std::optional<QString> protocol) {
                          // Without a protocol name the header just lacks that line; the message
                          // itself still goes out.
                          emit OnTextReceived(contact, textHeader(protocol.value_or(QString())), text);
                          done();
                      }));
        });
    });
}

void PurpleMessengerClient::onBuddyStateSignal(int buddy)
{
    const auto arrived = SignOnQuiet::Clock::now();
    enqueue([this, buddy, arrived](Done done) {
        const quint64 generation = m_generation;
        readBuddyState(buddy, [this, buddy, arrived, done, generation](std::optional<qint32> state) {
            if (!state || generation != m_generation)
                return done();
            const auto known = m_buddyStates.constFind(buddy);
            if (known != m_buddyStates.constEnd() && known.value() == *state)
                return done();
            m_buddyStates.insert(buddy, *state);
            const qint32 newState = *state;
            using StringReply = std::function<void(std::optional<QString>)>;
            await(m_purple->PurpleBuddyGetName(buddy),
                  StringReply([this, buddy, arrived, newState, done](std::optional<QString> name) {
                      if (!name || name->isEmpty())
                          return done();
                      const QString address = bareAddress(*name);
                      await(m_purple->PurpleBuddyGetAlias(buddy),
                            StringReply([this, buddy, arrived, address, newState, done](std::optional<QString> alias) {
                                await(m_purple->PurpleBuddyGetAccount(buddy),
                                      std::function<void(std::optional<int>)>([this, buddy, arrived, address, alias,
                                                                               newState,
                                                                               done](std::optional<int> account) {
                                          if (account && *account != 0)
                                              m_accountOfAddress.insert(address, *account);
                                          const QString name = alias && !alias->trimmed().isEmpty() ? *alias : address;
                                          reportBuddyState(MessengerContact{name, address, newState},
                                                           account.value_or(0), buddy, arrived);
                                          done();
                                      }));
                            }));
                  }));
        });
    });
}

void PurpleMessengerClient::reportBuddyState(const MessengerContact& contact, int account, int buddy,
                                             SignOnQuiet::Clock::time_point arrived)
{
    if (m_signOn.isQuiet(account, buddy, arrived))
        emit OnContactsKnown({contact});
    else
        emit OnUserStateChanged(contact);
}

void PurpleMessengerClient::onBuddyStatusChanged(int buddy, int oldStatus, int newStatus)
{
    // The same status object again: only its message changed (or the user's
    // own login replays the offline status); nothing to announce.
    if (oldStatus == newStatus)
        return;
    // The two status handles only serve to spot a real change; the state to report is read from
    // the buddy.
    onBuddyStateSignal(buddy);
}

void PurpleMessengerClient::onBuddyIdleChanged(int buddy, int oldIdle, int newIdle)
{
    // Equal values mean no change, so the calls for a new reading are saved.
    if (oldIdle == newIdle)
        return;
    onBuddyStateSignal(buddy);
}

// Collects account, sender and file name of an offered transfer, one call after another, and
// announces the offer. An answer that is missing does not stop it: the account becomes 0 and the
// texts become empty, so the listener must be ready for an empty file name or address.
void PurpleMessengerClient::onFileRecvRequest(int xfer)
{
    enqueue([this, xfer](Done done) {
        using StringReply = std::function<void(std::optional<QString>)>;
        await(m_purple->PurpleXferGetAccount(xfer),
              std::function<void(std::optional<int>)>([this, xfer, done](std::optional<int> account) {
                  await(m_purple->PurpleXferGetRemoteUser(xfer),
                        StringReply([this, xfer, account, done](std::optional<QString> who) {
                            await(m_purple->PurpleXferGetFilename(xfer),
                                  StringReply([this, account, who, done](std::optional<QString> file) {
                                      readContact(account.value_or(0), who.value_or(QString()),
                                                  [this, file, done](MessengerContact contact) {
                                                      emit OnFileTransferInviteReceived(contact,
                                                                                        file.value_or(QString()));
                                                      done();
                                                  });
                                  }));
                        }));
              }));
    });
}

// Reports an invitation to a chat with the inviter as contact and the chat's name as the second
// argument. The invitation text and the components handle are not passed on.
void PurpleMessengerClient::onChatInvited(int account, const QString& inviter, const QString& chat, const QString&, int)
{
    enqueue([this, account, inviter, chat](Done done) {
        readContact(account, inviter, [this, chat, done](MessengerContact contact) {
            emit OnAppInviteReceived(contact, chat);
            done();
        });
    });
}

// Opens a conversation window in the messenger client. Only a missing client is reported by an
// exception; everything else happens later in a job, where a failure is logged, and success shows
// as conversationPresented.
void PurpleMessengerClient::openInstantMessageWindow(const QString& signinName)
{
    if (!m_present) {
        throw ProgramError(
            MessengerUnavailableError,
            QStringLiteral("Cannot open a conversation with %1: neither Pidgin nor Finch is running").arg(signinName),
            errorSource);
    }
    // Blanks go first, then the resource, so " anna/home " becomes "anna", the form in which
    // m_accountOfAddress keeps its keys.
    const QString address = bareAddress(signinName.trimmed());
    enqueue([this, address](Done done) {
        // Looked up when the job runs, so an account noted by an earlier job in the queue is
        // already used. The value 0 means that the address has not been seen on any account.
        const int known = m_accountOfAddress.value(address, 0);
        if (known != 0)
            return openConversation(address, known, done);
        // Not seen yet: the first connected account.
        await(m_purple->PurpleAccountsGetAllActive(),
              std::function<void(std::optional<QList<int>>)>([this, address, done](std::optional<QList<int>> accounts) {
                  if (!accounts || accounts->isEmpty()) {
                      qWarning("PurpleMessengerClient: no account to open a conversation with %s on",
                               qUtf8Printable(address));
                      return done();
                  }
                  // A shared copy of the list that shrinks by one account with each try, so every
                  // account is asked once at most.
                  auto pending = std::make_shared<QList<int>>(*accounts);
                  // Refers to itself like checkNext in refreshLocalState, and is likewise cleared
                  // on both ways out.
                  auto tryNext = std::make_shared<std::function<void()>>();
                  *tryNext = [this, address, done, pending, tryNext] {
                      if (pending->isEmpty()) {
                          // Clearing the shared function ends this closure: keep what is needed first.
                          const QString lastAddress = address;
                          const Done lastDone = done;
                          *tryNext = nullptr;
                          qWarning("PurpleMessengerClient: no connected account to open a conversation with %s on",
                                   qUtf8Printable(lastAddress));
                          return lastDone();
                      }
                      const int account = pending->takeFirst();
                      await(m_purple->PurpleAccountIsConnected(account),
                            std::function<void(std::optional<int>)>(
                                [this, address, done, account, tryNext](std::optional<int> connected) {
                                    // Here no answer counts as not connected and the next account
                                    // is tried; the worst outcome is a logged failure, not a wrong
                                    // state.
                                    if (connected.value_or(0) != 0) {
                                        *tryNext = nullptr;
                                        // The Done function is handed over, so openConversation
                                        // now has the duty to end the job.
                                        return openConversation(address, account, done);
                                    }
                                    (*tryNext)();
                                }));
                  };
                  (*tryNext)();
              }));
    });
}

// Creates the conversation and then brings it to the front, two calls in this order because the
// second needs the handle from the first. It takes over the job's Done function and calls it on
// each of its paths.
void PurpleMessengerClient::openConversation(const QString& address, int account, Done done)
{
    await(m_purple->PurpleConversationNew(imConversation, account, address),
          std::function<void(std::optional<int>)>([this, address, done](std::optional<int> conversation) {
              // A handle of 0 is an answer without an error that still means no conversation, so
              // both cases end here.
              if (!conversation || *conversation == 0) {
                  qWarning("PurpleMessengerClient: the client did not open a conversation with %s",
                           qUtf8Printable(address));
                  return done();
              }
              const int handle = *conversation;
              awaitVoid(m_purple->PurpleConversationPresent(handle), [this, address, handle, done](bool ok) {
                  // The event is emitted only after the client has confirmed the second call, so a
                  // listener can rely on the handle having been accepted.
                  if (ok)
                      emit conversationPresented(address, handle);
                  else
                      qWarning("PurpleMessengerClient: the client did not present the conversation with %s",
                               qUtf8Printable(address));
                  done();
              });
          }));
}

} // namespace parlavox
