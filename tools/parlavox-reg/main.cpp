// parlavox-reg: reads and changes Parlavox's registry from the command line,
// after the manner of the reg tool, and moves keys in and out as REGEDIT4 text.

#include "core/ProgramError.h"
#include "core/Version.h"
#include "core/UserTextFile.h"
#include "RegeditText.h"
#include "settings/RegistryConstants.h"
#include "settings/RegistryStorage.h"
#include "settings/RegistryStorageError.h"
#include "settings/RegistryTransaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QtEndian>
#include <cstdio>
#include <optional>
#include <unistd.h>

using namespace parlavox;

namespace {

const char* const kUsageLine = "Usage: parlavox-reg COMMAND KEY|FILE [OPTIONS]\n";

const char* const kUsage =
    "Usage: parlavox-reg COMMAND KEY|FILE [OPTIONS]\n"
    "Reads and changes the Parlavox registry (XDG_CONFIG_HOME/Parlavox/registry.sqlite3).\n"
    "\n"
    "  query KEY [/v NAME | /ve]                     show a key's values and subkeys, or one value\n"
    "  add KEY [/v NAME | /ve] [/t TYPE] [/s SEP] [/d DATA] [/f]\n"
    "                                                create a key, or write a value (/f overwrites)\n"
    "  delete KEY [/v NAME | /ve | /va] [/f]         delete a key with all below it, or values\n"
    "  export KEY FILE [/y]                          write a key and all below it as REGEDIT4 text\n"
    "  import FILE                                   apply a REGEDIT4 file, all or nothing\n"
    "\n"
    "KEY begins with HKCU or HKEY_CURRENT_USER, HKCR or HKEY_CLASSES_ROOT, e.g. HKCU\\Software\\Parlavox.\n"
    "TYPE is REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_DWORD_BIG_ENDIAN, REG_BINARY\n"
    "or REG_NONE. A REG_DWORD is decimal or 0x hex; binary data is hex digits; the parts of a\n"
    "REG_MULTI_SZ are separated by SEP (default \\0). /ve names the unnamed default value.\n"
    "Without /f (or /y) a change that replaces or deletes something asks first, and is refused when\n"
    "there is no terminal to ask on.\n"
    "\n"
    "  --help                                        show this help\n"
    "  --version                                     show the version\n"
    "\n"
    "Exit status: 0 on success, 1 on an error, 2 for a command line it does not understand.\n";

// A command line the tool does not understand: status 2, with the usage line.
struct CommandLineError
{
    // main() shows this with the usage line and ends with status 2. A UsageError, thrown for a bad
    // key or bad data, ends with status 1 and no usage line.
    QString message;
};

// Read in both directions: typeName() finds the name for a number, and add() the number for a
// name. REG_LINK is here so that query can name it, though add() refuses to write it.
const QList<QPair<QString, qint32>> kTypes = {
    {QStringLiteral("REG_NONE"), REG_NONE},           {QStringLiteral("REG_SZ"), REG_SZ},
    {QStringLiteral("REG_EXPAND_SZ"), REG_EXPAND_SZ}, {QStringLiteral("REG_BINARY"), REG_BINARY},
    {QStringLiteral("REG_DWORD"), REG_DWORD},         {QStringLiteral("REG_DWORD_BIG_ENDIAN"), REG_DWORD_BIG_ENDIAN},
    {QStringLiteral("REG_LINK"), REG_LINK},           {QStringLiteral("REG_MULTI_SZ"), REG_MULTI_SZ},
};

void out(const QString& text)
{
    // Written as UTF-8 whatever the locale is. Callers supply their own line breaks here, while
    // err() adds one.
    std::fputs(text.toUtf8().constData(), stdout);
}

void err(const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

QString typeName(qint32 type)
{
    for (const auto& [name, number] : kTypes)
        if (number == type)
            return name;
    // A type outside the table still gets a readable name: 20 is shown as REG_0x14. The cast shows
    // a negative number as its 32-bit pattern.
    return QStringLiteral("REG_0x%1").arg(quint32(type), 0, 16);
}

QString dataText(const RegistryStorage::Data& data)
{
    // A copy, since the cases below trim it. Types without a case of their own, and numbers that
    // are not four bytes long, reach the hex digits at the end.
    QByteArray bytes = data.bytes;
    switch (data.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        // The closing zero is part of the stored bytes but not of the text. It is cut only if
        // present, as a value may be stored without it.
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        return QString::fromUtf8(bytes);
    case REG_MULTI_SZ: {
        // The zeros that end the last part and the list are dropped, and those between parts are
        // shown as a backslash and a 0. The bytes of "a", 0, "b", 0, 0 appear as a\0b, which is
        // also what add takes with its default separator.
        while (bytes.endsWith('\0'))
            bytes.chop(1);
        return QString::fromUtf8(bytes).replace(QChar(0), QStringLiteral("\\0"));
    }
    case REG_DWORD:
        if (bytes.size() == 4)
            return QStringLiteral("0x%1").arg(qFromLittleEndian<quint32>(bytes.constData()), 0, 16);
        break;
    case REG_DWORD_BIG_ENDIAN:
        if (bytes.size() == 4)
            return QStringLiteral("0x%1").arg(qFromBigEndian<quint32>(bytes.constData()), 0, 16);
        break;
    }
    return QString::fromLatin1(bytes.toHex().toUpper());
}

bool confirm(const QString& question)
{
    // Without a terminal the answer is no, so a script is refused rather than left waiting, and
    // has to pass /f or /y.
    if (!isatty(STDIN_FILENO))
        return false;
    // The question goes to stderr, which keeps it out of redirected output.
    std::fputs((question + QStringLiteral(" (Yes/No)? ")).toUtf8().constData(), stderr);
    char answer[64] = {};
    if (!std::fgets(answer, sizeof answer, stdin))
        return false;
    // Only the first character counts, in either case. An empty line or the end of the input means
    // no.
    return answer[0] == 'y' || answer[0] == 'Y';
}

std::optional<quint32> parseDword(const QString& text)
{
    bool ok = false;
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const quint32 value = t.mid(2).toUInt(&ok, 16);
        return ok ? std::optional<quint32>(value) : std::nullopt;
    }
    // Read as a wider signed number, so that both signed and unsigned 32-bit values fit. The range
    // runs from the lowest signed to the highest unsigned one, and negative numbers wrap: -1
    // becomes 0xffffffff. 4294967296 is refused instead of being cut to 0. Base 10 is fixed, so
    // 010 is ten.
    const qint64 value = t.toLongLong(&ok);
    if (!ok || value < -2147483648LL || value > 4294967295LL)
        return std::nullopt;
    return quint32(value);
}

RegistryStorage::Data parseData(qint32 type, const QString& data, const QString& separator)
{
    // The bytes are built as they are stored, with the closing zeros and byte order that
    // dataText() expects when it shows them.
    RegistryStorage::Data result{type, {}};
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        result.bytes = data.toUtf8() + '\0';
        break;
    case REG_MULTI_SZ:
        // Each part gets its own zero and one more ends the list, so a\0b with the default
        // separator is stored as "a", 0, "b", 0, 0. Empty parts are skipped, because an empty
        // string in the middle would read as the end of the list. With no data a single zero
        // remains.
        for (const QString& part : data.split(separator, Qt::SkipEmptyParts))
            result.bytes += part.toUtf8() + '\0';
        result.bytes += '\0';
        break;
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
        // Empty data is not a number, so a REG_DWORD without /d is refused and not stored as 0.
        const auto number = parseDword(data);
        if (!number)
            throw UsageError{QStringLiteral("'%1' is not a REG_DWORD number").arg(data)};
        // Both types hold the same four bytes in opposite order: 16 is 10 00 00 00 as REG_DWORD
        // and 00 00 00 10 as REG_DWORD_BIG_ENDIAN.
        result.bytes.resize(4);
        if (type == REG_DWORD)
            qToLittleEndian(*number, result.bytes.data());
        else
            qToBigEndian(*number, result.bytes.data());
        break;
    }
    default: {
        // REG_BINARY and REG_NONE arrive here. fromHex() passes over characters that are not
        // digits, so they are checked first; otherwise a typing error would store different bytes
        // without a word. Two digits make a byte, so an odd count is refused as well: 0aff gives
        // two bytes and 0af an error.
        const QByteArray hex = data.toLatin1();
        if (hex.size() % 2 || !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(uchar(c)); }))
            throw UsageError{QStringLiteral("'%1' is not a list of hexadecimal bytes").arg(data)};
        result.bytes = QByteArray::fromHex(hex);
    }
    }
    return result;
}

// Options after the command's positional arguments.
struct Options
{
    QStringList positional;
    // Unset means that the command is about the key itself, an empty string means the default
    // value (/ve), and other text names a value (/v).
    std::optional<QString> valueName;
    bool allValues = false;
    QString type = QStringLiteral("REG_SZ");
    QString data;
    // Tells /d with an empty text from no /d at all, which data alone cannot.
    bool hasData = false;
    // Two characters, a backslash and a 0, as they are typed on the command line, not a zero
    // character.
    QString separator = QStringLiteral("\\0");
    bool force = false;
};

Options parseOptions(const QStringList& args)
{
    Options options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString arg = args.at(i);
        const QString lower = arg.toLower();
        // Moves i past the value it returns, so that value is not read as an option: /d /f stores
        // the text /f and does not set force. At the end of the arguments it throws.
        const auto next = [&]() {
            if (i + 1 >= args.size())
                throw UsageError{QStringLiteral("%1 needs a value").arg(arg)};
            return args.at(++i);
        };
        // Options match in any case, and when one is repeated the last value counts. Further down,
        // an unmatched argument with a leading slash is an unknown option only if it has at most
        // three characters; longer ones are positional, which lets import and export take absolute
        // paths such as /tmp/a.reg.
        if (lower == QLatin1String("/v"))
            options.valueName = next();
        else if (lower == QLatin1String("/ve"))
            options.valueName = QString();
        else if (lower == QLatin1String("/va"))
            options.allValues = true;
        else if (lower == QLatin1String("/t"))
            options.type = next().toUpper();
        else if (lower == QLatin1String("/d")) {
            options.data = next();
            options.hasData = true;
        } else if (lower == QLatin1String("/s"))
            options.separator = next();
        else if (lower == QLatin1String("/f") || lower == QLatin1String("/y"))
            options.force = true;
        else if (arg.startsWith(QLatin1Char('/')) && arg.size() <= 3)
            throw CommandLineError{QStringLiteral("Unknown option %1").arg(arg)};
        else if (arg.startsWith(QLatin1String("--")))
            throw CommandLineError{QStringLiteral("Unknown option %1").arg(arg)};
        else
            options.positional << arg;
    }
    return options;
}

int query(RegistryStorage& storage, const Options& options)
{
    if (options.positional.size() != 1)
        throw CommandLineError{QStringLiteral("query takes one KEY")};
    const KeyName key = parseKey(options.positional.at(0));
    // No list at all means that the key does not exist; an empty list is a key without values,
    // which is shown by its name alone.
    const auto names = storage.valueNames(key.root, key.path);
    if (!names) {
        err(QStringLiteral("ERROR: The key %1 does not exist.").arg(key.full()));
        return 1;
    }
    // The output is gathered here and printed at the end, so a query for a missing value prints
    // only its error.
    QString text = QLatin1Char('\n') + key.full() + QLatin1Char('\n');
    // Appends one value to the text, or returns false if the key has no such value.
    const auto line = [&](const QString& name) {
        const auto data = storage.value(key.root, key.path, name);
        if (!data)
            return false;
        // Shown as stored, whatever case it was asked for in.
        QString stored = name;
        // Finds the spelling in the key's own list, so asking for /v NAME shows "Name" if that is
        // how it was written. A name without a match is shown as it was asked for.
        for (const QString& candidate : *names)
            if (candidate.compare(name, Qt::CaseInsensitive) == 0)
                stored = candidate;
        text += QStringLiteral("    %1    %2    %3\n").arg(valueLabel(stored), typeName(data->type), dataText(*data));
        return true;
    };
    if (options.valueName) {
        if (!line(*options.valueName)) {
            err(QStringLiteral("ERROR: The value %1 does not exist in %2.")
                    .arg(valueLabel(*options.valueName), key.full()));
            return 1;
        }
    } else {
        // Without /v or /ve the values come first, then the full names of the direct subkeys;
        // deeper keys are not listed.
        for (const QString& name : *names)
            line(name);
        const QStringList subkeys = storage.subkeyNames(key.root, key.path).value_or(QStringList());
        if (!subkeys.isEmpty())
            text += QLatin1Char('\n');
        for (const QString& subkey : subkeys)
            text += key.child(subkey).full() + QLatin1Char('\n');
    }
    out(text);
    return 0;
}

int add(RegistryStorage& storage, const Options& options)
{
    if (options.positional.size() != 1)
        throw CommandLineError{QStringLiteral("add takes one KEY")};
    const KeyName key = parseKey(options.positional.at(0));
    // Without a value name the command only creates the key. Data given without a name is an
    // error, as it would otherwise be dropped silently.
    if (!options.valueName) {
        if (options.hasData)
            throw UsageError{QStringLiteral("/d needs /v NAME or /ve")};
        if (!storage.createKey(key.root, key.path)) {
            err(QStringLiteral("ERROR: The key %1 cannot be created.").arg(key.full()));
            return 1;
        }
        out(QStringLiteral("The operation completed successfully.\n"));
        return 0;
    }
    qint32 type = -1;
    // The type was put in upper case by parseOptions(), so a plain comparison is enough. An
    // unknown name leaves type at -1.
    for (const auto& [name, number] : kTypes)
        if (name == options.type)
            type = number;
    if (type < 0 || type == REG_LINK)
        throw UsageError{QStringLiteral("'%1' is not a type this tool writes").arg(options.type)};
    // Parsed before the question below, so bad data is reported without asking the user to confirm
    // an overwrite.
    const RegistryStorage::Data data = parseData(type, options.data, options.separator);
    // The order matters: with /f nothing is looked up or asked, and without it the question comes
    // only if the value is already there.
    if (!options.force && storage.value(key.root, key.path, *options.valueName) &&
        !confirm(QStringLiteral("Value %1 exists, overwrite").arg(valueLabel(*options.valueName)))) {
        err(QStringLiteral("ERROR: The value %1 exists; nothing was changed (use /f to overwrite it).")
                .arg(valueLabel(*options.valueName)));
        return 1;
    }
    if (!storage.setValue(key.root, key.path, *options.valueName, data)) {
        err(QStringLiteral("ERROR: The value %1 cannot be written: %2")
                .arg(valueLabel(*options.valueName), storage.errorString()));
        return 1;
    }
    out(QStringLiteral("The operation completed successfully.\n"));
    return 0;
}

int remove(RegistryStorage& storage, const Options& options)
{
    if (options.positional.size() != 1)
        throw CommandLineError{QStringLiteral("delete takes one KEY")};
    const KeyName key = parseKey(options.positional.at(0));
    const auto names = storage.valueNames(key.root, key.path);
    if (!names) {
        err(QStringLiteral("ERROR: The key %1 does not exist.").arg(key.full()));
        return 1;
    }
    // The values to delete. /va takes all the names in the key and wins over /v and /ve; with none
    // of these options the list stays empty and the key itself is meant.
    QStringList doomed;
    if (options.allValues)
        doomed = *names;
    else if (options.valueName)
        doomed << *options.valueName;
    const QString what = doomed.isEmpty() ? QStringLiteral("the key %1 and everything below it").arg(key.full())
                                          : QStringLiteral("%1 value(s) of %2").arg(doomed.size()).arg(key.full());
    if (!options.force && !confirm(QStringLiteral("Permanently delete %1").arg(what))) {
        err(QStringLiteral("ERROR: Nothing was deleted (use /f to delete without asking)."));
        return 1;
    }
    // The list is also empty when /va meets a key without values. The test of allValues keeps that
    // case from deleting the whole tree.
    if (doomed.isEmpty() && !options.allValues) {
        if (!storage.deleteTree(key.root, key.path)) {
            err(QStringLiteral("ERROR: The key %1 cannot be deleted.").arg(key.full()));
            return 1;
        }
    }
    for (const QString& name : doomed) {
        // The first result other than Done ends the command with status 1, and the values after it
        // are not tried.
        if (storage.deleteValue(key.root, key.path, name) != RegistryStorage::Deleted::Done) {
            err(QStringLiteral("ERROR: The value %1 cannot be deleted from %2.").arg(valueLabel(name), key.full()));
            return 1;
        }
    }
    out(QStringLiteral("The operation completed successfully.\n"));
    return 0;
}

int exportTo(RegistryStorage& storage, const Options& options)
{
    if (options.positional.size() != 2)
        throw CommandLineError{QStringLiteral("export takes KEY and FILE")};
    const KeyName key = parseKey(options.positional.at(0));
    const QString fileName = options.positional.at(1);
    // exportKey() would write a missing key as an empty one, so this check has to come before it.
    if (!storage.keyExists(key.root, key.path)) {
        err(QStringLiteral("ERROR: The key %1 does not exist.").arg(key.full()));
        return 1;
    }
    if (!options.force && QFile::exists(fileName) &&
        !confirm(QStringLiteral("File %1 already exists. Overwrite it").arg(fileName))) {
        err(QStringLiteral("ERROR: %1 exists; nothing was written (use /y to overwrite it).").arg(fileName));
        return 1;
    }
    // The header and a blank line, in the form that regeditHeader() accepts when the file is
    // imported again.
    QString text = QStringLiteral("REGEDIT4\r\n\r\n");
    exportKey(storage, key, text);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // export leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        err(QStringLiteral("ERROR: Cannot write %1: %2").arg(fileName, file.errorString()));
        return 1;
    }
    out(QStringLiteral("The operation completed successfully.\n"));
    return 0;
}

// Takes the database and not a storage, unlike the other commands, because its storage has to be
// built on the transaction.
int importFrom(const RegistryDatabase& database, const Options& options)
{
    if (options.positional.size() != 1)
        throw CommandLineError{QStringLiteral("import takes one FILE")};
    const QString fileName = options.positional.at(0);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("ERROR: Cannot read %1: %2").arg(fileName, file.errorString()));
        return 1;
    }
    const QStringList lines = splitTextLines(decodeUserText(file.readAll()));
    // The header is checked before the transaction begins, so a file of another kind does not
    // touch the registry.
    const auto first = regeditHeader(lines);
    if (!first) {
        err(QStringLiteral("ERROR: %1 is not a REGEDIT4 registry file.").arg(fileName));
        return 1;
    }
    RegistryTransaction transaction(database);
    // Built on the transaction's database so that the imported lines belong to it. On a failure
    // the function returns without reaching commit(), and the message that nothing was imported
    // rests on that. An exception from the storage skips the commit in the same way.
    RegistryStorage storage(transaction.database());
    if (const auto failure = importRegeditLines(storage, lines, *first)) {
        err(QStringLiteral("ERROR: %1, line %2: %3. Nothing was imported.")
                .arg(fileName)
                .arg(failure->lineNumber)
                .arg(failure->message));
        return 1;
    }
    transaction.commit();
    out(QStringLiteral("The operation completed successfully.\n"));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // These are found wherever they stand, even as the value of another option: add KEY /v --help
    // shows the help and changes nothing. Both return before the database object is created.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h")) ||
        args.contains(QLatin1String("/?"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.contains(QLatin1String("--version"))) {
        std::fputs(qPrintable(QStringLiteral("parlavox-reg %1\n").arg(plainVersionText())), stdout);
        return 0;
    }
    // Returns the exit status, so that callers can report the error and leave in one step.
    const auto usageError = [](const QString& message) {
        err(QStringLiteral("parlavox-reg: ") + message);
        std::fputs(kUsageLine, stderr);
        err(QStringLiteral("Try 'parlavox-reg --help' for more information."));
        return 2;
    };
    if (args.isEmpty())
        return usageError(QStringLiteral("no command given"));
    // Removed from the list, so parseOptions() sees only what follows the command. Lower case lets
    // QUERY work like query.
    const QString command = args.takeFirst().toLower();
    // Declared outside the try block, because the recovery notice is taken from it after the
    // handlers have run.
    RegistryDatabase database;
    int status = 1;
    try {
        // Options are parsed before the command is looked at, so a wrong option is reported even
        // when the command is unknown too.
        const Options options = parseOptions(args);
        RegistryStorage storage(database);
        if (command == QLatin1String("query"))
            status = query(storage, options);
        else if (command == QLatin1String("add"))
            status = add(storage, options);
        else if (command == QLatin1String("delete"))
            status = remove(storage, options);
        else if (command == QLatin1String("export"))
            status = exportTo(storage, options);
        else if (command == QLatin1String("import"))
            status = importFrom(database, options);
        else
            throw CommandLineError{(command.startsWith(QLatin1Char('-')) ? QStringLiteral("Unknown option '%1'")
                                                                          : QStringLiteral("Unknown command '%1'"))
                                       .arg(command)};
    } catch (const CommandLineError& error) {
        // Only this kind of error gives status 2; the handlers below give 1, the same status the
        // commands return for a failure they report themselves.
        status = usageError(error.message);
    } catch (const UsageError& error) {
        err(QStringLiteral("ERROR: ") + error.message);
        status = 1;
    } catch (const RegistryStorageError& error) {
        err(QStringLiteral("ERROR: ") + error.message());
        status = 1;
    } catch (const ProgramError& error) {
        err(QStringLiteral("ERROR: ") + error.description());
        status = 1;
    }
    // Taken after the command, whether it succeeded or not. The notice goes to stderr and leaves
    // the exit status as it is.
    const QString notice = database.takeRecoveryNotice();
    if (!notice.isEmpty())
        err(notice);
    return status;
}
