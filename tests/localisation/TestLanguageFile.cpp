/*
 * Follows a language file along its whole path: texts are coded by shifting their character codes,
 * encoded in a code page, written with a closing checksum, read back and fetched by number.
 * Further tests cover how languages are listed and chosen, their codes and tags, Qt's own
 * translations, and the files the build ships. Many cases are tables, where a `_data` slot feeds
 * the slot of the same name. The tests share a temporary folder and a debug log that `init`
 * renews, and many failure cases go through `errorOf`, which turns a thrown ProgramError into
 * values to compare.
 */
#include "core/ProgramError.h"
#include "core/UserTextFile.h"
#include "localisation/LanguageCodePage.h"
#include "localisation/LanguageCodes.h"
#include "localisation/LanguageCoding.h"
#include "localisation/LanguageFile.h"
#include "localisation/LanguageKey.h"
#include "localisation/QtTranslation.h"
#include "logging/DebugLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace parlavox;

namespace {

// Makes missing parent folders first, so a test can name a file in a folder that does not exist
// yet, and replaces a file already there. The bytes go out without line end translation, which the
// exact byte comparisons need. QVERIFY returns from this helper alone: a failed open marks the
// test as failed, but the calling test goes on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The number and source of the ProgramError `action` throws; -1 when it throws none.
template <typename Action> std::pair<qint32, QString> errorOf(Action action)
{
    // An exception of another type is not caught here and leaves the test itself.
    try {
        action();
    } catch (const ProgramError& error) {
        return {error.number(), error.source()};
    }
    // The error numbers expected in these tests are positive, so -1 cannot be taken for one of
    // them.
    return {-1, {}};
}

// The languages the build ships, in the order the program lists them.
QStringList shippedLanguageNames()
{
    return {"Deutsch",    "English", QString::fromUtf8("Español"),           QString::fromUtf8("Français"), "Italiano",
            "Nederlands", "Polski",  QString::fromUtf8("Português (Brasil)")};
}

// Names the folder without creating it; it comes into being with the first `writeBytes` below it.
// The log gets the `data` folder beside it, so program files and log files stay apart.
QString programFolder(const QTemporaryDir& dir)
{
    return dir.path() + QStringLiteral("/program");
}

} // namespace

class TestLanguageFile : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and, for a table, before each row, so a row
    // does not see files left by the one before.
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Removes the directory itself along with its contents, hence the `mkpath` that follows.
        // The path stays the same for the whole run.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        m_log = std::make_unique<DebugLog>(m_dir.path() + QStringLiteral("/data"));
        // Writing to the log fails when its folder is missing, so the folder has to exist before a
        // test logs its first line.
        QDir().mkpath(m_log->folder());
    }

    // The rows rest on one rule: the character at position p, counted from 1, moves up by p
    // divided by the divisor, rounded down. The first ConversionDivisor - 1 characters stay as
    // they are, the next ConversionDivisor move by 1, the next by 2. Decoding takes the same
    // amount off again.
    void codingRoundTrip_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("coded"); // empty: not checked, only the round trip
        // One character short of the divisor, so whatever is appended starts at the first shifted
        // position.
        const QString before = QString(ConversionDivisor - 1, QLatin1Char('a'));
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("short text unchanged") << "Hello"
                                              << "Hello";
        QTest::newRow("position of the divisor shifted by 1") << before + "aa" << before + "bb";
        // The last of these letters stands at twice the divisor and becomes 'c', the
        // ConversionDivisor letters before it become 'b', and the ones in front stay 'a'.
        QTest::newRow("twice the divisor shifted by 2")
            << QString(2 * ConversionDivisor, 'a') << before + QString(ConversionDivisor, 'b') + "c";
        QTest::newRow("accented letters") << QString::fromUtf8("Español: ¿qué tal? ñandú ü") << QString();
        // The code of ú is 250 and the highest shift in a text of this length is 4, so the largest
        // coded value is 254, just inside a byte.
        QTest::newRow("long Spanish text") << QString::fromUtf8("ú").repeated(4 * ConversionDivisor + 10) << QString();
        // The shift works on the Windows-1252 code and not on the Unicode value U+20AC: the euro
        // sign is 0x80 there, and one step up is 0x81. The space at the divisor itself moves from
        // 32 to 33, which is '!'.
        QTest::newRow("euro sign moved within the code page")
            << QString(ConversionDivisor, ' ') + QString::fromUtf8("€")
            << QString(ConversionDivisor - 1, ' ') + "!" + QChar(0x81);
    }
    void codingRoundTrip()
    {
        QFETCH(QString, plain);
        QFETCH(QString, coded);
        const QString result = GetCodedString(plain);
        // The shift depends on the position alone, so coding has to replace characters one for
        // one; a changed length would give later characters another shift when decoded.
        QCOMPARE(result.size(), plain.size());
        if (!coded.isEmpty())
            QCOMPARE(result, coded);
        QCOMPARE(GetDeCodedString(result), plain);
    }

    void codingOutOfRange_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("coding"); // else decoding
        // ÿ is 255, the top of the page, so the smallest shift already takes it out of range.
        QTest::newRow("ÿ past the divisor") << QString(ConversionDivisor - 1, 'x') + QString::fromUtf8("ÿ") << true;
        // ü is 252, so shifts of 1 to 3 still fit, the last giving 255. The character at position
        // 4 * ConversionDivisor would become 256, and it alone makes the text fail.
        QTest::newRow("ü shifted past 255") << QString::fromUtf8("ü").repeated(4 * ConversionDivisor) << true;
        QTest::newRow("no Windows-1252 code") << QString::fromUtf8("snow ☃") << true;
        // Decoding subtracts, so the 0 at the divisor's position would become -1.
        QTest::newRow("code 0 decoded past the divisor") << QString(ConversionDivisor, QChar(0)) << false;
    }
    void codingOutOfRange()
    {
        QFETCH(QString, text);
        QFETCH(bool, coding);
        const auto [number, source] = errorOf([&] { coding ? GetCodedString(text) : GetDeCodedString(text); });
        QCOMPARE(number, 5);
        // Both functions fail with the same number, so the source is what tells which direction
        // refused the text.
        QCOMPARE(source, coding ? QStringLiteral("GetCodedString") : QStringLiteral("GetDeCodedString"));
    }

    // Every byte reads as one character that writes back as the same byte, so a coded text
    // survives the file whatever its shifted codes; the letters sit where the pages put them.
    void codePages_data()
    {
        QTest::addColumn<LanguageCodePage>("page");
        QTest::addColumn<QString>("letters");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("foreign"); // a letter the page has no code for
        QTest::newRow("Windows-1252") << LanguageCodePage::Windows1252 << QString::fromUtf8("ñü€ß")
                                      << QByteArray("\xF1\xFC\x80\xDF") << QString::fromUtf8("ł");
        // The two pages give the same byte to different letters: 0xF1 is ñ in Windows-1252 and ń
        // in Windows-1250. That is why ñ serves as the foreign letter here.
        QTest::newRow("Windows-1250") << LanguageCodePage::Windows1250 << QString::fromUtf8("łąęśżźćńó€ŁŚŻ„”")
                                      << QByteArray("\xB3\xB9\xEA\x9C\xBF\x9F\xE6\xF1\xF3\x80\xA3\x8C\xAF\x84\x94")
                                      << QString::fromUtf8("ñ");
    }
    void codePages()
    {
        QFETCH(LanguageCodePage, page);
        QFETCH(QString, letters);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, foreign);
        // Holds the byte values a page leaves unassigned as well, because a shift can land on
        // them, as it does when the euro sign moves from 0x80 to 0x81.
        QByteArray every;
        for (int code = 0; code < 256; ++code)
            every.append(static_cast<char>(code));
        const QString decoded = decodeCodePage(every, page);
        QCOMPARE(decoded.size(), 256);
        QCOMPARE(encodeCodePage(decoded, page), std::optional<QByteArray>(every));
        QCOMPARE(encodeCodePage(letters, page), std::optional<QByteArray>(bytes));
        QCOMPARE(decodeCodePage(bytes, page), letters);
        // One letter without a code makes the whole result empty; a replacement character would
        // instead change the text without notice.
        QCOMPARE(encodeCodePage(foreign, page), std::nullopt);
        QCOMPARE(codePageCode(foreign.at(0), page), -1);
        // A text past the divisor, shifted within the page and back.
        const QString text = QString(ConversionDivisor, QLatin1Char(' ')) + letters;
        // Both calls need the same page, since the shift is applied to the codes of that page.
        QCOMPARE(GetDeCodedString(GetCodedString(text, page), page), text);
    }

    // The last line that is not blank holds the sum of the character codes of the texts before it:
    // a and b give 97 + 98 = 195.
    void checksumAndBlankLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("intact");
        QTest::newRow("a, b and 195") << QByteArray("a\r\nb\r\n195\r\n") << QStringList{"a", "b"} << true;
        QTest::newRow("a, b and 196 is damaged") << QByteArray("a\r\nb\r\n196\r\n") << QStringList{"a", "b"} << false;
        QTest::newRow("blank and all-space lines skipped")
            << QByteArray("\r\n   \r\na\r\n\r\n \r\nb\r\n  \r\n195\r\n\r\n") << QStringList{"a", "b"} << true;
        QTest::newRow("LF only, no final line end") << QByteArray("a\nb\n195") << QStringList{"a", "b"} << true;
        // Spaces belong to a text and count in its sum, while the spaces around the checksum
        // itself are ignored.
        QTest::newRow("spaces around texts kept")
            << QByteArray(" a \r\n 161 \r\n") << QStringList{" a "} << true; // 32 + 97 + 32
        // A file without texts is intact as long as its sum is 0, unlike the empty file in
        // `conversionErrors_data`, which has no number to read.
        QTest::newRow("only the checksum") << QByteArray("0\r\n") << QStringList{} << true;
        QTest::newRow("Windows-1252 bytes")
            << QByteArray("\xF1\x80\r\n369\r\n") << QStringList{QString::fromUtf8("ñ€")} << true; // 241 + 128
    }
    void checksumAndBlankLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, texts);
        QFETCH(bool, intact);
        const QString folder = programFolder(m_dir);
        writeBytes(LanguageFile::languageFilePath(folder, "Test"), bytes);
        LanguageFile language;
        // The file was written under `Test`, so it is found only if the spaces around the name are
        // dropped.
        const auto result = language.ReadLanguage(folder, " Test ", *m_log);
        // A wrong sum is told by the return value and not thrown, and the texts stay available, so
        // the list below is compared for the damaged row too.
        QCOMPARE(result == LanguageFile::ReadResult::Ok, intact);
        // Texts count from 1: index 0 is an empty entry, and the place of the checksum at the end
        // reads as empty too. For a, b and 195 that makes four entries.
        QStringList expected = QStringList{QString()} + texts + QStringList{QString()};
        QCOMPARE(language.LanguageStrings(), expected);
    }

    // In these files the last line that is not blank is no number, or there is no such line. That
    // is thrown as error 13, apart from a number that is merely wrong, which gives a damaged
    // result.
    void conversionErrors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("checksum not a number") << QByteArray("a\r\nb\r\nabc\r\n");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("only blank lines") << QByteArray("\r\n   \r\n\r\n");
    }
    void conversionErrors()
    {
        QFETCH(QByteArray, bytes);
        const QString folder = programFolder(m_dir);
        writeBytes(LanguageFile::languageFilePath(folder, "English"), bytes);
        LanguageFile language;
        // An empty name stands for English: the file lies under that name, and a file not found
        // would give 65534 instead of 13.
        const auto [number, source] = errorOf([&] { language.ReadLanguage(folder, "", *m_log); });
        QCOMPARE(number, 13);
        QVERIFY(language.LanguageStrings().isEmpty()); // nothing half-read is kept
    }

    void missingFile()
    {
        const QString folder = programFolder(m_dir);
        LanguageFile language;
        // Written out because `errorOf` does not pass the description on. QFAIL ends the test when
        // nothing is thrown.
        try {
            language.ReadLanguage(folder, "Klingon", *m_log);
            QFAIL("no error");
        } catch (const ProgramError& error) {
            QCOMPARE(error.number(), 65534);
            QCOMPARE(error.source(), QStringLiteral("ReadLanguage"));
            QCOMPARE(error.description(), "Languagefile (" + folder + "/Languages/Klingon.PXL) does not exist");
        }
    }

    // The file holds the texts a and b, so the entries run from 0 to 3, and N is the 3 where the
    // checksum stood. The first number past N gives 65535, negative numbers give 9.
    void loadTextBounds_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("error"); // -1: none
        QTest::addColumn<QString>("text");
        QTest::newRow("0 is empty") << 0 << -1 << "";
        QTest::newRow("1") << 1 << -1 << "a";
        QTest::newRow("highest (N) is empty") << 3 << -1 << "";
        QTest::newRow("N+1") << 4 << 65535 << "";
        QTest::newRow("negative") << -1 << 9 << "";
        // The lowest value a qint16 holds, so the cast in the test leaves it unchanged.
        QTest::newRow("most negative") << -32768 << 9 << "";
    }
    void loadTextBounds()
    {
        QFETCH(int, n);
        QFETCH(int, error);
        QFETCH(QString, text);
        const QString folder = programFolder(m_dir);
        writeBytes(LanguageFile::languageFilePath(folder, "English"), "a\r\nb\r\n195\r\n");
        LanguageFile language;
        language.ReadLanguage(folder, "English", *m_log);
        QString result;
        const auto [number, source] = errorOf([&] { result = language.LoadText(qint16(n)); });
        QCOMPARE(number, error);
        if (error < 0)
            QCOMPARE(result, text);
        else
            QCOMPARE(source, QStringLiteral("LoadText"));
        // Calls a second time, because `errorOf` kept the number and source of the first error but
        // not its description.
        if (error == 65535) {
            try {
                language.LoadText(qint16(n));
            } catch (const ProgramError& e) {
                QCOMPARE(e.description(), QStringLiteral("Language string 4 is not found..."));
            }
        }
    }

    void generateAndReadBack()
    {
        const QString folder = programFolder(m_dir);
        const QString source = LanguageFile::sourceFilePath(folder, QString::fromUtf8("Español"));
        // The first part has 25 characters, so the 60 x push the ñ to position 86, past the
        // divisor; the file then holds shifted codes and not just the plain text.
        const QString plain1 =
            QString::fromUtf8("¿Desea seguir esperando? ") + QString(60, 'x') + QString::fromUtf8("ñ");
        writeBytes(source, ("\n" + plain1 + "\n   \n - Conectado\n\n").toUtf8());
        // An older target is already in place, so the run also shows that it is replaced.
        writeBytes(LanguageFile::languageFilePath(folder, QString::fromUtf8("Español")), "old");
        QStringList shown;
        const int count =
            GenerateLaguageKey(source, LanguageFile::languageFilePath(folder, QString::fromUtf8("Español")),
                               [&](const QString& line) { shown.append(line); });
        QCOMPARE(count, 2);
        // The callback gets the texts uncoded and in file order, one call for each text counted.
        QCOMPARE(shown, (QStringList{plain1, " - Conectado"}));

        QFile file(LanguageFile::languageFilePath(folder, QString::fromUtf8("Español")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The sum is computed from the plain texts, not from their shifted form, and stands on the
        // last line with its own line end.
        QVERIFY(bytes.endsWith(QByteArray::number(languageCodeSum({plain1, " - Conectado"})) + "\r\n"));
        QVERIFY(!bytes.contains(QString::fromUtf8("ñ").toUtf8())); // Windows-1252, not UTF-8

        LanguageFile language;
        QCOMPARE(language.ReadLanguage(folder, QString::fromUtf8("Español"), *m_log), LanguageFile::ReadResult::Ok);
        QCOMPARE(language.LoadText(1), plain1);
        QCOMPARE(language.LoadText(2), QStringLiteral(" - Conectado"));
    }

    // A Polish file is written in Windows-1250, the code page of Polish desktops, and read back in it;
    // the same texts have no Windows-1252 codes for a file of another name.
    void generateAndReadBackPolish()
    {
        const QString folder = programFolder(m_dir);
        const QString polish = QString::fromUtf8("Polski");
        const QString plain = QString(ConversionDivisor, 'x') + QString::fromUtf8("Zażółć gęślą jaźń. Łódź, Śnieżka");
        writeBytes(LanguageFile::sourceFilePath(folder, polish), (plain + "\n").toUtf8());
        // No page is passed, as the generator goes by the name of the target. The same source is
        // refused further down when the target is `Zulu`, for lack of Windows-1252 codes.
        QCOMPARE(GenerateLaguageKey(LanguageFile::sourceFilePath(folder, polish),
                                    LanguageFile::languageFilePath(folder, polish)),
                 1);
        QFile file(LanguageFile::languageFilePath(folder, polish));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const qint64 sum = languageCodeSum({plain}, LanguageCodePage::Windows1250);
        // The order of the two steps matters: first the shift, then the encoding, both in the same
        // page. The line end and the sum follow unshifted.
        QCOMPARE(bytes, *encodeCodePage(GetCodedString(plain, LanguageCodePage::Windows1250),
                                        LanguageCodePage::Windows1250) +
                            "\r\n" + QByteArray::number(sum) + "\r\n");
        // "ż" (0xBF in Windows-1250) at position 53, shifted by one.
        QCOMPARE(quint8(bytes.at(ConversionDivisor + 2)), quint8(0xBF + 1));
        LanguageFile language;
        QCOMPARE(language.ReadLanguage(folder, polish, *m_log), LanguageFile::ReadResult::Ok);
        QCOMPARE(language.LoadText(1), plain);

        try {
            GenerateLaguageKey(LanguageFile::sourceFilePath(folder, polish),
                               LanguageFile::languageFilePath(folder, "Zulu"));
            QFAIL("no error");
        } catch (const ProgramError& error) {
            QCOMPARE(error.number(), 5);
            QVERIFY2(error.description().contains("no Windows-1252 code"), qPrintable(error.description()));
        }
    }

    void generateFailuresKeepTarget_data()
    {
        QTest::addColumn<QByteArray>("source");
        // The first line is good and the failure comes with the second, so a target written line
        // by line would already be spoiled.
        QTest::newRow("no Windows-1252 code") << QString::fromUtf8("ok\nsnow ☃\n").toUtf8();
        QTest::newRow("shifted past 255") << (QString(ConversionDivisor, 'x') + QString::fromUtf8("ÿ")).toUtf8();
        // The tab has code 9 and stands one position after the divisor. Shifted by 1 it would be
        // 10, a line feed, and would split the text in two when read.
        QTest::newRow("control character onto a line break") << QByteArray(ConversionDivisor, 'x') + '\x09' + "y";
    }
    void generateFailuresKeepTarget()
    {
        QFETCH(QByteArray, source);
        const QString folder = programFolder(m_dir);
        const QString target = LanguageFile::languageFilePath(folder, "Bad");
        writeBytes(LanguageFile::sourceFilePath(folder, "Bad"), source);
        // An intact file, 97 being the code of its one text; it has to come through the failed run
        // byte for byte.
        writeBytes(target, "a\r\n97\r\n");
        const auto [number, where] =
            errorOf([&] { GenerateLaguageKey(LanguageFile::sourceFilePath(folder, "Bad"), target); });
        QCOMPARE(number, 5);
        // The error carries the generator's name, although `GetCodedString` gives its own when
        // called directly.
        QCOMPARE(where, QStringLiteral("GenerateLaguageKey"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("a\r\n97\r\n"));
    }

    void generateMissingSource()
    {
        const QString folder = programFolder(m_dir);
        const auto [number, where] = errorOf([&] {
            GenerateLaguageKey(LanguageFile::sourceFilePath(folder, "None"),
                               LanguageFile::languageFilePath(folder, "None"));
        });
        QCOMPARE(number, 53);
        // A source that cannot be found must not leave a new target behind.
        QVERIFY(!QFile::exists(LanguageFile::languageFilePath(folder, "None")));
    }

    void listing()
    {
        const QString folder = programFolder(m_dir);
        // A listed name is the file name up to its first dot, so the `English` in the expected
        // list comes from `English.old.PXL`. The extension matches whatever its case, and
        // Notes.txt drops out.
        for (const char* name :
             {"Zulu.PXL", "english.pxl", "Español.PXL", "English.old.PXL", "Notes.txt", "Deutsch.PxL"})
            writeBytes(folder + "/Languages/" + QString::fromUtf8(name), "0\r\n");
        // A folder with the right extension must not be taken for a language.
        QDir().mkpath(folder + "/Languages/Folder.PXL");
        writeBytes(folder + "/OrgLanguages/English.Txt", "a\n");
        writeBytes(folder + "/OrgLanguages/Readme.md", "a\n");

        const QStringList languages = LanguageFile::listLanguages(folder, *m_log);
        // The order ignores case at first, as a plain comparison by character code would put
        // `english` after `Zulu`.
        QCOMPARE(languages, (QStringList{"Deutsch", "English", "english", QString::fromUtf8("Español"), "Zulu"}));
        QCOMPARE(LanguageFile::listOrgLanguages(folder), QStringList{"English"});
        // A missing folder gives an empty list and not an error; its total of 0 files is still
        // logged, as checked below.
        QCOMPARE(LanguageFile::listLanguages(folder + "/nothing", *m_log), QStringList{});

        QFile logFile(MakeDatedFile(m_log->folder(), 0, QDateTime::currentDateTime()));
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(logFile.readAll());
        QVERIFY(log.contains("LanguageRead Found language : Zulu.PXL"));
        QVERIFY(log.contains("LanguageRead Total languages : 5 files"));
        QVERIFY(log.contains("LanguageRead Total languages : 0 files"));
    }

    // A stored name decides first: if it is in the list it is chosen, if not, the first of the
    // list is. With nothing stored, the wanted languages are tried in turn, and English is chosen
    // when none of them has a file.
    void chooseLanguage_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<QString>("chosen");
        const QStringList both{"Deutsch", "English", QString::fromUtf8("Español")};
        const QString es = QString::fromUtf8("Español");
        // What follows the language letters makes no difference: es-ES, es_ES.UTF-8 and es_MX@euro
        // lead to the same file.
        QTest::newRow("locale es-ES") << both << "" << QStringList{"es-ES", "es"} << es;
        QTest::newRow("locale es_ES.UTF-8") << both << "" << QStringList{"es_ES.UTF-8"} << es;
        QTest::newRow("locale es_MX@euro") << both << "" << QStringList{"es_MX@euro"} << es;
        // French comes first but has no file in `both`, so es-AR decides and en-US does not
        // matter.
        QTest::newRow("first wanted language with a file")
            << both << "" << QStringList{"fr-FR", "es-AR", "en-US"} << es;
        QTest::newRow("English before Spanish") << both << "" << QStringList{"en-GB", "es-ES"} << "English";
        QTest::newRow("locale without a file is English") << both << "" << QStringList{"fr-FR", "C"} << "English";
        QTest::newRow("stored wins over the locale") << both << "English" << QStringList{"es-ES"} << "English";
        QTest::newRow("locale match without its file")
            << QStringList{"English"} << "" << QStringList{"es-ES"} << "English";
        QTest::newRow("stored") << both << QString::fromUtf8("Español") << QStringList{}
                                << QString::fromUtf8("Español");
        QTest::newRow("nothing stored is English") << both << "" << QStringList{} << "English";
        QTest::newRow("stored without file falls back to the first") << both << "Klingon" << QStringList{} << "Deutsch";
        // `english` differs from the listed `English` by its case, so it counts as a stored name
        // without a file.
        QTest::newRow("exact case only") << both << "english" << QStringList{} << "Deutsch";
        // With an empty list there is nothing to fall back to, so the result is empty even though
        // a name is stored.
        QTest::newRow("no languages") << QStringList{} << "English" << QStringList{} << "";
        const QStringList shipped{"Deutsch",  "English",    es,       QString::fromUtf8("Français"),
                                  "Italiano", "Nederlands", "Polski", QString::fromUtf8("Português (Brasil)")};
        QTest::newRow("German desktop") << shipped << "" << QStringList{"de_DE.UTF-8"} << "Deutsch";
        QTest::newRow("Austrian desktop") << shipped << "" << QStringList{"de-AT"} << "Deutsch";
        QTest::newRow("Canadian French desktop")
            << shipped << "" << QStringList{"fr-CA"} << QString::fromUtf8("Français");
        QTest::newRow("Swiss Italian desktop") << shipped << "" << QStringList{"it-CH"} << "Italiano";
        QTest::newRow("Flemish desktop") << shipped << "" << QStringList{"nl-BE"} << "Nederlands";
        QTest::newRow("Polish desktop") << shipped << "" << QStringList{"pl_PL.UTF-8"} << "Polski";
        QTest::newRow("Brazilian desktop")
            << shipped << "" << QStringList{"pt-BR"} << QString::fromUtf8("Português (Brasil)");
        // The language letters alone decide, so pt-PT leads to the Brazilian file.
        QTest::newRow("Portuguese desktop: the only Portuguese file")
            << shipped << "" << QStringList{"pt-PT"} << QString::fromUtf8("Português (Brasil)");
        QTest::newRow("Swedish desktop: no Swedish file") << shipped << "" << QStringList{"sv-SE"} << "English";
    }
    void chooseLanguage()
    {
        QFETCH(QStringList, languages);
        QFETCH(QString, stored);
        QFETCH(QStringList, uiLanguages);
        QFETCH(QString, chosen);
        QCOMPARE(LanguageFile::chooseLanguage(languages, stored, uiLanguages), chosen);
    }

    void languageCodes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<LanguageCodePage>("page");
        const auto western = LanguageCodePage::Windows1252;
        QTest::newRow("English") << "English"
                                 << "en"
                                 << "en-US" << western;
        QTest::newRow("Spanish") << QString::fromUtf8("Español") << "es"
                                 << "es-ES" << western;
        // Case and outer spaces are ignored here, unlike in `chooseLanguage`, where a stored name
        // has to match exactly.
        QTest::newRow("as the combo box may hold it") << QString::fromUtf8(" español ") << "es"
                                                      << "es-ES" << western;
        QTest::newRow("German") << "Deutsch"
                                << "de"
                                << "de-DE" << western;
        QTest::newRow("French") << QString::fromUtf8("Français") << "fr"
                                << "fr-FR" << western;
        QTest::newRow("Italian") << "Italiano"
                                 << "it"
                                 << "it-IT" << western;
        QTest::newRow("Dutch") << "Nederlands"
                               << "nl"
                               << "nl-NL" << western;
        // The one row with another page, in line with the Windows-1250 bytes that
        // `generateAndReadBackPolish` expects.
        QTest::newRow("Polish") << "Polski"
                                << "pl"
                                << "pl-PL" << LanguageCodePage::Windows1250;
        QTest::newRow("Brazilian Portuguese") << QString::fromUtf8("Português (Brasil)") << "pt"
                                              << "pt-BR" << western;
        // An unknown name gets the values of English instead of an error.
        QTest::newRow("unknown") << "Klingon"
                                 << "en"
                                 << "en-US" << western;
    }
    void languageCodes()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(QString, tag);
        QFETCH(LanguageCodePage, page);
        QCOMPARE(LanguageCodes::codeOf(name), code);
        QCOMPARE(LanguageCodes::tagOf(name), tag);
        QCOMPARE(LanguageCodes::codePageOf(name), page);
    }

    // Qt's own button texts follow the language, also when it changes while the program runs.
    void qtTranslationFollowsTheLanguage()
    {
        // The text message boxes give their Yes button.
        auto yes = [] { return QCoreApplication::translate("QPlatformTheme", "&Yes"); };
        // Kept from before a translation is set, to show further down that switching to English
        // brings the same text back.
        const QString english = yes();
        QtTranslation translation;
        QVERIFY2(translation.setLanguage(QStringLiteral("es")), "qt6-translations-l10n is missing");
        QCOMPARE(yes(), QString::fromUtf8("&Sí"));
        // False is the right answer for English: Qt's source texts are English already, and the
        // Spanish ones have to go.
        QVERIFY(!translation.setLanguage(QStringLiteral("en")));
        QCOMPARE(yes(), english);
        QVERIFY(translation.setLanguage(QStringLiteral("es")));
        QCOMPARE(yes(), QString::fromUtf8("&Sí"));
    }

    // Debian ships Qt's own texts for every language of ours but English; a region Qt has no file
    // of its own for falls back to the language's file.
    void qtTranslationOfEachLanguage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("yes");
        QTest::newRow("German") << "Deutsch"
                                << "&Ja";
        QTest::newRow("Spanish") << QString::fromUtf8("Español") << QString::fromUtf8("&Sí");
        QTest::newRow("French") << QString::fromUtf8("Français") << "&Oui";
        QTest::newRow("Italian") << "Italiano" << QString::fromUtf8("&Sì");
        QTest::newRow("Dutch") << "Nederlands"
                               << "&Ja";
        QTest::newRow("Polish") << "Polski"
                                << "&Tak";
        QTest::newRow("Brazilian Portuguese") << QString::fromUtf8("Português (Brasil)") << "&Sim";
    }
    void qtTranslationOfEachLanguage()
    {
        QFETCH(QString, name);
        QFETCH(QString, yes);
        QtTranslation translation;
        // The tag goes in with its region, such as de-DE, while the test above passes a bare es;
        // both forms have to work.
        QVERIFY2(translation.setLanguage(LanguageCodes::tagOf(name)), "qt6-translations-l10n is missing");
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), yes);
    }

    void messages()
    {
        // The name is shown without its outer spaces. This text ends in a full stop and the next
        // one does not, and both are compared to the letter.
        QCOMPARE(LanguageFile::damagedMessage(" English "),
                 QStringLiteral("Languagefile for English is damaged.\r\n\r\nPlease reinstall this product."));
        QCOMPARE(LanguageFile::noLanguageFilesMessage("/opt/px"),
                 QStringLiteral("No language files available in /opt/px/Languages/.\r\n\r\nPlease reinstall"));
    }

    void readLogLines()
    {
        const QString folder = programFolder(m_dir);
        // The texts add up to 195, so 196 brings the checksum message into the log as well.
        writeBytes(LanguageFile::languageFilePath(folder, "English"), "a\r\nb\r\n196\r\n");
        LanguageFile language;
        QStringList status;
        language.ReadLanguage(folder, "English", *m_log, [&](const QString& text) { status.append(text); });
        QCOMPARE(status, QStringList{"Reading language file"});
        QFile logFile(MakeDatedFile(m_log->folder(), 0, QDateTime::currentDateTime()));
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(logFile.readAll());
        QVERIFY(log.contains("ReadLanguage Opening languagefile :" + folder + "/Languages/English.PXL"));
        // Three strings for two texts, because the checksum line is counted too.
        QVERIFY(log.contains("ReadLanguage Found 3 strings"));
        QVERIFY(log.contains("ReadLanguage Checksum wrong"));
    }

    void shippedLanguages_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString& name : shippedLanguageNames())
            QTest::newRow(name.toUtf8().constData()) << name;
    }
    // Each shipped file reads with its checksum and holds every text; each text has English's
    // placeholders, in number, and its leading and trailing spaces.
    void shippedLanguages()
    {
        QFETCH(QString, name);
        // The path comes from the build, so this test reads the real data files and not the
        // temporary folder.
        const QString data = QStringLiteral(PARLAVOX_DATA_DIR);
        LanguageFile english;
        QCOMPARE(english.ReadLanguage(data, QStringLiteral("English"), *m_log), LanguageFile::ReadResult::Ok);
        LanguageFile language;
        QCOMPARE(language.ReadLanguage(data, name, *m_log), LanguageFile::ReadResult::Ok);
        QCOMPARE(language.LanguageStrings().size(), 242); // texts 1 to 240, the checksum, index 0
        auto spaces = [](const QString& text) {
            qsizetype leading = 0;
            while (leading < text.size() && text.at(leading) == QLatin1Char(' '))
                ++leading;
            qsizetype trailing = 0;
            // Stops at the leading spaces, so a text of spaces alone is not counted twice: three
            // spaces give 3 and 0.
            while (trailing < text.size() - leading && text.at(text.size() - 1 - trailing) == QLatin1Char(' '))
                ++trailing;
            return std::pair{leading, trailing};
        };
        // The size check above has to come first, since `LoadText` throws for a number past the
        // end.
        for (qint16 n = 1; n <= 240; ++n) {
            const QString text = language.LoadText(n);
            const QString original = english.LoadText(n);
            // Shown when a check fails, as the row names the language but not the text.
            const QByteArray where = QByteArray::number(n) + ": " + text.toUtf8();
            QVERIFY2(!text.trimmed().isEmpty(), where.constData());
            QVERIFY2(text.count(QStringLiteral("%a")) == original.count(QStringLiteral("%a")), where.constData());
            // Catches a stray percent sign, such as a mistyped placeholder, where English has
            // none.
            QVERIFY2(!text.contains(QLatin1Char('%')) || original.contains(QLatin1Char('%')), where.constData());
            QVERIFY2(spaces(text) == spaces(original), where.constData());
        }
        // The comparison with English would still pass if both texts had lost their placeholder,
        // so these numbers are checked outright.
        for (qint16 n : {59, 67, 69, 148, 149, 233, 240})
            QVERIFY(language.LoadText(n).contains("%a"));
        QVERIFY(language.LoadText(61).endsWith(' ')); // the sender follows directly
        QVERIFY(language.LoadText(1).startsWith(' '));
        QVERIFY(QFile::exists(data + "/OrgLanguages/" + name + ".Txt"));
        // Compares the whole list and its order, so a language file added without a change to
        // `shippedLanguageNames` fails here.
        QCOMPARE(LanguageFile::listLanguages(data, *m_log), shippedLanguageNames());
    }

private:
    // Declared before the log and so destroyed after it: the log is gone by the time the folder is
    // removed.
    QTemporaryDir m_dir;
    std::unique_ptr<DebugLog> m_log;
};

QTEST_GUILESS_MAIN(TestLanguageFile)
#include "TestLanguageFile.moc"
