/*
 * Reads the command line into a CommandLine value and writes the usage, version and help texts.
 * The tables at the top drive both sides: parse registers the options and actions from them, and
 * helpText prints the same entries, so the two agree. parse itself prints nothing and doesn't end
 * the program; it returns the request, or an error text, for the caller to act on. Unknown options
 * and stray arguments are refused before help, version or actions are looked at.
 */
#include "program/CommandLine.h"

#include "core/Version.h"

#include <QCommandLineParser>

namespace parlavox {

namespace {

struct OptionText
{
    // Written without dashes or spaces: parse and optionLabel split it at the commas and take each
    // piece as it is.
    const char* names; // comma-separated
    const char* valueName;
    const char* description;
};

constexpr OptionText kOptions[] = {
    {"h,help", nullptr, "show this help and exit"},
    {"version", nullptr, "show the version and exit"},
};

// The actions for the running instance, in the order --help lists them.
struct ActionOption
{
    // One name without dashes. It must differ from the names in the other option tables, because
    // QCommandLineParser doesn't add an option whose name is taken.
    const char* name;
    InstanceAction::Kind kind;
    // Null makes the action a plain flag; otherwise parse requires a value and the help shows this
    // placeholder after the name.
    const char* valueName;
    const char* description;
};

// An entry here is enough for parse to accept an action and for the help to list it. Repeat alone
// has further code in parse: its range of 1 to 4 is checked there, so a change of range has to be
// made in both places.
constexpr ActionOption kActions[] = {
    {"repeat", InstanceAction::Kind::Repeat, "N", "speak the Nth latest text again, N = 1 (newest) to 4, as Ctrl+Shift+N"},
    {"stop", InstanceAction::Kind::Stop, nullptr, "stop speaking at once, as the stop key (Scroll Lock)"},
    {"show", InstanceAction::Kind::Show, nullptr, "show the window and bring it to the front"},
    {"mute", InstanceAction::Kind::Mute, nullptr, "mute speech, as the tray menu's Mute"},
    {"unmute", InstanceAction::Kind::Unmute, nullptr, "end muting"},
    {"toggle-mute", InstanceAction::Kind::ToggleMute, nullptr, "switch muting on or off"},
    {"quit", InstanceAction::Kind::Quit, nullptr, "save the settings and end Parlavox"},
};

// Options QGuiApplication, QApplication and the xcb platform take for themselves.
constexpr const char* kQtValueOptions[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon", "qwindowtitle",
    "session", "display", "geometry", "title", "icon", "name", "style", "stylesheet", "qmljsdebugger", "dialogs",
    "fontengine",
};
// These take no value, so the word after one is read as an argument of its own.
constexpr const char* kQtFlagOptions[] = {"reverse", "widgetcount", "sync", "nograb", "dograb", "testability"};

struct VariableText
{
    const char* name;
    const char* description;
};

// Text for the help only; parse doesn't read these variables. A line break inside a description is
// indented by column, so it needs no spaces of its own.
constexpr VariableText kVariables[] = {
    {"PARLAVOX_MESSENGER", "purple (default: Pidgin or Finch on the session bus) or sim (the simulated client)"},
    {"PARLAVOX_PURPLE_WAIT_MS", "how long start-up waits for Pidgin or Finch, in milliseconds"},
    {"PARLAVOX_SIM_SOCKET", "the simulated client's socket (default parlavox-sim.sock beside the channel's)"},
    {"PARLAVOX_SIM_STATE", "the state the simulated client reports at start, e.g. online, offline"},
    {"PARLAVOX_SPEECH", "speechd (through speech-dispatcher) or espeak (espeak-ng inside Parlavox)"},
    {"PARLAVOX_AUDIO", "where espeak-ng's speech goes: pulse (default), null, or wav:DIR (one WAV file a text)"},
    {"PARLAVOX_MSGBOX", "auto: answer every message box on stderr instead of showing it"},
    {"PARLAVOX_MSGBOX_ANSWER", "yes, no or ok: the answer auto message boxes give"},
    {"PARLAVOX_DATA_DIR", "folder with Languages/, OrgLanguages/ and the default abbreviation list"},
    {"PARLAVOX_DEVELOPMENT", "1 shows the tools for language sources on the options pages"},
    {"XDG_CONFIG_HOME", "where the settings, the autostart entry and the lock go (default ~/.config)"},
    {"XDG_RUNTIME_DIR", "where the channel for actions lies; without it, or once it is gone, the private\n"
                        "folder parlavox-runtime in the cache folder (~/.cache/parlavox-runtime)"},
    {"XDG_CACHE_HOME", "the cache folder (default ~/.cache)"},
    {"DBUS_SESSION_BUS_ADDRESS", "the session bus of Pidgin or Finch, of desktop notifications and of the "
                                 "desktop's portal for global keys"},
    {"XDG_SESSION_TYPE", "wayland: global keys come from the desktop's GlobalShortcuts portal, not X11 grabs"},
    {"WAYLAND_DISPLAY", "set: a Wayland session, as XDG_SESSION_TYPE=wayland"},
    {"XDG_ACTIVATION_TOKEN", "with --show: the desktop's permission to raise the window, handed on (Wayland)"},
    {"SPEECHD_ADDRESS", "the speech-dispatcher to speak through (unset: the user's own, started when needed)"},
};

// Path and description. The installed data folder is a macro that has to be a string literal,
// since it is joined with the "/" after it at compile time.
constexpr const char* kFiles[][2] = {
    {"$XDG_CONFIG_HOME/Parlavox/registry.sqlite3", "the settings; parlavox-reg(1) reads and changes them"},
    {"$XDG_CONFIG_HOME/autostart/Parlavox.desktop", "the entry that starts Parlavox at login"},
    {"~/Documents/Parlavox/Parlavox.Lst", "the contact list"},
    {"~/Documents/Parlavox/Abbreviations.Txt", "the abbreviations and emoticons, and their spoken words"},
    {"~/Documents/Parlavox/DebugLogs/", "the debug log, YYYYMMDD.log a day"},
    {"~/Documents/Parlavox/Conversations/", "the conversation log, YYYYMMDD.log a day, readable by you only"},
    {PARLAVOX_INSTALLED_DATA_DIR "/", "the language files and the default abbreviation list"},
    {"$XDG_CONFIG_HOME/Parlavox/parlavox.lock", "held by the running Parlavox, one per home; names its process and channel"},
    {"$XDG_RUNTIME_DIR/parlavox.sock", "the running Parlavox's channel for actions (mode 0600)"},
    {"~/.cache/parlavox-runtime/", "the channel and the simulated client's socket without a runtime folder (0700)"},
};

// Lays out one entry of the help: the label indented by two, then the description from position
// width on. With width 26, "--repeat N" makes 12 characters and gets 14 spaces.
// DBUS_SESSION_BUS_ADDRESS makes exactly 26, which leaves no gap, so its description starts on the
// next line.
QString column(const QString& left, const char* right, int width)
{
    QString line = QStringLiteral("  ") + left;
    const QString indent(width, QLatin1Char(' '));
    line += line.size() < width ? QString(width - line.size(), QLatin1Char(' ')) : QStringLiteral("\n") + indent;
    // A description of more than one line keeps to its column.
    return line + QString::fromLatin1(right).replace(QLatin1Char('\n'), QStringLiteral("\n") + indent) +
           QLatin1Char('\n');
}

// Builds the label shown in the help: "h,help" becomes "-h, --help", and "repeat" with "N" becomes
// "--repeat N".
QString optionLabel(const char* names, const char* valueName)
{
    QStringList labels;
    for (const QString& name : QString::fromLatin1(names).split(QLatin1Char(',')))
        labels << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString label = labels.join(QStringLiteral(", "));
    if (valueName)
        label += QLatin1Char(' ') + QLatin1String(valueName);
    return label;
}

} // namespace

QString CommandLine::usageLine()
{
    return QStringLiteral("Usage: parlavox [--help | --version | ACTION] [/DEBUG]\n");
}

QString CommandLine::versionLine()
{
    return QStringLiteral("parlavox %1\n").arg(plainVersionText());
}

QString CommandLine::helpText()
{
    constexpr int width = 26;
    QString text = usageLine();
    text += QStringLiteral(
        "Speaks what your instant-messaging client reports: incoming messages with the\n"
        "sender's name, contacts' status changes, mail notices and your own sign-in state.\n"
        "With \"Speak notifications of these programs\" (General page) it also speaks the\n"
        "desktop notifications of the programs listed there (Signal, Element, Telegram,\n"
        "Slack, Thunderbird, ...) as messages from their summary.\n"
        "Parlavox lives in the notification area; its window holds all options.\n\n"
        "Options:\n");
    for (const OptionText& option : kOptions)
        text += column(optionLabel(option.names, option.valueName), option.description, width);
    // Listed by hand, not in kOptions, because the parser sees it as a positional argument.
    text += column(QStringLiteral("/DEBUG"), "write the debug log from the start (in any case: /debug too)", width);
    text += QStringLiteral(
        "\nActions, for the Parlavox that runs (bind them to keys in the desktop's settings);\n"
        "each ends with status 0 once Parlavox took it, 1 when it could not; none starts one:\n");
    for (const ActionOption& action : kActions)
        text += column(optionLabel(action.name, action.valueName), action.description, width);
    text += QStringLiteral(
        "The repeat keys, and with them --repeat, start switched off: tick \"Repeat keys\"\n"
        "on the window's Repeat keys page to switch them on. The stop key starts on\n"
        "(\"Scroll Lock stops speaking\" on the Speaking page).\n");
    text += QStringLiteral(
        "\nQt's own options (-platform, -display, -session, -style and the others every Qt\n"
        "program takes) work as Qt describes them.\n\nEnvironment:\n");
    for (const VariableText& variable : kVariables)
        text += column(QLatin1String(variable.name), variable.description, width);
    text += QStringLiteral("\nFiles:\n");
    // Paths can be too long for the column, so each description goes on a line below, indented by
    // 8. One arg call fills in all three values, so place markers in text already inserted aren't
    // looked for.
    for (const auto& file : kFiles)
        text += QStringLiteral("  %1\n%2%3\n").arg(QLatin1String(file[0]), QString(8, QLatin1Char(' ')),
                                                    QLatin1String(file[1]));
    text += QStringLiteral(
        "\nExit status: 0 on success, 1 when an action could not be taken or Parlavox fails,\n"
        "2 for a command line it does not understand.\n\n"
        "Report bugs at <" PARLAVOX_BUG_URL ">.\n");
    return text;
}

// Fills the result in a fixed order: option syntax, positional arguments, help, version, then
// actions. So "--help --stop" is a request for help, but "--help foo" is an error. Without any of
// them the request stays Run, also with /DEBUG alone.
CommandLine CommandLine::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Qt's options are single-dash words (-platform, -style): read them so, and --long alike.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionText& option : kOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(option.names).split(QLatin1Char(',')),
                                            QLatin1String(option.description)));
    for (const ActionOption& action : kActions) {
        parser.addOption(QCommandLineOption(QLatin1String(action.name), QLatin1String(action.description),
                                            action.valueName ? QLatin1String(action.valueName) : QString()));
    }
    // Registered so that the parser accepts them and takes the next word as their value. Without
    // this, "-platform xcb" would be an unknown option.
    for (const char* name : kQtValueOptions) {
        QCommandLineOption option(QLatin1String(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kQtFlagOptions) {
        QCommandLineOption option{QString::fromLatin1(name)};
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    CommandLine result;
    // Returns a copy of the result with the error set; debug keeps what was read before the
    // failure.
    auto fail = [&result](const QString& error) {
        result.request = Request::Error;
        result.error = error;
        return result;
    };
    // This call reports through its return value, where QCommandLineParser::process would print
    // and exit by itself.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    for (const QString& positional : parser.positionalArguments()) {
        // An argument that begins with a slash isn't an option to the parser, so /DEBUG comes
        // here, in any mix of capitals. Anything else is refused, not ignored.
        if (positional.compare(QLatin1String("/DEBUG"), Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("Unexpected argument '%1'.").arg(positional));
        result.debug = true;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        result.request = Request::Help;
        return result;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        result.request = Request::Version;
        return result;
    }
    for (const ActionOption& option : kActions) {
        const QString name = QLatin1String(option.name);
        if (!parser.isSet(name))
            continue;
        // Three ways to give too many: a second action from the table, a value action twice
        // ("--repeat 1 --repeat 2" has two values), and a flag twice, which has no values and is
        // counted by name instead.
        if (result.action || parser.values(name).size() > 1 || (!option.valueName && parser.optionNames().count(name) > 1))
            return fail(QStringLiteral("Give one action at a time."));
        InstanceAction action{option.kind, 0, {}};
        if (option.kind == InstanceAction::Kind::Repeat) {
            bool ok = false;
            action.repeatNumber = parser.value(name).toInt(&ok);
            // Both "x", where toInt fails, and "5" end here. The number stays counted from 1 in
            // the action.
            if (!ok || action.repeatNumber < 1 || action.repeatNumber > 4)
                return fail(QStringLiteral("--repeat takes a number from 1 to 4, not '%1'.").arg(parser.value(name)));
        }
        result.action = action;
    }
    if (result.action)
        result.request = Request::Action;
    return result;
}

} // namespace parlavox
