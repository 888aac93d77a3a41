// The lines of a play file of parlavox-sim: each either gives requests of the
// socket protocol or is refused with a reason; the quoting rules read a quoted
// word back as it was.

#include "FuzzSupport.h"
#include "core/ProgramError.h"
#include "core/UserTextFile.h"
#include "messenger/SimulatorCommandParser.h"

#include <QJsonDocument>
#include <cmath>

using namespace parlavox;

namespace {

void checkLine(const QString& line)
{
    QStringList words;
    try {
        words = SimulatorCommandParser::splitLine(line);
    } catch (const ProgramError& error) {
        fuzz::check(!error.description().trimmed().isEmpty(), "a refused line says why", line);
        return;
    }
    for (const QString& word : words) {
        if (word.contains(QLatin1Char('\'')))
            continue;
        const QStringList again = SimulatorCommandParser::splitLine(QLatin1Char('\'') + word + QLatin1Char('\''));
        fuzz::check(again == QStringList{word}, "a word in '...' reads back as it was", word);
    }
    if (words.isEmpty())
        return;

    SimulatorCommandParser::Command command;
    try {
        command = SimulatorCommandParser::parse(words, SimulatorCommandParser::Context::PlayFile);
    } catch (const ProgramError& error) {
        fuzz::check(!error.description().trimmed().isEmpty(), "a refused command says why", line);
        return;
    }
    using Kind = SimulatorCommandParser::Command::Kind;
    fuzz::check(command.kind == Kind::Send || command.kind == Kind::Sleep, "a play file line sends or sleeps", line);
    if (command.kind == Kind::Sleep) {
        fuzz::check(std::isfinite(command.sleepSeconds) && command.sleepSeconds >= 0, "a pause is a finite time",
                    line);
        return;
    }
    fuzz::check(!command.requests.isEmpty(), "a send line sends something", line);
    for (const QJsonObject& request : command.requests) {
        fuzz::check(request.contains(QStringLiteral("event")) != request.contains(QStringLiteral("control")),
                    "a request is an event or a control", line);
        const QByteArray json = QJsonDocument(request).toJson(QJsonDocument::Compact);
        fuzz::check(!json.contains('\n') && !json.contains('\r'), "a request is one protocol line", line);
        fuzz::check(QJsonDocument::fromJson(json).object() == request, "a request reads back as sent", line);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A play file is read as a user's text file; each line on its own.
    for (const QString& line : splitTextLines(decodeUserText(fuzz::bytes(data, size))))
        checkLine(line);
    return 0;
}
