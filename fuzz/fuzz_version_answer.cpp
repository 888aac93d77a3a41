// The web server's answer to the version request: taken apart without reading
// past it, the body is what follows the empty line, and the version found in
// it compares sanely with the own one (never newer than itself, never both
// newer and older).

#include "FuzzSupport.h"
#include "core/UserTextFile.h"
#include "update/HttpAnswer.h"
#include "update/VersionNumbers.h"

using namespace parlavox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray response = fuzz::bytes(data, size);
    const HttpAnswer answer = splitHttpAnswer(response);
    if (!answer.complete) {
        fuzz::check(answer.body.isEmpty() && !response.contains("\r\n\r\n"), "no empty line, no body");
        return 0;
    }
    fuzz::check(answer.status >= 0 && answer.status <= 999, "a status has three digits");
    fuzz::check(response.endsWith(answer.body) && answer.body.size() + 4 <= response.size(),
                "the body is the end of the answer");

    const QString published = decodeUserText(answer.body);
    const QString own = QStringLiteral("3.1.200");
    const bool newer = isNewerVersion(published, own);
    fuzz::check(!(newer && isNewerVersion(own, published)), "never both newer and older", published);
    fuzz::check(!isNewerVersion(published, published), "a version is not newer than itself", published);
    if (const auto split = splitVersion(published))
        fuzz::check(newer == (*split > *splitVersion(own)), "newer is the order of the four numbers", published);
    else
        fuzz::check(!newer, "a version that cannot be split is never newer", published);
    return 0;
}
