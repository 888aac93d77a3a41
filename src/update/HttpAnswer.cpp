#include "update/HttpAnswer.h"

#include <QList>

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
    if (fields.size() >= 2 && fields[0].startsWith("HTTP/1.") && fields[1].size() == 3) {
        bool ok = false;
        const int code = fields[1].toInt(&ok);
        if (ok)
            answer.status = code;
    }
    return answer;
}

} // namespace parlavox
