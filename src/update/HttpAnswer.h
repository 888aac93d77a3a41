#pragma once

#include <QByteArray>

namespace parlavox {

// A server's answer taken apart at its first empty line.
struct HttpAnswer
{
    bool complete = false; // the answer holds an empty line (CR LF CR LF)
    int status = 0;        // the status code of an "HTTP/1.x NNN" status line, 0 when there is none
    QByteArray body;       // everything after the empty line
};

HttpAnswer splitHttpAnswer(const QByteArray& response);

} // namespace parlavox
