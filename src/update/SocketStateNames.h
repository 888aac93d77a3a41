#pragma once

#include <QAbstractSocket>
#include <QString>

namespace parlavox {

// The socket's state by number, as the state display numbers them:
// 0 closed, 1 open, 2 listening, 3 connection pending, 4 resolving host,
// 5 host resolved, 6 connecting, 7 connected, 8 closing, 9 error.
int socketStateNumber(QAbstractSocket::SocketState state, bool failed);

// The name shown for a state number; the empty text for an unknown number.
QString socketStateName(int state);

} // namespace parlavox
