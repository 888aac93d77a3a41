#include "update/HttpAnswer.h"

#include <QList>
#include <algorithm>

namespace parlavox {

HttpAnswer splitHttpAnswer(const QByteArray& response)
{
    HttpAnswer answer;
    const qsizetype end = response.indexOf("\r\n\r\n");
    if (end < 0)
        return answer;
    answer.complete = true;
    answer.body = response.mid(end + 4);

    const QByteArray statusLine = response.left(response.indexOf("\r\n"));
    const QList<QByteArray> fields = statusLine.split(' ');
    // Three digits and nothing else: toInt() would also take a sign or stop at a NUL.
    if (fields.size() >= 2 && fields[0].startsWith("HTTP/1.") && fields[1].size() == 3 &&
        std::all_of(fields[1].begin(), fields[1].end(), [](char c) { return c >= '0' && c <= '9'; }))
        answer.status = fields[1].toInt();
    return answer;
}

} // namespace parlavox
