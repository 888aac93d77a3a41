// The window as a screen reader reads it: the real program on a display, its accessible tree
// walked through AT-SPI on a private session bus with an accessibility bus of its own.
#include "PrivateSessionBus.h"
#include "ProgramRunner.h"
#include "TestFiles.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QtTest>

using namespace parlavox::test;

namespace {

const QString kRoot = QStringLiteral("HKCU\\Software\\Parlavox");

struct Node
{
    QString role;
    QString name;
    QStringList labels;
    QString page;
    QString path;
};

// Roles a user fills in, chooses or presses; each needs a name of its own.
const QSet<QString> kInputRoles{QStringLiteral("text"),         QStringLiteral("combo box"),
                                QStringLiteral("list"),         QStringLiteral("table"),
                                QStringLiteral("check box"),
                                QStringLiteral("radio button"), QStringLiteral("push button"),
                                QStringLiteral("spin button"),  QStringLiteral("panel")};

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char* program : {"/usr/bin/python3", "/usr/libexec/at-spi-bus-launcher"})
            QVERIFY2(QFile::exists(QLatin1String(program)), program);
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "the test runs on a display of its own");
        QVERIFY2(m_bus.start(), qPrintable(m_bus.errorText()));
        m_busAddress = m_bus.address();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        m_atspi.setProcessEnvironment(environment);
        m_atspi.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
        QVERIFY(m_atspi.waitForStarted());
    }

    void cleanupTestCase()
    {
        m_atspi.terminate();
        if (!m_atspi.waitForFinished(5000))
            m_atspi.kill();
        m_bus.stop();
    }

    void everyPageReadsByName_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("English");
        QTest::newRow("Spanish") << QString::fromUtf8("Español");
    }

    // Every input and list on every page has a trimmed name of its own, unique on its page;
    // the window is a frame named by its title; contact rows read without tabs.
    void everyPageReadsByName()
    {
        QFETCH(QString, language);
        ProgramRunner runner;
        runner.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        runner.environment().insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        runner.environment().insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
        runner.environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QVERIFY(QDir().mkpath(runner.dataFolder()));
        writeAll(runner.dataFolder() + QStringLiteral("/Parlavox.Lst"),
                 "ann@example.org\r\nAnn Lee\r\nAnnie\r\nF\r\nFalse\r\n10\r\nFalse\r\n"
                 "bob@example.org\r\nBob Builder\r\n\r\nM\r\nTrue\r\n9\r\nFalse\r\n");
        runner.reg({QStringLiteral("add"), kRoot + QStringLiteral("\\General"), QStringLiteral("/v"),
                    QStringLiteral("Language"), QStringLiteral("/d"), language, QStringLiteral("/f")});
        // The window shows at start, so its pages can be clicked.
        runner.reg({QStringLiteral("add"), kRoot + QStringLiteral("\\General"), QStringLiteral("/v"),
                    QStringLiteral("ShowStartupScreen"), QStringLiteral("/t"), QStringLiteral("REG_DWORD"),
                    QStringLiteral("/d"), QStringLiteral("0"), QStringLiteral("/f")});
        QVERIFY(runner.start());
        QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));

        const QList<Node> nodes = walk(QStringLiteral("Parlavox"), 
                                       {showing(language, 154, 154), showing(language, 42, 34), showing(language, 120, 120)});
        QCOMPARE(runner.terminate(), 0);
        QVERIFY(nodes.size() > 100);

        const Node& window = nodes.at(1);
        QCOMPARE(window.role, QStringLiteral("frame"));
        QVERIFY2(window.name.startsWith(QStringLiteral("Parlavox")), qPrintable(window.name));

        QHash<QString, QString> namesOnPage; // page + name -> path of the first holder
        QHash<QString, QStringList> rows;    // list path -> its rows
        for (const Node& node : nodes) {
            if (node.page.isEmpty() && node.role != QStringLiteral("list"))
                continue; // the frame and the container
            if (insideComboBox(nodes, node))
                continue;
            // The long lists are one-column tables: their rows are cells, read beside a row number.
            if (node.role == QStringLiteral("list item") || node.role == QStringLiteral("table cell")) {
                rows[node.path.section(QLatin1Char('/'), 0, -2)] << node.name;
                continue;
            }
            if (!kInputRoles.contains(node.role) || insideTable(nodes, node))
                continue; // a table's corner and headers are Qt's own parts of it
            const QString what = QStringLiteral("%1 %2 on page \"%3\": \"%4\"").arg(node.path, node.role, node.page, node.name);
            QVERIFY2(!node.name.trimmed().isEmpty(), qPrintable(what + " has no name"));
            QVERIFY2(node.name == node.name.trimmed(), qPrintable(what + " keeps blanks"));
            // Qt names a combo box on Linux by its current value and points to its label instead.
            if (node.role == QStringLiteral("combo box"))
                continue;
            const QString key = node.page + QLatin1Char('\n') + node.name;
            QVERIFY2(!namesOnPage.contains(key), qPrintable(what + " shares its name with " + namesOnPage.value(key)));
            namesOnPage.insert(key, node.path);
        }
        // Each of the three contact lists reads both contacts as columns, never with raw tabs.
        int contactLists = 0;
        for (const QStringList& lines : rows) {
            if (!lines.join(QLatin1Char(' ')).contains(QStringLiteral("bob@example.org")))
                continue;
            ++contactLists;
            QCOMPARE(lines.size(), 2);
            for (const QString& line : lines) {
                QVERIFY2(!line.contains(QLatin1Char('\t')), qPrintable(line));
                QVERIFY2(line.contains(QStringLiteral("Ann Lee")) || line.contains(QStringLiteral("Bob Builder")),
                         qPrintable(line));
            }
        }
        QCOMPARE(contactLists, 3);
    }

private:
    static bool insideTable(const QList<Node>& nodes, const Node& node)
    {
        for (const Node& other : nodes) {
            if (other.role == QStringLiteral("table") && node.path.startsWith(other.path + QLatin1Char('/')))
                return true;
        }
        return false;
    }

    static bool insideComboBox(const QList<Node>& nodes, const Node& node)
    {
        // A combo box's own list and line edit are parts of it, not inputs of their own.
        for (const Node& other : nodes) {
            if (other.role == QStringLiteral("combo box") && node.path.startsWith(other.path + QLatin1Char('/')))
                return true;
        }
        return false;
    }

    // The page-menu text of a language, read from its source.
    static QString pageName(const QString& language, int text)
    {
        QFile source(QStringLiteral(PARLAVOX_SOURCE_DIR "/data/OrgLanguages/") + language + QStringLiteral(".Txt"));
        if (!source.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(source.readAll()).split(QLatin1Char('\n')).value(text - 1).trimmed();
    }

    // The walker's argument that clicks the page-menu row of text `row` and waits for the page of text `page`.
    static QString showing(const QString& language, int row, int page)
    {
        return pageName(language, row) + QLatin1Char('=') + pageName(language, page);
    }

    QList<Node> walk(const QString& application, const QStringList& pagesToShow)
    {
        QProcess walker;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        walker.setProcessEnvironment(environment);
        walker.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{QStringLiteral(PARLAVOX_SOURCE_DIR "/tests/shell/accessible-tree.py"), application} + pagesToShow);
        if (!walker.waitForFinished(60000) || walker.exitCode() != 0) {
            qWarning().noquote() << walker.readAllStandardError();
            return {};
        }
        QList<Node> nodes;
        for (const QByteArray& line : walker.readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            QStringList path;
            for (const QJsonValue& index : object.value(QStringLiteral("path")).toArray())
                path << QString::number(index.toInt());
            QStringList labels;
            for (const QJsonValue& label : object.value(QStringLiteral("labels")).toArray())
                labels << label.toString();
            nodes << Node{object.value(QStringLiteral("role")).toString(), object.value(QStringLiteral("name")).toString(),
                          labels, object.value(QStringLiteral("page")).toString(), path.join(QLatin1Char('/'))};
        }
        return nodes;
    }

    PrivateSessionBus m_bus;
    QProcess m_atspi;
    QString m_busAddress;
};

QTEST_GUILESS_MAIN(TestAccessibility)
#include "TestAccessibility.moc"
