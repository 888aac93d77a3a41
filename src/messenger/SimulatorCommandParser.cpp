#include "messenger/SimulatorCommandParser.h"

#include "core/ProgramError.h"
#include "messenger/MessengerClient.h"

#include <QHash>
#include <cmath>

namespace parlavox {

namespace {

const QString errorSource = QStringLiteral("SimulatorCommandParser");

// Every syntax error of this file goes through here with the same error number, so callers can
// tell them apart by the message only. Being noreturn, it lets the code after a failed check rely
// on that check.
[[noreturn]] void fail(const QString& message)
{
    throw ProgramError(RuntimeError::TypeMismatch, message, errorSource);
}

// Resolves the state while parsing, so a misspelt name fails before any request exists, and the
// request carries the number rather than the word typed.
QJsonValue stateValue(const QString& text)
{
    const auto state = parseMessengerState(text);
    if (!state) {
        fail(QStringLiteral("unknown state \"%1\"; give a number or a name such as online, away or MSTATE_BUSY")
                 .arg(text));
    }
    return *state;
}

// The words of a command with its --name VALUE options taken out.
struct Words
{
    QStringList positional;
    // Keyed by the name without its dashes. An option that was not given has no key, which
    // contactEvent() tells apart from one given an empty value.
    QHash<QString, QString> options;
};

Words splitOptions(const QStringList& words, const QStringList& allowedOptions)
{
    Words result;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        if (optionsEnded || !word.startsWith(QLatin1String("--"))) {
            result.positional.append(word);
            continue;
        }
        // A bare -- is dropped and makes the rest positional, so that a message text can itself
        // begin with two dashes.
        if (word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name = word.mid(2);
        QString value;
        // Only the first equals sign separates: --header=a=b gives the name header and the value
        // a=b.
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        if (equals >= 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        } else {
            // Checked before the value is looked for, so that an unknown option at the end of the
            // line is reported as unknown and not as lacking a value.
            if (!allowedOptions.contains(name))
                fail(QStringLiteral("unknown option --%1").arg(name));
            if (i + 1 >= words.size())
                fail(QStringLiteral("option --%1 needs a value").arg(name));
            // Takes the next word whatever it looks like, even one starting with --, and advances
            // i so that the loop does not read it again as an argument.
            value = words[++i];
        }
        // Needed for the --name=value form, which has not been checked yet.
        if (!allowedOptions.contains(name))
            fail(QStringLiteral("unknown option --%1").arg(name));
        // A repeated option replaces the earlier value, so the last one counts.
        result.options.insert(name, value);
    }
    return result;
}

// Must run before positional words are read by index, since nothing else guards those accesses.
// The command fills both %1 places: event without a name gives "event takes 1 argument: event
// NAME".
void requireCount(const QString& command, const QStringList& positional, qsizetype count, const QString& synopsis)
{
    if (positional.size() != count) {
        fail(QStringLiteral("%1 takes %2 argument%3: %1 %4")
                 .arg(command)
                 .arg(count)
                 .arg(count == 1 ? QString() : QStringLiteral("s"))
                 .arg(synopsis));
    }
}

// Needs at least two positional words, so callers run requireCount() first. The state is left out
// when no option gave it, which leaves the choice of a default to the receiver.
QJsonObject contactEvent(const QString& event, const Words& words)
{
    QJsonObject request{{QStringLiteral("event"), event},
                        {QStringLiteral("email"), words.positional[0]},
                        {QStringLiteral("name"), words.positional[1]}};
    if (words.options.contains(QStringLiteral("state")))
        request.insert(QStringLiteral("state"), stateValue(words.options.value(QStringLiteral("state"))));
    return request;
}

// Eight digits at most, so the value always fits.
char32_t hexDigits(const QString& line, qsizetype& pos, int maxDigits)
{
    char32_t value = 0;
    int digits = 0;
    // Stops at the first character that is no hexadecimal digit and leaves pos on it. With at most
    // two digits, 41b gives 4 * 16 + 1 = 65, the letter A, and the b remains ordinary text.
    while (digits < maxDigits && pos < line.size()) {
        const char16_t c = line[pos].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            break;
        value = value * 16 + digit;
        ++digits;
        ++pos;
    }
    if (digits == 0)
        fail(QStringLiteral("a \\x, \\u or \\U escape needs hexadecimal digits"));
    return value;
}

// One C escape of $'...' after its backslash; pos points behind it afterwards.
QString cEscape(const QString& line, qsizetype& pos)
{
    // Reached when the backslash was the last character of the line, so the quote cannot have been
    // closed either.
    if (pos >= line.size())
        fail(QStringLiteral("unterminated $'...' quote"));
    const QChar c = line[pos++];
    switch (c.unicode()) {
    case 'n':
        return QStringLiteral("\n");
    case 'r':
        return QStringLiteral("\r");
    case 't':
        return QStringLiteral("\t");
    case 'a':
        return QStringLiteral("\a");
    case 'b':
        return QStringLiteral("\b");
    case 'e':
    case 'E':
        return QString(QChar(0x1b));
    case 'f':
        return QStringLiteral("\f");
    case 'v':
        return QStringLiteral("\v");
    case '0':
        return QString(QChar(0));
    case 'x':
        return QString(QChar(char16_t(hexDigits(line, pos, 2))));
    case 'u':
    case 'U': {
        const char32_t code = hexDigits(line, pos, c == QLatin1Char('u') ? 4 : 8);
        // Eight digits can express values up to 0xFFFFFFFF, far more than Unicode has. Four digits
        // cannot reach this limit.
        if (code > 0x10FFFF)
            fail(QStringLiteral("\\U escape beyond the last Unicode character"));
        // A code above 0xFFFF becomes two QChars, a surrogate pair, which is why this function
        // returns a QString and not a QChar.
        return QString::fromUcs4(&code, 1);
    }
    case '\\':
    case '\'':
    case '"':
    case '?':
        return QString(c);
    default:
        // An unknown escape keeps its backslash: \q yields both characters.
        return QStringLiteral("\\") + c;
    }
}

} // namespace

// Quoted and unquoted pieces that touch form one word: ab'c d'"e" gives abcd e only if a blank
// stands between the pieces, otherwise abc de. A blank or comment line gives an empty list, which
// parse() rejects, so callers have to skip it themselves.
QStringList SimulatorCommandParser::splitLine(const QString& line)
{
    QStringList words;
    QString word;
    // Kept apart from word being empty, because '' and "" make a word without characters. Testing
    // word.isEmpty() instead would lose such an empty argument.
    bool inWord = false;
    qsizetype pos = 0;
    while (pos < line.size()) {
        const QChar c = line[pos];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
            // A run of blanks adds no empty words, as inWord is already false at the second one.
            ++pos;
        } else if (c == QLatin1Char('#') && !inWord) {
            // Only a # at the start of a word gets here; in a#b it is an ordinary character.
            break;
        } else if (c == QLatin1Char('\\')) {
            if (pos + 1 >= line.size())
                fail(QStringLiteral("a backslash at the end of the line escapes nothing"));
            // Takes the next character literally, so an escaped blank does not end the word and an
            // escaped # or quote has no special meaning.
            word += line[pos + 1];
            inWord = true;
            pos += 2;
        } else if (c == QLatin1Char('\'')) {
            // No escapes exist in this form: the next single quote ends it, even right after a
            // backslash.
            const qsizetype end = line.indexOf(QLatin1Char('\''), pos + 1);
            if (end < 0)
                fail(QStringLiteral("unterminated '...' quote"));
            word += line.mid(pos + 1, end - pos - 1);
            inWord = true;
            pos = end + 1;
        } else if (c == QLatin1Char('"')) {
            ++pos;
            bool closed = false;
            while (pos < line.size()) {
                const QChar d = line[pos];
                if (d == QLatin1Char('"')) {
                    closed = true;
                    ++pos;
                    break;
                }
                // Before other characters the backslash is kept, so "a\nb" holds a backslash and
                // an n, not a line break; that takes the $'...' form.
                if (d == QLatin1Char('\\') && pos + 1 < line.size() &&
                    QStringLiteral("\"\\$`").contains(line[pos + 1])) {
                    word += line[pos + 1];
                    pos += 2;
                } else {
                    word += d;
                    ++pos;
                }
            }
            if (!closed)
                fail(QStringLiteral("unterminated \"...\" quote"));
            inWord = true;
        } else if (c == QLatin1Char('$') && pos + 1 < line.size() && line[pos + 1] == QLatin1Char('\'')) {
            pos += 2;
            bool closed = false;
            while (pos < line.size()) {
                const QChar d = line[pos++];
                if (d == QLatin1Char('\'')) {
                    closed = true;
                    break;
                }
                // cEscape() moves pos past the whole escape, so an escaped single quote is not
                // seen by the test above and does not close the quote.
                word += d == QLatin1Char('\\') ? cEscape(line, pos) : QString(d);
            }
            if (!closed)
                fail(QStringLiteral("unterminated $'...' quote"));
            inWord = true;
        } else {
            word += c;
            inWord = true;
            ++pos;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

// The context decides which words exist: --socket, --help, help and play belong to the command
// line, sleep to play files. The remaining commands are the same in both.
SimulatorCommandParser::Command SimulatorCommandParser::parse(const QStringList& arguments, Context context)
{
    Command command;
    QStringList words = arguments;

    // Options before the command word.
    while (!words.isEmpty() && words.first().startsWith(QLatin1String("-"))) {
        // Only options ahead of the command word are taken here. Once that word is reached the
        // loop ends, so --socket after text is refused by splitOptions() as unknown.
        const QString option = words.takeFirst();
        if (context == Context::CommandLine && (option == QLatin1String("--help") || option == QLatin1String("-h"))) {
            command.kind = Command::Kind::Help;
            return command;
        }
        if (context == Context::CommandLine && option == QLatin1String("--socket")) {
            if (words.isEmpty())
                fail(QStringLiteral("option --socket needs a path"));
            command.socketPath = words.takeFirst();
        } else if (context == Context::CommandLine && option.startsWith(QLatin1String("--socket="))) {
            // Nine is the length of "--socket=". An empty path after it means the default socket,
            // as if the option were absent.
            command.socketPath = option.mid(9);
        } else {
            fail(QStringLiteral("unknown option %1").arg(option));
        }
    }
    if (words.isEmpty())
        fail(QStringLiteral("no command given; try --help"));

    const QString name = words.takeFirst();
    if (context == Context::CommandLine && name == QLatin1String("help")) {
        command.kind = Command::Kind::Help;
        return command;
    }

    if (name == QLatin1String("text")) {
        const Words w = splitOptions(words, {QStringLiteral("header"), QStringLiteral("state")});
        requireCount(name, w.positional, 3, QStringLiteral("EMAIL NAME TEXT [--header H] [--state STATE]"));
        QJsonObject request = contactEvent(QStringLiteral("OnTextReceived"), w);
        // Unlike the state, the header is always sent; without the option it is an empty string.
        request.insert(QStringLiteral("header"), w.options.value(QStringLiteral("header")));
        request.insert(QStringLiteral("text"), w.positional[2]);
        command.requests.append(request);
    } else if (name == QLatin1String("state")) {
        // With no options allowed, contactEvent() adds no state of its own; it comes from the
        // third argument instead.
        const Words w = splitOptions(words, {});
        requireCount(name, w.positional, 3, QStringLiteral("EMAIL NAME STATE"));
        QJsonObject request = contactEvent(QStringLiteral("OnUserStateChanged"), w);
        request.insert(QStringLiteral("state"), stateValue(w.positional[2]));
        command.requests.append(request);
    } else if (name == QLatin1String("local")) {
        const Words w = splitOptions(words, {});
        requireCount(name, w.positional, 1, QStringLiteral("STATE"));
        const QJsonValue state = stateValue(w.positional[0]);
        // The order matters: the first request changes the client's state silently, so that
        // handlers of the event sent next already find the new state in localState().
        command.requests.append(QJsonObject{{QStringLiteral("control"), QStringLiteral("setLocalState")},
                                            {QStringLiteral("state"), state}});
        command.requests.append(QJsonObject{{QStringLiteral("event"), QStringLiteral("OnLocalStateChangeResult")},
                                            {QStringLiteral("state"), state}});
    } else if (name == QLatin1String("app-invite") || name == QLatin1String("file-invite")) {
        const bool app = name == QLatin1String("app-invite");
        const Words w = splitOptions(words, {QStringLiteral("state")});
        requireCount(name, w.positional, 3,
                     app ? QStringLiteral("EMAIL NAME APP [--state STATE]")
                         : QStringLiteral("EMAIL NAME FILE [--state STATE]"));
        QJsonObject request = contactEvent(
            app ? QStringLiteral("OnAppInviteReceived") : QStringLiteral("OnFileTransferInviteReceived"), w);
        request.insert(app ? QStringLiteral("app") : QStringLiteral("file"), w.positional[2]);
        command.requests.append(request);
    } else if (name == QLatin1String("newer-client")) {
        const Words w = splitOptions(words, {});
        requireCount(name, w.positional, 1, QStringLiteral("URL"));
        command.requests.append(QJsonObject{{QStringLiteral("event"), QStringLiteral("OnNewerClientAvailable")},
                                            {QStringLiteral("url"), w.positional[0]}});
    } else if (name == QLatin1String("event")) {
        const Words w = splitOptions(words, {});
        requireCount(name, w.positional, 1, QStringLiteral("NAME"));
        // Matching ignores case, but the request gets the spelling of the known list: any capitals
        // typed by the user are replaced. An empty string afterwards means that no name matched.
        QString event;
        for (const QString& known : logOnlyEventNames()) {
            if (known.compare(w.positional[0], Qt::CaseInsensitive) == 0)
                event = known;
        }
        if (event.isEmpty()) {
            // Both texts go into one arg() call, so a %2 typed by the user is shown as typed and
            // not filled in.
            fail(QStringLiteral("\"%1\" is not an event that is only logged; those are: %2")
                     .arg(w.positional[0], logOnlyEventNames().join(QStringLiteral(", "))));
        }
        command.requests.append(QJsonObject{{QStringLiteral("event"), event}});
    } else if (name == QLatin1String("conversations")) {
        // Counts the raw words without splitOptions(), so anything after the command, options
        // included, is an error.
        requireCount(name, words, 0, QString());
        command.requests.append(QJsonObject{{QStringLiteral("control"), QStringLiteral("conversations")}});
        command.printConversations = true;
    } else if (name == QLatin1String("play") && context == Context::CommandLine) {
        requireCount(name, words, 1, QStringLiteral("FILE"));
        command.kind = Command::Kind::Play;
        command.playFile = words[0];
    } else if (name == QLatin1String("sleep") && context == Context::PlayFile) {
        requireCount(name, words, 1, QStringLiteral("SECONDS"));
        bool isNumber = false;
        const double seconds = words[0].toDouble(&isNumber);
        // The conversion also accepts inf and nan. A comparison with zero lets both pass, hence
        // the separate test for a finite number.
        if (!isNumber || !std::isfinite(seconds) || seconds < 0)
            fail(QStringLiteral("sleep needs a number of seconds, not \"%1\"").arg(words[0]));
        command.kind = Command::Kind::Sleep;
        command.sleepSeconds = seconds;
    } else if (name == QLatin1String("play")) {
        // Reached only in a play file, since the command line case was taken above; likewise sleep
        // below is reached only on the command line. They give a clearer message than "unknown
        // command".
        fail(QStringLiteral("play cannot be used inside a play file"));
    } else if (name == QLatin1String("sleep")) {
        fail(QStringLiteral("sleep is only for play files"));
    } else {
        fail(QStringLiteral("unknown command \"%1\"; try --help").arg(name));
    }
    return command;
}

QString SimulatorCommandParser::usage()
{
    return QStringLiteral("Usage: parlavox-sim [--socket PATH] COMMAND [ARGUMENTS]\n"
                          "Sends events to a running Parlavox that uses the simulated messenger client\n"
                          "(PARLAVOX_MESSENGER=sim) and waits for each to be handled.\n"
                          "\n"
                          "Commands:\n"
                          "  text EMAIL NAME TEXT [--header H] [--state STATE]   a contact sends a message\n"
                          "  state EMAIL NAME STATE                             a contact's state changes\n"
                          "  local STATE                                        the own state changes\n"
                          "  app-invite EMAIL NAME APP [--state STATE]          invitation to an application\n"
                          "  file-invite EMAIL NAME FILE [--state STATE]        a file is offered\n"
                          "  newer-client URL                                   a newer client is available\n"
                          "  event NAME                                         an event that is only logged\n"
                          "  conversations                                      addresses of opened conversations\n"
                          "  play FILE                                          the commands of FILE, one a line\n"
                          "\n"
                          "STATE is a number or a name such as online, away, be_right_back or MSTATE_BUSY.\n"
                          "A play file takes the commands above (without play) with shell quoting,\n"
                          "$'...' for control characters, \"sleep SECONDS\", # comments and blank lines.\n"
                          "The socket is --socket, else PARLAVOX_SIM_SOCKET, else\n"
                          "$XDG_RUNTIME_DIR/parlavox-sim.sock, else parlavox-sim.sock in a folder of\n"
                          "your own, ~/.cache/parlavox-runtime ($XDG_CACHE_HOME/parlavox-runtime).\n");
}

} // namespace parlavox
