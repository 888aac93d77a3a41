/*
 * Maps Qt's socket states to the numbers of the state display, and those numbers to names. Numbers
 * 3 and 5 have names, but no Qt state leads to them.
 */
#include "update/SocketStateNames.h"

#include <array>

namespace parlavox {

int socketStateNumber(QAbstractSocket::SocketState state, bool failed)
{
    // Tested first, so an error stays visible whatever state the socket has since fallen back to.
    if (failed)
        return 9;
    switch (state) {
    case QAbstractSocket::UnconnectedState:
        return 0;
    case QAbstractSocket::BoundState:
        return 1;
    case QAbstractSocket::ListeningState:
        return 2;
    case QAbstractSocket::HostLookupState:
        return 4;
    case QAbstractSocket::ConnectingState:
        return 6;
    case QAbstractSocket::ConnectedState:
        return 7;
    case QAbstractSocket::ClosingState:
        return 8;
    }
    return -1;
}

QString socketStateName(int state)
{
    static constexpr std::array kNames = {
        "Closed",    "Open",    "Listening", "Connection pending", "Resolving host", "Host resolved", "Connecting",
        "Connected", "Closing", "Error",
    };
    // Also catches the -1 that socketStateNumber gives for a state it does not list.
    if (state < 0 || state >= static_cast<int>(kNames.size()))
        return QString();
    return QLatin1String(kNames[static_cast<std::size_t>(state)]);
}

} // namespace parlavox
