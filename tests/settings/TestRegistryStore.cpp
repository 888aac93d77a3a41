/*
 * Tests a Windows-style registry whose values live in an SQLite file, with start-up programs kept
 * as desktop entries. Values are written through the registry functions, the raw storage layer or
 * the command-line tool, then read back by another of these paths or checked as files on disk, so
 * that the layers are held to the same data. The tests share one temporary folder and one database
 * object, both renewed before a test function or data row runs. XDG_CONFIG_HOME points into that
 * folder, which is how databases built without a path, and the tool's child processes, reach the
 * same data. Expected failures are caught as ProgramError and compared by number, text and source.
 */
#include "core/ProgramError.h"
#include "settings/Registry.h"
#include "settings/RegistryStorage.h"
#include "settings/RegistryTransaction.h"
#include "settings/cRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace parlavox;

namespace {

// The ordinary section that store() opens by default. A test that needs it to exist writes a value
// there first.
const QString kSection = QStringLiteral("Software\\Parlavox\\General");
// Values under this key end up as desktop entries in the autostart folder: the value Parlavox
// becomes Parlavox.desktop.
const QString kRunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

// Keeps the nine permission bits only, so the result compares directly with an octal number such
// as 0600. A path that cannot be examined gives -1, which equals no mode.
int fileMode(const QString& path)
{
    // The struct keyword is needed because stat is also the name of the function called below.
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// The key and value of each line of a desktop entry's main group, escapes
// (\s, \n, \t, \r, \\) undone.
QList<std::pair<QString, QString>> desktopEntryValues(const QString& path)
{
    QFile file(path);
    // A file that cannot be read gives an empty list, so a caller's contains() check fails instead
    // of passing by accident.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<std::pair<QString, QString>> values;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // Splits at the first equals sign, so a value may hold more of them. Group headings and
        // blank lines have none and are passed over.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        QString value;
        const QString raw = line.mid(equals + 1);
        // Decodes from left to right, taking a backslash together with the character after it. The
        // raw text a\sb becomes "a b", while a\\sb becomes a\sb: the first backslash uses up the
        // second, and the s that follows is plain text. A replace per escape would get the second
        // case wrong.
        for (qsizetype i = 0; i < raw.size(); ++i) {
            // A backslash at the very end has no partner and is kept as it is, which also keeps
            // the read of the next character inside the string.
            if (raw.at(i) != QLatin1Char('\\') || i + 1 == raw.size()) {
                value += raw.at(i);
                continue;
            }
            const QChar next = raw.at(++i);
            // A character with no special meaning after a backslash stands for itself; that branch
            // is also what turns a doubled backslash into one.
            value += next == QLatin1Char('s')   ? QChar(u' ')
                     : next == QLatin1Char('n') ? QChar(u'\n')
                     : next == QLatin1Char('t') ? QChar(u'\t')
                     : next == QLatin1Char('r') ? QChar(u'\r')
                                                : next;
        }
        values.append({line.left(equals), value});
    }
    return values;
}

} // namespace

// Qt Test finds the private slots by name, calls init() ahead of a test function and of its data
// rows, and takes the rows from the slot of the same name ending in _data. Rows therefore start
// with an empty folder and cannot see values left by an earlier one.
class TestRegistryStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after m_dir so that it is destroyed first, while the folder with its file still
    // exists.
    std::unique_ptr<RegistryDatabase> m_database;

    QString configHome() const { return m_dir->path() + QStringLiteral("/config"); }
    // Opening a section does not create its key: keys() finds the key missing until CreateKey() is
    // called. Two calls with the same section give separate objects over the same stored data.
    cRegistry store(const QString& section = kSection) const { return OpenRegistrySection(*m_database, section); }
    // Reads below the conversions, giving the stored type and bytes as they are, or an empty
    // optional when the value is missing. Tests use it to tell what was written from what a read
    // makes of it.
    std::optional<RegistryStorage::Data> raw(const QString& section, const QString& name) const
    {
        return RegistryStorage(*m_database).value(HKEY_CURRENT_USER, section, name);
    }
    // Runs the command-line tool as a child process. The child inherits XDG_CONFIG_HOME from
    // init(), so it works on the same registry as the test. A crash gives -1, which cannot be
    // mistaken for an exit code of the tool.
    static int reg(const QStringList& args, QByteArray* output = nullptr)
    {
        QProcess process;
        // Error messages arrive in the same buffer as normal output, so a test can look for either
        // in one place.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(PARLAVOX_BINARY_DIR "/bin/parlavox-reg"), args);
        process.waitForFinished(60000);
        // Replaces what the caller's buffer held, so one buffer can serve several calls in a row.
        if (output)
            *output = process.readAll();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // Turns a raised ProgramError into a value that QCOMPARE can take apart. When the action
    // succeeds the result has number 0, so a test that expects 26001 fails with a readable
    // difference. Exceptions of another type pass through.
    static ProgramError errorOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const ProgramError& error) {
            return error;
        }
        return ProgramError(0, QStringLiteral("nothing was raised"));
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Set before the database is constructed, because the default constructor is given no path
        // and the expected location lies under this folder.
        qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
        m_database = std::make_unique<RegistryDatabase>();
    }

    void defaultPathsFollowXdgConfigHome()
    {
        QCOMPARE(m_database->path(), configHome() + QStringLiteral("/Parlavox/registry.sqlite3"));
        QCOMPARE(m_database->autostartFolder(), configHome() + QStringLiteral("/autostart"));
        auto general = store();
        // The write comes before the mode checks so that there is a file and a folder to examine.
        // Both must be closed to group and others.
        SetRegistryValue(QStringLiteral("1"), general, QStringLiteral("Debug"), 1, REG_SZ);
        QCOMPARE(fileMode(m_database->path()), 0600);
        QCOMPARE(fileMode(configHome() + QStringLiteral("/Parlavox")), 0700);
    }

    // The first word of an operation picks the action in errorTexts() and the rest is the section
    // to open. Descriptions are compared exactly, including the closing quote that several of them
    // end without. The numbers inside them are root keys as signed 32-bit integers: -2147483647 is
    // 0x80000001, the current user, and -2147483648 is 0x80000000, the classes root.
    void errorTexts_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("withSource");
        // After C++ unescaping the section is Bad\\Path, with two backslashes in a row and so an
        // empty key name between them, which cannot be created.
        QTest::newRow("create key") << "CreateKey Bad\\\\Path" << 26001 << "Failed to create registry Key: 'Bad\\\\Path"
                                    << true;
        QTest::newRow("delete missing key")
            << "DeleteKey Software\\Missing" << 26001
            << "Failed to delete registry Key: '-2147483647',Section: 'Software\\Missing" << true;
        QTest::newRow("delete key of classes root")
            << "DeleteKeyHKCR .none" << 26001 << "Failed to delete registry Key: '-2147483648',Section: '.none" << true;
        QTest::newRow("delete value, no key")
            << "DeleteValue Software\\Missing" << 26001
            << "Failed to open key '-2147483647',Section: 'Software\\Missing' for delete access" << true;
        // The section exists here, unlike in the row before, so the failure comes from the value
        // and the text names it.
        QTest::newRow("delete missing value")
            << "DeleteValue Software\\Parlavox\\General" << 26001
            << "Failed to delete registry Key: '-2147483647',Section: 'Software\\Parlavox\\General',Key: 'Nothing"
            << true;
        QTest::newRow("write, key cannot be created")
            << "Write Bad\\\\Path" << 26001
            << "Failed to set registry value Key: '-2147483647',Section: 'Bad\\\\Path',Key: 'Nothing' to value: 'abc'"
            << true;
        // The one row that expects neither a description nor a source.
        QTest::newRow("write binary of a text") << "WriteBinaryText" << 26001 << "" << false;
        // The number does not fit a signed int as written, so the cast turns it into the negative
        // value that number() returns.
        QTest::newRow("write a type that cannot be written")
            << "WriteMultiSz" << int(0x800469A9u)
            << "Failed to set registry value Key: '-2147483647',Section: 'Software\\Parlavox\\General',Key: "
               "'Nothing' to value: 'abc'"
            << true;
    }
    void errorTexts()
    {
        QFETCH(QString, operation);
        QFETCH(int, number);
        QFETCH(QString, description);
        QFETCH(bool, withSource);
        auto general = store();
        // Makes the General key exist. Without it the row that deletes a missing value would fail
        // on the key and give the other text.
        SetRegistryValue(QStringLiteral("x"), general, QStringLiteral("Other"), 1, REG_SZ);
        const QString verb = operation.section(QLatin1Char(' '), 0, 0);
        // Operations without a second word leave this section empty. Their branches below write
        // through general instead, so the empty section is not used for them.
        cRegistry registry = store(operation.section(QLatin1Char(' '), 1));
        // DeleteValue() takes no name and works on the value key set beforehand.
        registry.setValueKey(QStringLiteral("Nothing"));
        // A verb that matches no branch raises nothing, and errorOf() then returns number 0, so a
        // misspelt row fails instead of passing.
        const ProgramError error = errorOf([&] {
            if (verb == QLatin1String("CreateKey"))
                registry.CreateKey();
            else if (verb == QLatin1String("DeleteKey"))
                registry.DeleteKey();
            else if (verb == QLatin1String("DeleteKeyHKCR")) {
                registry.setClassKey(HKEY_CLASSES_ROOT);
                registry.DeleteKey();
            } else if (verb == QLatin1String("DeleteValue"))
                registry.DeleteValue();
            else if (verb == QLatin1String("Write"))
                SetRegistryValue(QStringLiteral("abc"), registry, QStringLiteral("Nothing"), 1, REG_SZ);
            else if (verb == QLatin1String("WriteBinaryText"))
                SetRegistryValue(QStringLiteral("abc"), general, QStringLiteral("Nothing"), 6, REG_BINARY);
            else if (verb == QLatin1String("WriteMultiSz"))
                SetRegistryValue(QStringLiteral("abc"), general, QStringLiteral("Nothing"), 1, REG_MULTI_SZ);
        });
        QCOMPARE(error.number(), number);
        QCOMPARE(error.description(), description);
        // The source is made of the program's own base name and the class name, so it has to be
        // built at run time rather than written into the table.
        const QString source = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".cRegistry";
        QCOMPARE(error.source(), withSource ? source : QString());
    }

    void enumerateSectionsOnBrokenDatabase()
    {
        // A folder where the file should be: the database cannot be opened at all.
        QDir().mkpath(m_dir->path() + QStringLiteral("/folder.sqlite3"));
        cRegistry registry(RegistryDatabase(m_dir->path() + QStringLiteral("/folder.sqlite3")));
        registry.setClassKey(HKEY_CURRENT_USER);
        registry.setSectionKey(QStringLiteral("Software"));
        QStringList names;
        int count = 0;
        // Listing sections reports the unopenable file under its own number and names the file,
        // while the plain read below gives the general 26001.
        const ProgramError error = errorOf([&] { registry.EnumerateSections(names, count); });
        QCOMPARE(error.number(), int(0x800469AAu));
        QVERIFY2(error.description().contains(QStringLiteral("folder.sqlite3")), qPrintable(error.description()));
        // A read on a database that cannot be opened is an error, not an empty value.
        QCOMPARE(errorOf([&] { registry.Value(); }).number(), 26001);
    }

    // Lists the default for a kind when there is nothing to read. The same results are expected
    // whether only the value is missing or the whole key. Kind 0 stands out: a missing value reads
    // as true, although a stored "0" reads as false in conversions(). Kind 7 gives an invalid
    // QVariant.
    void missingValues_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("expected");
        for (const QString& section : {kSection, QStringLiteral("Software\\NoSuchKey")}) {
            const QByteArray where = section == kSection ? "missing value, kind " : "missing key, kind ";
            QTest::newRow(where + "0") << section << 0 << QVariant(true);
            QTest::newRow(where + "1") << section << 1 << QVariant(QString());
            QTest::newRow(where + "2") << section << 2 << QVariant(qint32(0));
            QTest::newRow(where + "3") << section << 3 << QVariant(qint64(0));
            QTest::newRow(where + "4") << section << 4 << QVariant(qint16(0));
            QTest::newRow(where + "5") << section << 5 << QVariant(0.0f);
            QTest::newRow(where + "6") << section << 6 << QVariant(QString());
            QTest::newRow(where + "7") << section << 7 << QVariant();
        }
    }
    void missingValues()
    {
        QFETCH(QString, section);
        QFETCH(int, kind);
        QFETCH(QVariant, expected);
        auto general = store();
        // Creates kSection with a different value in it, so the rows for a missing value meet an
        // existing key.
        SetRegistryValue(QStringLiteral("x"), general, QStringLiteral("Other"), 1, REG_SZ);
        auto registry = store(section);
        const QVariant value = GetRegistryValue(registry, QStringLiteral("Missing"), kind, REG_DWORD);
        // Types are compared on their own because QVariant treats equal numbers of different types
        // as equal: a qint32 0 would pass for a qint64 0.
        QCOMPARE(value.typeId(), expected.typeId());
        QCOMPARE(value, expected);
        QCOMPARE(registry.ValueType(), REG_DWORD); // nothing read, nothing replaced
    }

    // Pairs a stored value with the kind asked for on reading. Currency is a qint64 counting
    // ten-thousandths, so "1.25" becomes 12500. Halves round to the even neighbour, so "2.5"
    // becomes 2 and not 3.
    void conversions_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("expected"); // an int error number when the read raises
        QTest::addColumn<bool>("raises");
        QTest::newRow("text 0 as boolean") << QVariant("0") << REG_SZ << 0 << QVariant(false) << false;
        QTest::newRow("text 1 as boolean") << QVariant("1") << REG_SZ << 0 << QVariant(true) << false;
        // Text that is not a number still reads as true for kind 0, while the same sort of text
        // raises error 13 for kind 2 further down.
        QTest::newRow("word as boolean") << QVariant("yes") << REG_SZ << 0 << QVariant(true) << false;
        QTest::newRow("dword 0 as boolean") << QVariant(0) << REG_DWORD << 0 << QVariant(false) << false;
        QTest::newRow("dword as text") << QVariant(1234) << REG_DWORD << 1 << QVariant("1234") << false;
        QTest::newRow("text as int") << QVariant(" 42 ") << REG_SZ << 2 << QVariant(qint32(42)) << false;
        QTest::newRow("text as currency") << QVariant("1.25") << REG_SZ << 3 << QVariant(qint64(12500)) << false;
        QTest::newRow("text as short, rounded to even")
            << QVariant("2.5") << REG_SZ << 4 << QVariant(qint16(2)) << false;
        QTest::newRow("text as float") << QVariant("0.5") << REG_SZ << 5 << QVariant(0.5f) << false;
        QTest::newRow("dword as read") << QVariant(-7) << REG_DWORD << 6 << QVariant(qint32(-7)) << false;
        QTest::newRow("word as int") << QVariant("seven") << REG_SZ << 2 << QVariant(13) << true;
        // 40000 is above 32767, the largest qint16, so the read must raise error 6 rather than
        // wrap round to a negative number.
        QTest::newRow("too big for short") << QVariant(40000) << REG_DWORD << 4 << QVariant(6) << true;
        // An unknown kind does not raise: it gives an invalid QVariant even though the value
        // exists.
        QTest::newRow("kind 9") << QVariant("x") << REG_SZ << 9 << QVariant() << false;
    }
    void conversions()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, type);
        QFETCH(int, kind);
        QFETCH(QVariant, expected);
        QFETCH(bool, raises);
        auto registry = store();
        SetRegistryValue(stored, registry, QStringLiteral("Value"), 1, type);
        // In these rows expected holds the error number and not a value, so the comparison of type
        // and value below must not be reached.
        if (raises) {
            QCOMPARE(errorOf([&] { GetRegistryValue(registry, QStringLiteral("Value"), kind, type); }).number(),
                     expected.toInt());
            return;
        }
        const QVariant value = GetRegistryValue(registry, QStringLiteral("Value"), kind, type);
        QCOMPARE(value.typeId(), expected.typeId());
        QCOMPARE(value, expected);
    }

    // The rows pin down when text written as REG_SZ is stored as REG_EXPAND_SZ: when two percent
    // signs have at least one character between them, whether or not that names a variable. So
    // "50% or 60%" changes type but reads back unchanged, while "a%%b" keeps REG_SZ.
    void expandRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("storedType");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("variable") << "%PARLAVOX_TEST_VAR%\\x" << REG_EXPAND_SZ << "expanded\\x";
        QTest::newRow("single percent") << "100% sure" << REG_SZ << "100% sure";
        QTest::newRow("adjacent percents") << "a%%b" << REG_SZ << "a%%b";
        QTest::newRow("one character between") << "%q%" << REG_EXPAND_SZ << "%q%";
        // The first percent sign has nothing before the second and stays as text. The second and
        // third then enclose the name, giving "%expanded".
        QTest::newRow("adjacent then a later one") << "%%PARLAVOX_TEST_VAR%" << REG_EXPAND_SZ << "%expanded";
        QTest::newRow("separated, unknown name") << "50% or 60%" << REG_EXPAND_SZ << "50% or 60%";
        // An unknown name keeps its opening percent sign and its text, but its closing sign is
        // free to open the next name. That is why only one percent sign is left in the result.
        QTest::newRow("unknown then known")
            << "%NO_SUCH_VAR_PX%PARLAVOX_TEST_VAR%" << REG_EXPAND_SZ << "%NO_SUCH_VAR_PXexpanded";
    }
    void expandRule()
    {
        QFETCH(QString, text);
        QFETCH(int, storedType);
        QFETCH(QString, readBack);
        // Expansion happens on reading, in this process, so the variable has to be in this
        // process's environment.
        qputenv("PARLAVOX_TEST_VAR", "expanded");
        auto registry = store();
        SetRegistryValue(text, registry, QStringLiteral("Text"), 1, REG_SZ);
        QCOMPARE(raw(kSection, QStringLiteral("Text"))->type, storedType);
        // The bytes hold the text before expansion, in UTF-8 with a closing NUL. Storing the
        // expanded text would freeze the variable's value at the time of writing.
        QCOMPARE(raw(kSection, QStringLiteral("Text"))->bytes, text.toUtf8() + '\0');
        QCOMPARE(GetRegistryValue(registry, QStringLiteral("Text"), 1, REG_SZ).toString(), readBack);
        // REG_SZ was passed to the read, but the type found in the store replaces it.
        QCOMPARE(registry.ValueType(), storedType);
    }

    // Numbers and booleans are stored as a 32-bit integer; text and currency are dropped without
    // an error, even text such as "12" that looks like a number. True is stored as -1, and 2.5
    // rounds to the even 2.
    void dwordWrites_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("stored"); // invalid: nothing written
        QTest::newRow("text") << QVariant("12") << QVariant();
        QTest::newRow("currency") << QVariant(qint64(10000)) << QVariant();
        QTest::newRow("float 120") << QVariant(120.0f) << QVariant(qint32(120));
        QTest::newRow("float rounds to even") << QVariant(2.5f) << QVariant(qint32(2));
        QTest::newRow("short") << QVariant(qint16(-3)) << QVariant(qint32(-3));
        QTest::newRow("int") << QVariant(qint32(800)) << QVariant(qint32(800));
        QTest::newRow("true") << QVariant(true) << QVariant(qint32(-1));
        QTest::newRow("false") << QVariant(false) << QVariant(qint32(0));
    }
    void dwordWrites()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, stored);
        auto registry = store(QStringLiteral("Software\\Parlavox"));
        SetRegistryValue(value, registry, QStringLiteral("Left"), 2, REG_DWORD);
        if (!stored.isValid()) {
            // A dropped write leaves no value behind, not a zero, so a later read would give the
            // default for its kind.
            QVERIFY(!raw(QStringLiteral("Software\\Parlavox"), QStringLiteral("Left")));
            QVERIFY(registry.KeyExists()); // the key was still created
            return;
        }
        QCOMPARE(raw(QStringLiteral("Software\\Parlavox"), QStringLiteral("Left"))->bytes.size(), 4);
        // Sets a type that differs from the stored one, so the last check shows that Value()
        // itself replaced it.
        registry.setValueType(REG_SZ);
        const QVariant read = registry.Value();
        QCOMPARE(read.typeId(), int(QMetaType::Int));
        QCOMPARE(read, stored);
        QCOMPARE(registry.ValueType(), REG_DWORD);
    }

    void binaryRoundTrip()
    {
        // The length is given because the data starts with a NUL byte; without it the array would
        // end there and be empty.
        const QByteArray bytes("\x00\x01\xfe\xff\x7f", 5);
        // Written through the storage layer, so the first half of the test covers reading alone
        // and does not depend on how binary values are written.
        QVERIFY(RegistryStorage(*m_database).setValue(HKEY_CURRENT_USER, kSection, "Blob", {REG_BINARY, bytes}));
        auto registry = store();
        // Kind 6 returns the value in the form its stored type calls for. The REG_SZ passed here
        // does not turn the bytes into text.
        const QVariant read = GetRegistryValue(registry, QStringLiteral("Blob"), 6, REG_SZ);
        QCOMPARE(read.typeId(), int(QMetaType::QByteArray));
        QCOMPARE(read.toByteArray(), bytes);
        QCOMPARE(registry.ValueType(), REG_BINARY);
        // Passes the QByteArray from the read straight back. A text with the same kind and type is
        // refused, as errorTexts() checks.
        SetRegistryValue(read, registry, QStringLiteral("Copy"), 6, REG_BINARY);
        QCOMPARE(raw(kSection, QStringLiteral("Copy"))->type, REG_BINARY);
        QCOMPARE(raw(kSection, QStringLiteral("Copy"))->bytes, bytes);
    }

    void otherStoredTypes()
    {
        RegistryStorage storage(*m_database);
        // The lengths are explicit because of the NUL bytes inside. Of the five stored bytes only
        // the last NUL is dropped on reading, so the text keeps four characters, separators
        // included.
        QVERIFY(storage.setValue(HKEY_CURRENT_USER, kSection, "Multi", {REG_MULTI_SZ, QByteArray("a\0b\0\0", 5)}));
        QVERIFY(storage.setValue(HKEY_CURRENT_USER, kSection, "Big", {REG_DWORD_BIG_ENDIAN, QByteArray(4, '\1')}));
        auto registry = store();
        QCOMPARE(GetRegistryValue(registry, "Multi", 6, REG_SZ).toString(), QString::fromUtf8("a\0b\0", 4));
        // A type with no conversion reads as an invalid QVariant without raising, yet the type
        // itself is still reported, so a caller can tell it from a missing value.
        QCOMPARE(GetRegistryValue(registry, "Big", 6, REG_SZ), QVariant());
        QCOMPARE(registry.ValueType(), REG_DWORD_BIG_ENDIAN);
    }

    // A value with an empty name is the key's default value. It is written, listed and deleted
    // like a named one, and appears in the list as an empty string.
    void unnamedDefaultValue()
    {
        auto registry = store();
        SetRegistryValue(QStringLiteral("default text"), registry, QString(), 1, REG_SZ);
        SetRegistryValue(QStringLiteral("named"), registry, QStringLiteral("Named"), 1, REG_SZ);
        QCOMPARE(GetRegistryValue(registry, QString(), 1, REG_SZ).toString(), QStringLiteral("default text"));
        QStringList names;
        // Starts at a number that no listing gives, so the later check shows that the call set it.
        int count = -1;
        QVERIFY(registry.EnumerateValues(names, count));
        QCOMPARE(names, QStringList({QString(), QStringLiteral("Named")}));
        QCOMPARE(count, 2);
        DeleteRegistryValue(registry, QString());
        QCOMPARE(GetRegistryValue(registry, QString(), 1, REG_SZ).toString(), QString());
    }

    // Listing a key that does not exist succeeds with nothing found. The list and the count start
    // with stale contents to show that both are reset and not added to.
    void enumerateMissingKey()
    {
        auto registry = store(QStringLiteral("Software\\NoSuchKey"));
        QStringList names{QStringLiteral("stale")};
        int count = 5;
        QVERIFY(registry.EnumerateValues(names, count));
        QCOMPARE(count, 0);
        QVERIFY(names.isEmpty());
        QVERIFY(registry.EnumerateSections(names, count));
        QCOMPARE(count, 0);
        // Shows that neither listing created the key as a side effect.
        QVERIFY(!registry.KeyExists());
    }

    void namesIgnoreCase()
    {
        auto registry = store();
        SetRegistryValue(QStringLiteral("1"), registry, QStringLiteral("Introduce"), 1, REG_SZ);
        auto shouting = store(QStringLiteral("SOFTWARE\\parlavox\\GENERAL"));
        QCOMPARE(GetRegistryValue(shouting, QStringLiteral("INTRODUCE"), 1, REG_SZ).toString(), QStringLiteral("1"));
        // Must overwrite the value written as "Introduce". Were case to matter here, a second
        // value would appear and the first would still read "1".
        SetRegistryValue(QStringLiteral("0"), shouting, QStringLiteral("introduce"), 1, REG_SZ);
        QCOMPARE(GetRegistryValue(registry, QStringLiteral("Introduce"), 1, REG_SZ).toString(), QStringLiteral("0"));
        QStringList names;
        int count = 0;
        registry.EnumerateValues(names, count);
        QCOMPARE(names, QStringList{QStringLiteral("Introduce")}); // case as first written
        auto parent = store(QStringLiteral("Software\\Parlavox"));
        parent.EnumerateSections(names, count);
        QCOMPARE(names, QStringList{QStringLiteral("General")});
    }

    // Follows a key from missing to created to deleted. CreateKey() also creates the parents on
    // the way: the parent can be deleted at the end without having been created by a call of its
    // own.
    void keys()
    {
        auto registry = store(QStringLiteral("Software\\Parlavox\\Deep\\Key"));
        QVERIFY(!registry.KeyExists());
        QVERIFY(registry.CreateKey());
        QVERIFY(registry.KeyExists());
        QVERIFY(registry.CreateKey()); // an existing key is opened
        auto parent = store(QStringLiteral("Software\\Parlavox\\Deep"));
        QCOMPARE(errorOf([&] { parent.DeleteKey(); }).number(), 26001); // it still has a subkey
        // The order matters: the subkey has to go first, because a key with subkeys refuses to be
        // deleted.
        QVERIFY(registry.DeleteKey());
        QVERIFY(!registry.KeyExists());
        QVERIFY(parent.DeleteKey());
    }

    void fileAssociation()
    {
        cRegistry registry(*m_database);
        // The extension is passed without its dot and stored as ".pxl". The path contains a blank,
        // so the command lines must quote it, while the icon entry joins path and index with a
        // comma and has no quotes.
        registry.CreateEXEAssociation("/opt/My Apps/parlavox", "Parlavox.List", "Parlavox list", "pxl", 2);
        QCOMPARE(registry.ClassKey(), HKEY_CLASSES_ROOT);
        RegistryStorage storage(*m_database);
        const auto text = [&](const QString& path) {
            // Takes off the closing NUL that stored text carries, which relies on the data having
            // at least one byte. The marker for a missing value keeps it apart from an empty text.
            const auto data = storage.value(HKEY_CLASSES_ROOT, path, QString());
            return data ? QString::fromUtf8(data->bytes.chopped(1)) : QStringLiteral("<missing>");
        };
        QCOMPARE(text(".pxl"), QStringLiteral("Parlavox.List"));
        QCOMPARE(text(".pxl\\shell\\open\\command"), QStringLiteral("\"/opt/My Apps/parlavox\" \"%1\""));
        QCOMPARE(text("Parlavox.List"), QStringLiteral("Parlavox list"));
        QCOMPARE(text("Parlavox.List\\shell\\open\\command"), QStringLiteral("\"/opt/My Apps/parlavox\" \"%1\""));
        QCOMPARE(text("Parlavox.List\\DefaultIcon"), QStringLiteral("/opt/My Apps/parlavox,2"));
        // The object is left on the section written last, so a caller that goes on using it must
        // set its own section first.
        QCOMPARE(registry.SectionKey(), QStringLiteral("Parlavox.List\\DefaultIcon"));
    }

    void damagedFileIsMovedAside()
    {
        // Nothing has been written yet, so the folder has to be made before a file can be planted
        // in it.
        QDir().mkpath(QFileInfo(m_database->path()).absolutePath());
        QFile file(m_database->path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Bytes that are not an SQLite header. The database object exists already, so the damage
        // is met when the registry is first used and not when the object is constructed.
        const QByteArray garbage(4096, 'x');
        file.write(garbage);
        file.close();

        auto registry = store();
        // The first read after the damage gives the normal default and does not raise; the write
        // after it shows that a new, usable file is in place.
        QCOMPARE(GetRegistryValue(registry, QStringLiteral("Debug"), 1, REG_SZ).toString(), QString());
        SetRegistryValue(QStringLiteral("1"), registry, QStringLiteral("Debug"), 1, REG_SZ);
        QCOMPARE(GetRegistryValue(registry, QStringLiteral("Debug"), 1, REG_SZ).toString(), QStringLiteral("1"));

        const QStringList aside = QDir(QFileInfo(m_database->path()).absolutePath())
                                      .entryList({QStringLiteral("registry.sqlite3.damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        // The suffix is eight digits, a hyphen and six digits.
        QVERIFY(QRegularExpression(QStringLiteral("^registry\\.sqlite3\\.damaged-\\d{8}-\\d{6}$"))
                    .match(aside.first())
                    .hasMatch());
        QFile kept(QFileInfo(m_database->path()).absolutePath() + QLatin1Char('/') + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The old contents must survive byte for byte, since the renamed file is all that is left
        // to recover from.
        QCOMPARE(kept.readAll(), garbage);

        const QString notice = m_database->takeRecoveryNotice();
        QVERIFY(notice.contains(aside.first()));
        QCOMPARE(m_database->takeRecoveryNotice(), QString()); // told once
    }

    void fileInOrderIsOnlyReadWhenOpened()
    {
        auto first = store();
        SetRegistryValue(QStringLiteral("1"), first, QStringLiteral("Debug"), 1, REG_SZ);
        // A new object has to open the file again, which is the moment when needless writes would
        // show.
        m_database = std::make_unique<RegistryDatabase>();
        // SQLite counts every committed write in the file's header.
        const auto changeCounter = [this] {
            QFile file(m_database->path());
            // The counter is the four bytes at offset 24 of an SQLite file, so 28 bytes are read
            // and the first 24 cut off. Reading the file directly avoids opening it through the
            // code under test.
            return file.open(QIODevice::ReadOnly) ? file.read(28).mid(24) : QByteArray();
        };
        const QByteArray before = changeCounter();
        // An unreadable file gives an empty array, and two empty arrays would compare as equal
        // further down. This check rules that out.
        QCOMPARE(before.size(), 4);

        auto reopened = store();
        QCOMPARE(GetRegistryValue(reopened, QStringLiteral("Debug"), 1, REG_SZ).toString(), QStringLiteral("1"));
        QCOMPARE(changeCounter(), before);
        SetRegistryValue(QStringLiteral("0"), reopened, QStringLiteral("Debug"), 1, REG_SZ);
        // Proves that the counter does move on a write, so the equality above means something.
        QVERIFY(changeCounter() != before);
    }

    void rolledBackTransactionKeepsEarlierValues()
    {
        auto before = store();
        SetRegistryValue(QStringLiteral("old"), before, QStringLiteral("Kept"), 1, REG_SZ);
        {
            RegistryTransaction transaction(*m_database);
            // The section must be opened on the transaction's own database. One opened on
            // m_database, such as before, stands outside it.
            auto inside = OpenRegistrySection(transaction.database(), kSection);
            SetRegistryValue(QStringLiteral("new"), inside, QStringLiteral("Kept"), 1, REG_SZ);
            SetRegistryValue(QStringLiteral("added"), inside, QStringLiteral("Added"), 1, REG_SZ);
            // Reads inside the transaction see its own uncommitted writes.
            QCOMPARE(GetRegistryValue(inside, QStringLiteral("Kept"), 1, REG_SZ).toString(), QStringLiteral("new"));
            // A failing write inside leaves the transaction usable and changes nothing.
            QCOMPARE(errorOf([&] { SetRegistryValue(1, inside, QStringLiteral("Bad"), 1, REG_MULTI_SZ); }).number(),
                     int(0x800469A9u));
        } // not committed
        // Leaving the block without commit() undoes both the changed value and the added one.
        QCOMPARE(GetRegistryValue(before, QStringLiteral("Kept"), 1, REG_SZ).toString(), QStringLiteral("old"));
        QCOMPARE(GetRegistryValue(before, QStringLiteral("Added"), 1, REG_SZ).toString(), QString());

        // Starts as a copy only so that the variable outlives the block below, where it is
        // replaced by the transaction's database.
        RegistryDatabase bound = *m_database;
        {
            RegistryTransaction transaction(*m_database);
            bound = transaction.database();
            auto inside = OpenRegistrySection(bound, kSection);
            SetRegistryValue(QStringLiteral("committed"), inside, QStringLiteral("Kept"), 1, REG_SZ);
            transaction.commit();
        }
        QCOMPARE(GetRegistryValue(before, QStringLiteral("Kept"), 1, REG_SZ).toString(), QStringLiteral("committed"));
        auto stale = OpenRegistrySection(bound, kSection);
        // A database taken from a transaction stops working once the transaction has ended, even
        // after a commit. It raises an error instead of quietly working outside a transaction, so
        // such a handle must not be kept.
        QCOMPARE(errorOf([&] { GetRegistryValue(stale, QStringLiteral("Kept"), 1, REG_SZ); }).number(), 26001);
    }

    // Covers the two ways to treat a file that cannot be written: without a handler the write
    // raises, with one it is reported and skipped. Reads work in both cases.
    void readOnlyFile()
    {
        auto before = store();
        SetRegistryValue(QStringLiteral("kept"), before, QStringLiteral("Stored"), 1, REG_SZ);
        const QString path = m_database->path();
        // Root writes past the permission bits: an immutable file stands for a read-only one.
        const bool root = ::geteuid() == 0;
        if (root) {
            // A result other than 0 also covers a chattr that is missing or not permitted, and the
            // test is then skipped rather than failed.
            if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) != 0)
                QSKIP("the file system cannot make files immutable");
        } else {
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
            // The folder is closed as well, since SQLite creates its journal next to the database
            // file.
            QVERIFY(
                QFile::setPermissions(QFileInfo(path).absolutePath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        // Runs on every way out from here, including a failed check, so that the temporary folder
        // can be removed. Deleting a file needs write permission on its folder and not on the
        // file, so restoring the folder is enough; the immutable flag sits on the file itself and
        // has to be cleared there.
        const auto writable = qScopeGuard([&] {
            if (root)
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
            else
                QFile::setPermissions(QFileInfo(path).absolutePath(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });

        // Without a handler (the command-line tool) a write fails and names the file.
        RegistryDatabase plain;
        auto direct = OpenRegistrySection(plain, kSection);
        QCOMPARE(GetRegistryValue(direct, QStringLiteral("Stored"), 1, REG_SZ).toString(), QStringLiteral("kept"));
        const ProgramError failed =
            errorOf([&] { SetRegistryValue(QStringLiteral("new"), direct, QStringLiteral("Stored"), 1, REG_SZ); });
        QVERIFY2(failed.description().contains(path), qPrintable(failed.description()));

        // With one (the program) reads go on and writes are skipped and handed over.
        RegistryDatabase program;
        QStringList skipped;
        // The handler gets a ready-made description: the path of a value for a write, and the same
        // path after "the removal of " for a deletion.
        program.setSkippedWriteHandler([&](const QString& what) { skipped << what; });
        auto section = OpenRegistrySection(program, kSection);
        QCOMPARE(GetRegistryValue(section, QStringLiteral("Stored"), 1, REG_SZ).toString(), QStringLiteral("kept"));
        SetRegistryValue(QStringLiteral("new"), section, QStringLiteral("Stored"), 1, REG_SZ);
        {
            // A transaction on a read-only registry must still open and commit without raising, so
            // code that uses one needs no special case.
            RegistryTransaction transaction(program);
            auto inside = OpenRegistrySection(transaction.database(), kSection);
            QCOMPARE(GetRegistryValue(inside, QStringLiteral("Stored"), 1, REG_SZ).toString(), QStringLiteral("kept"));
            SetRegistryValue(QStringLiteral("newer"), inside, QStringLiteral("Other"), 1, REG_SZ);
            DeleteRegistryValue(inside, QStringLiteral("Stored"));
            transaction.commit();
        }
        QVERIFY(program.isReadOnly());
        // The order follows the calls: first the write outside the transaction, then the write and
        // the deletion inside it.
        QCOMPARE(skipped, (QStringList{kSection + QStringLiteral("\\Stored"), kSection + QStringLiteral("\\Other"),
                                       QStringLiteral("the removal of ") + kSection + QStringLiteral("\\Stored")}));
        QCOMPARE(GetRegistryValue(section, QStringLiteral("Stored"), 1, REG_SZ).toString(), QStringLiteral("kept"));
    }

    // Program texts that must survive quoting in a desktop entry. The row of reserved characters
    // includes a literal backslash followed by s, which must come back as those two characters and
    // not as a blank.
    void startupList_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "/usr/bin/parlavox";
        QTest::newRow("blanks") << "/opt/My Apps/parlavox";
        QTest::newRow("reserved characters") << "/home/u/$x \"q\" `b` \\s 50%/run;me&#";
        QTest::newRow("accented") << "/home/zoë/Parlavox/parlavox";
    }
    void startupList()
    {
        QFETCH(QString, program);
        const QString folder = configHome() + QStringLiteral("/autostart");
        QDir().mkpath(folder);
        // Stands for an entry that another program put there. Unlike the entry in
        // olderEntryGainsTryExecAndIcon() it has no X-Parlavox-Value line.
        QFile foreign(folder + QStringLiteral("/Other.desktop"));
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        const QByteArray foreignText = "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n";
        foreign.write(foreignText);
        foreign.close();

        auto run = store(kRunKey);
        SetRegistryValue(program, run, QStringLiteral("Parlavox"), 1, REG_SZ);
        const QString entry = folder + QStringLiteral("/Parlavox.desktop");
        QVERIFY(QFileInfo::exists(entry));
        QProcess validate;
        // An outside tool judges the format, so a mistake shared by the code's own writer and
        // reader would still be found. The tool has to be installed, or the check after this
        // fails.
        validate.start(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY(validate.waitForFinished());
        const QByteArray complaints = validate.readAllStandardOutput() + validate.readAllStandardError();
        // Warnings can come with exit code 0, so the output must be empty too.
        QVERIFY2(validate.exitCode() == 0 && complaints.isEmpty(), complaints.constData());

        // The name is given in lower case although the file is Parlavox.desktop: names ignore case
        // here as they do in the database.
        QCOMPARE(GetRegistryValue(run, QStringLiteral("parlavox"), 1, REG_SZ).toString(), program);
        QCOMPARE(run.ValueType(), REG_SZ);
        // Skipped by the desktop once the program is gone; shown with the program's icon.
        QVERIFY(desktopEntryValues(entry).contains({QStringLiteral("TryExec"), program}));
        QVERIFY(desktopEntryValues(entry).contains({QStringLiteral("Icon"), QStringLiteral("parlavox")}));
        // The program writes its entry at every start: the same entry is not replaced.
        const auto inode = [&] {
            struct stat info
            {
            };
            return ::stat(QFile::encodeName(entry).constData(), &info) == 0 ? info.st_ino : ino_t(0);
        };
        // A file that is replaced gets a new inode number, so the same number after a second write
        // means that the file was left alone. A changed value must give a different one.
        const ino_t written = inode();
        SetRegistryValue(program, run, QStringLiteral("Parlavox"), 1, REG_SZ);
        QCOMPARE(inode(), written);
        SetRegistryValue(program + QStringLiteral(" --other"), run, QStringLiteral("Parlavox"), 1, REG_SZ);
        QVERIFY(inode() != written);
        SetRegistryValue(program, run, QStringLiteral("Parlavox"), 1, REG_SZ);
        QStringList names;
        int count = 0;
        run.EnumerateValues(names, count);
        // Other.desktop lies in the same folder but is not listed.
        QCOMPARE(names, QStringList{QStringLiteral("Parlavox")});

        // Another program's entry is neither read, replaced nor removed.
        QCOMPARE(GetRegistryValue(run, QStringLiteral("Other"), 1, REG_SZ).toString(), QString());
        // Writing under a name taken by the foreign entry is refused, even though reading that
        // name reports it as missing.
        QCOMPARE(errorOf([&] { SetRegistryValue(program, run, QStringLiteral("Other"), 1, REG_SZ); }).number(),
                 int(0x800469A9u));
        QCOMPARE(errorOf([&] { DeleteRegistryValue(run, QStringLiteral("Other")); }).number(), 26001);
        QVERIFY(foreign.open(QIODevice::ReadOnly));
        QCOMPARE(foreign.readAll(), foreignText);

        DeleteRegistryValue(run, QStringLiteral("Parlavox"));
        QVERIFY(!QFileInfo::exists(entry));
        QCOMPARE(GetRegistryValue(run, QStringLiteral("Parlavox"), 1, REG_SZ).toString(), QString());
        // Deleting a value that is already gone raises, with the same text as for a value in the
        // database.
        const ProgramError again = errorOf([&] { DeleteRegistryValue(run, QStringLiteral("Parlavox")); });
        QCOMPARE(again.number(), 26001);
        QCOMPARE(again.description(), QStringLiteral("Failed to delete registry Key: '-2147483647',Section: '") +
                                          kRunKey + QStringLiteral("',Key: 'Parlavox"));
    }

    // An entry written before entries held TryExec and Icon gains them when the
    // program writes its entry again, as it does at every start.
    void olderEntryGainsTryExecAndIcon()
    {
        const QString folder = configHome() + QStringLiteral("/autostart");
        QDir().mkpath(folder);
        const QString entry = folder + QStringLiteral("/Parlavox.desktop");
        QFile older(entry);
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("[Desktop Entry]\nType=Application\nName=Parlavox\nExec=/usr/bin/parlavox\n"
                    "X-GNOME-Autostart-enabled=true\nX-Parlavox-Value=Parlavox\n");
        older.close();
        auto run = store(kRunKey);
        // The older entry can be read before it is rewritten; its value comes from what the file
        // already holds.
        QCOMPARE(GetRegistryValue(run, QStringLiteral("Parlavox"), 1, REG_SZ).toString(),
                 QStringLiteral("/usr/bin/parlavox"));
        // Writes the very value that was just read. An equal value is not enough to leave the file
        // alone: the whole entry counts, and here two lines are missing from it.
        SetRegistryValue(QStringLiteral("/usr/bin/parlavox"), run, QStringLiteral("Parlavox"), 1, REG_SZ);
        const auto values = desktopEntryValues(entry);
        QVERIFY(values.contains({QStringLiteral("TryExec"), QStringLiteral("/usr/bin/parlavox")}));
        QVERIFY(values.contains({QStringLiteral("Icon"), QStringLiteral("parlavox")}));
        QVERIFY(values.contains({QStringLiteral("Exec"), QStringLiteral("/usr/bin/parlavox")}));
    }

    // Changes to desktop entries have to wait for the commit like those in the database. Both a
    // deletion and an addition are tried, first in a transaction that is rolled back and then
    // through an import by the tool.
    void startupListFollowsTheTransaction()
    {
        const QString folder = configHome() + QStringLiteral("/autostart");
        auto run = store(kRunKey);
        SetRegistryValue(QStringLiteral("/usr/bin/parlavox"), run, QStringLiteral("Parlavox"), 1, REG_SZ);
        const QString kept = folder + QStringLiteral("/Parlavox.desktop");
        const QString added = folder + QStringLiteral("/Added.desktop");
        {
            RegistryTransaction transaction(*m_database);
            auto inside = OpenRegistrySection(transaction.database(), kRunKey);
            DeleteRegistryValue(inside, QStringLiteral("Parlavox"));
            SetRegistryValue(QStringLiteral("/bin/added"), inside, QStringLiteral("Added"), 1, REG_SZ);
            // Seen inside the transaction, not yet outside it.
            QCOMPARE(GetRegistryValue(inside, QStringLiteral("Parlavox"), 1, REG_SZ).toString(), QString());
            QCOMPARE(GetRegistryValue(inside, QStringLiteral("added"), 1, REG_SZ).toString(),
                     QStringLiteral("/bin/added"));
            QStringList names;
            int count = 0;
            inside.EnumerateValues(names, count);
            QCOMPARE(names, QStringList{QStringLiteral("Added")});
            // On disk nothing has changed yet, although reads inside the transaction already show
            // the new state.
            QVERIFY(QFileInfo::exists(kept));
            QVERIFY(!QFileInfo::exists(added));
        } // rolled back
        QVERIFY(QFileInfo::exists(kept));
        QVERIFY(!QFileInfo::exists(added));

        // A file whose last line is bad imports nothing, start-up entries included.
        const QString file = m_dir->path() + QStringLiteral("/run.reg");
        // Writes a file that deletes Parlavox, adds Added and ends with the given line. The file
        // is closed when the lambda returns, so the tool finds it complete. A failed QVERIFY in
        // here leaves only the lambda and not the test.
        const auto writeImport = [&](const QByteArray& last) {
            QFile text(file);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" + kRunKey.toUtf8() +
                       "]\r\n\"Parlavox\"=-\r\n\"Added\"=\"/bin/added\"\r\n" + last);
        };
        // The bad line comes last, after two good ones, so an import that applied lines as it read
        // them would already have changed both entries.
        writeImport("\"Broken\"=nonsense\r\n");
        QByteArray output;
        QCOMPARE(reg({"import", file}, &output), 1);
        QVERIFY2(output.contains("Nothing was imported"), output.constData());
        QVERIFY(QFileInfo::exists(kept));
        QVERIFY(!QFileInfo::exists(added));

        writeImport("");
        QCOMPARE(reg({"import", file}, &output), 0);
        QVERIFY(!QFileInfo::exists(kept));
        // The child process made the change, and the section opened here before it ran sees the
        // result.
        QCOMPARE(GetRegistryValue(run, QStringLiteral("Added"), 1, REG_SZ).toString(), QStringLiteral("/bin/added"));
    }

    void importJoinsContinuationLines()
    {
        // A long hex value split over many lines arrives whole.
        QByteArray text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Parlavox\\Long]\r\n\"Data\"=hex:00";
        // Adds 2999 bytes to the first 00, with a comma, a backslash and a line break before each.
        // The value is the index modulo 256 in two hex digits: 10 gives 0a, 255 gives ff and 256
        // starts again at 00.
        for (int i = 1; i < 3000; ++i)
            text += ",\\\r\n  " + QByteArray::number(i % 256, 16).rightJustified(2, '0');
        text += "\r\n";
        const QString file = m_dir->path() + QStringLiteral("/long.reg");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text);
        // Closing writes out buffered data before the tool opens the file.
        out.close();
        QCOMPARE(reg({"import", file}), 0);
        const auto data = raw(QStringLiteral("Software\\Parlavox\\Long"), QStringLiteral("Data"));
        QVERIFY(data);
        QCOMPARE(data->bytes.size(), 3000);
        // The last byte is 2999 % 256 = 183, or b7 in hex. Checking it as well as the size shows
        // that the end of the value was not lost or shifted.
        QCOMPARE(uchar(data->bytes.at(2999)), uchar(2999 % 256));
    }

    // Takes values through add, query, export, delete and import by the tool, with a look from
    // this process in between. The exit code is 0 on success and 1 on failure.
    void commandLineRoundTrip()
    {
        const QString key = QStringLiteral("HKCU\\Software\\Parlavox\\Tool");
        QCOMPARE(reg({"add", key, "/v", "Greeting", "/d", "hello \"world\"", "/f"}), 0);
        QCOMPARE(reg({"add", key + "\\Sub", "/v", "Left", "/t", "REG_DWORD", "/d", "0x10", "/f"}), 0);
        QCOMPARE(reg({"add", key, "/v", "Greeting", "/d", "again"}), 1); // exists, no /f, no terminal
        QByteArray output;
        // Asked for in lower case, the value is printed with the case it was first written in. Its
        // text is still the first one, so the refused add changed nothing.
        QCOMPARE(reg({"query", key, "/v", "greeting"}, &output), 0);
        QVERIFY2(output.contains("    Greeting    REG_SZ    hello \"world\""), output.constData());

        // The store sees what the tool wrote.
        auto sub = store(QStringLiteral("Software\\Parlavox\\Tool\\Sub"));
        // The tool was given 0x10, which is 16.
        QCOMPARE(GetRegistryValue(sub, QStringLiteral("Left"), 2, REG_DWORD).toInt(), 16);

        const QString file = m_dir->path() + QStringLiteral("/tool.reg");
        QCOMPARE(reg({"export", key, file}), 0);
        QFile exported(file);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        const QByteArray text = exported.readAll();
        // The export writes the root key's full name although the short HKCU was passed, and puts
        // a backslash before quotes inside a text.
        QVERIFY2(text.startsWith("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Parlavox\\Tool]\r\n"
                                 "\"Greeting\"=\"hello \\\"world\\\"\"\r\n"),
                 text.constData());
        // The subkey is exported along with its parent, and its number is written as eight hex
        // digits.
        QVERIFY(text.contains("\"Left\"=dword:00000010\r\n"));

        // Removes the key together with its subkey, unlike DeleteKey(), which refuses while a
        // subkey exists. The import then has to bring both back.
        QCOMPARE(reg({"delete", key, "/f"}), 0);
        QCOMPARE(reg({"query", key}), 1);
        QCOMPARE(reg({"import", file}), 0);
        QCOMPARE(reg({"query", key + "\\Sub", "/v", "Left"}, &output), 0);
        QVERIFY2(output.contains("Left    REG_DWORD    0x10"), output.constData());

        // This root key is answered with an error and exit code 1, not with an empty result.
        QCOMPARE(reg({"query", "HKLM\\Software"}, &output), 1);
        QVERIFY(output.contains("ERROR:"));
        QCOMPARE(reg({"--help"}), 0);
    }
};

// Runs without a graphical display. The generated moc file is included below because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRegistryStore)
#include "TestRegistryStore.moc"
