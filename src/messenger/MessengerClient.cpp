/*
 * Chooses the messenger client from environment variables and translates messenger states between
 * numbers and names. createMessengerClient reads PARLAVOX_MESSENGER: "sim" builds the simulated
 * client, whose first state goes through parseMessengerState, while "purple" or no value connects
 * over the session bus. A value that cannot be used ends in a ProgramError instead of a silent
 * default.
 */
#include "messenger/MessengerClient.h"

#include "core/ProgramError.h"
#include "messenger/PurpleMessengerClient.h"
#include "messenger/SimulatedMessengerClient.h"

#include <QDBusConnection>
#include <array>
#include <chrono>
#include <utility>

namespace parlavox {

namespace {

struct StateName
{
    qint32 value;
    const char* name;
};

// Serves both directions: a state without a row has no name and can be given only as a number. The
// size must match the rows, since a larger one would add entries with value 0 and a null name.
constexpr std::array<StateName, 14> stateNames{{
    {MSTATE_UNKNOWN, "MSTATE_UNKNOWN"},
    {MSTATE_OFFLINE, "MSTATE_OFFLINE"},
    {MSTATE_ONLINE, "MSTATE_ONLINE"},
    {MSTATE_INVISIBLE, "MSTATE_INVISIBLE"},
    {MSTATE_BUSY, "MSTATE_BUSY"},
    {MSTATE_BE_RIGHT_BACK, "MSTATE_BE_RIGHT_BACK"},
    {MSTATE_IDLE, "MSTATE_IDLE"},
    {MSTATE_AWAY, "MSTATE_AWAY"},
    {MSTATE_ON_THE_PHONE, "MSTATE_ON_THE_PHONE"},
    {MSTATE_OUT_TO_LUNCH, "MSTATE_OUT_TO_LUNCH"},
    {MSTATE_LOCAL_FINDING_SERVER, "MSTATE_LOCAL_FINDING_SERVER"},
    {MSTATE_LOCAL_CONNECTING_TO_SERVER, "MSTATE_LOCAL_CONNECTING_TO_SERVER"},
    {MSTATE_LOCAL_SYNCHRONIZING_WITH_SERVER, "MSTATE_LOCAL_SYNCHRONIZING_WITH_SERVER"},
    {MSTATE_LOCAL_DISCONNECTING_FROM_SERVER, "MSTATE_LOCAL_DISCONNECTING_FROM_SERVER"},
}};

} // namespace

// Gives a null string for a number that is not in the table.
QString messengerStateName(qint32 state)
{
    for (const auto& entry : stateNames) {
        if (entry.value == state)
            return QString::fromLatin1(entry.name);
    }
    return {};
}

// Tries a number first, then a name in any case, with or without its prefix: " away " becomes
// "AWAY", then "MSTATE_AWAY". Blanks inside are not turned into underscores, so "on_the_phone" is
// found and "on the phone" is not.
std::optional<qint32> parseMessengerState(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    bool isNumber = false;
    // Any decimal number that fits 32 bits is returned, whether or not the table knows it. "0x2"
    // is no number in base 10, goes on to the names and ends as nothing.
    const qint32 number = trimmed.toInt(&isNumber, 10);
    if (isNumber)
        return number;

    QString name = trimmed.toUpper();
    const QString prefix = QStringLiteral("MSTATE_");
    if (!name.startsWith(prefix))
        name.prepend(prefix);
    for (const auto& entry : stateNames) {
        if (name == QLatin1String(entry.name))
            return entry.value;
    }
    return std::nullopt;
}

const QStringList& logOnlyEventNames()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const QStringList names{
        QStringLiteral("OnAppInviteAccepted"),
        QStringLiteral("OnAppShutdown"),
        QStringLiteral("OnBuddyPropertyChangeResult"),
        QStringLiteral("OnFindResult"),
        QStringLiteral("OnListAddResult"),
        QStringLiteral("OnLogoff"),
        QStringLiteral("OnLogonResult"),
        QStringLiteral("OnMessagePrivacyChangeResult"),
        QStringLiteral("OnTrustChanged"),
        QStringLiteral("OnUnreadEmailChanged"),
        QStringLiteral("OnUserDropped"),
        QStringLiteral("OnUserFriendlyNameChangeResult"),
        QStringLiteral("OnUserJoin"),
        QStringLiteral("OnUserLeave"),
        QStringLiteral("OnNewSessionRequest"),
        QStringLiteral("OnNotificationReceived"),
        QStringLiteral("OnPrimaryServiceChanged"),
        QStringLiteral("OnPromptChangeResult"),
        QStringLiteral("OnRequestURLPostResult"),
        QStringLiteral("OnRequestURLResult"),
        QStringLiteral("OnSendResult"),
        QStringLiteral("OnServiceLogoff"),
        QStringLiteral("OnSessionStateChange"),
        QStringLiteral("OnSPMessageReceived"),
    };
    return names;
}

std::unique_ptr<MessengerClient> createMessengerClient(QObject* parent, const std::function<void(int)>& waiting)
{
    // Done before a client exists, so that queued signals can carry a contact from the first one
    // on; registering again does no harm.
    qRegisterMetaType<MessengerContact>();

    const QString source = QStringLiteral("createMessengerClient");
    const QString choice = qEnvironmentVariable("PARLAVOX_MESSENGER").trimmed().toLower();
    if (choice == QLatin1String("sim")) {
        const QString stateText = qEnvironmentVariable("PARLAVOX_SIM_STATE");
        qint32 state = MSTATE_ONLINE;
        // A variable holding only blanks counts as unset and leaves the state at MSTATE_ONLINE.
        if (!stateText.trimmed().isEmpty()) {
            const auto parsed = parseMessengerState(stateText);
            if (!parsed) {
                throw ProgramError(MessengerUnavailableError,
                                   QStringLiteral("PARLAVOX_SIM_STATE \"%1\" is neither a number nor a messenger "
                                                  "state name such as MSTATE_ONLINE or away")
                                       .arg(stateText),
                                   source);
            }
            state = *parsed;
        }
        return std::make_unique<SimulatedMessengerClient>(SimulatedMessengerClient::defaultSocketPath(), state, parent);
    }
    if (choice.isEmpty() || choice == QLatin1String("purple")) {
        std::chrono::milliseconds wait = PurpleMessengerClient::defaultStartupWait;
        const QString waitText = qEnvironmentVariable("PARLAVOX_PURPLE_WAIT_MS").trimmed();
        if (!waitText.isEmpty()) {
            bool ok = false;
            const qint64 milliseconds = waitText.toLongLong(&ok);
            // 0 is accepted as a wait; "-5" and "2s" are refused.
            if (!ok || milliseconds < 0) {
                throw ProgramError(
                    MessengerUnavailableError,
                    QStringLiteral("PARLAVOX_PURPLE_WAIT_MS \"%1\" is not a number of milliseconds").arg(waitText),
                    source);
            }
            wait = std::chrono::milliseconds(milliseconds);
        }
        return PurpleMessengerClient::connectToClient(QDBusConnection::sessionBus(), wait, waiting, parent);
    }
    // Reads the variable again to show the value as it was entered, since `choice` is trimmed and
    // in lower case.
    throw ProgramError(MessengerUnavailableError,
                       QStringLiteral("PARLAVOX_MESSENGER \"%1\" names no messenger client; use \"sim\" or \"purple\"")
                           .arg(qEnvironmentVariable("PARLAVOX_MESSENGER")),
                       source);
}

} // namespace parlavox
