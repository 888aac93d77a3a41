#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace parlavox {

// The command syntax of the parlavox-sim tool, turned into the request lines
// the simulated messenger client understands. Wrong commands throw
// ProgramError with a message for the user.
class SimulatorCommandParser
{
public:
    enum class Context
    {
        CommandLine,
        PlayFile
    };

    struct Command
    {
        enum class Kind
        {
            Send,
            Sleep,
            Play,
            Help
        };
        Kind kind = Kind::Send;
        QString socketPath;          // from --socket; empty for the default
        QList<QJsonObject> requests; // Send: sent in order, each after the previous reply
        bool printConversations = false;
        double sleepSeconds = 0;
        QString playFile;
    };

    // Parses the arguments after the program name (or the words of a play
    // file's line, which take neither --socket, play nor --help).
    static Command parse(const QStringList& arguments, Context context = Context::CommandLine);

    // Splits a line into words with shell quoting: blanks separate, '...'
    // is literal, "..." takes \" \\ \$ \`, $'...' takes C escapes (\n, \r,
    // \t, \xHH, \uHHHH, ...), a backslash outside quotes escapes the next
    // character and a word starting with # begins a comment.
    static QStringList splitLine(const QString& line);

    static QString usage();
};

} // namespace parlavox
