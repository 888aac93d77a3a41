/*
 * Stores start-up entries as desktop files and lets a caller collect changes before any file is
 * touched. Text goes out through entryText, which quotes and escapes the path, and comes back
 * through parse, which undoes both and rejects files without the program's mark. AutostartChanges
 * queues writes and removals in order and answers reads from the queue before the folder. Its
 * apply carries them out through AutostartEntries and keeps the earlier file contents, from which
 * undo restores the folder.
 */
#include "settings/AutostartEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace parlavox {

namespace {

const QString kSuffix = QStringLiteral(".desktop");
// Marks an entry as ours: parse rejects a file without it. Under a changed key, entries already on
// disk would count as another program's, and check would refuse to replace them.
const QString kMarkKey = QStringLiteral("X-Parlavox-Value");

// Escapes of a desktop entry's string values.
QString escapeValue(const QString& text)
{
    // Only a space at the start becomes \s, because parse trims a value before unescaping it and
    // would lose a plain one.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char(' ') && i == 0)
            out += QStringLiteral("\\s");
        else
            out += c;
    }
    return out;
}

// Works in one pass from left to right, so an escaped backslash followed by n gives a backslash
// and an n, not a line break.
QString unescapeValue(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash that ends the text has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text.at(++i);
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            // An unknown escape stays as written, backslash included.
            out += QLatin1Char('\\');
            out += next;
        }
    }
    return out;
}

// The Exec argument back to the path it quotes.
std::optional<QString> unquoteExec(const QString& exec)
{
    QString out;
    if (!exec.startsWith(QLatin1Char('"'))) {
        // Without quotes a space would begin a second argument. Entries written here have the
        // program alone, so such a line is not taken.
        if (exec.contains(QLatin1Char(' ')))
            return std::nullopt;
        out = exec;
    } else {
        qsizetype i = 1;
        for (; i < exec.size() && exec.at(i) != QLatin1Char('"'); ++i) {
            if (exec.at(i) == QLatin1Char('\\') && i + 1 < exec.size())
                ++i;
            out += exec.at(i);
        }
        // The closing quote must be the last character. In "/opt/a b" -x it is found at index 9 of
        // 13 characters, so the value is refused; a missing closing quote leaves i at the size and
        // is refused too.
        if (i != exec.size() - 1)
            return std::nullopt;
    }
    // Percent signs are halved last, since execValue doubles them first.
    return out.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

} // namespace

AutostartEntries::AutostartEntries(QString folder) : m_folder(std::move(folder)) {}

QString AutostartEntries::execValue(const QString& programPath)
{
    // An argument with a reserved character goes in double quotes, inside which
    // `"`, backquote, `$` and backslash take a backslash; a literal % is doubled
    // as it would otherwise start a field code.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString argument = programPath;
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // Decides on the whole argument: /usr/bin/parlavox stays bare, while a single space or equals
    // sign puts all of it in quotes.
    const bool quote = std::any_of(argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); }) ||
                       argument.contains(QLatin1Char('='));
    if (quote) {
        QString quoted = QStringLiteral("\"");
        for (const QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        argument = quoted + QLatin1Char('"');
    }
    // Two layers of escaping, in this order: /opt/my $app is quoted to "/opt/my \$app", and the
    // file then holds "/opt/my \\$app". parse takes them off in reverse, unescapeValue before
    // unquoteExec.
    return escapeValue(argument);
}

// The values go in through one arg call, so a %1 inside a name or path is not taken for a
// placeholder, as it would be with chained calls. TryExec takes the path with string escapes only,
// without the quotes and doubled percent signs of Exec.
QString AutostartEntries::entryText(const QString& name, const QString& programPath)
{
    // TryExec: once the program is gone (the package purged), the desktop skips
    // the entry instead of failing to start it at every login.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "TryExec=%3\n"
                          "Icon=%4\n"
                          "X-GNOME-Autostart-enabled=true\n"
                          "%5=%1\n")
        .arg(escapeValue(name), execValue(programPath), escapeValue(programPath), QLatin1String(iconName), kMarkKey);
}

// Gives an entry only when the main group has a non-empty mark and an Exec line that unquoteExec
// accepts. Lines of other groups are passed over, so an Exec there cannot replace the main one; of
// repeated keys the last counts.
std::optional<AutostartEntries::Entry> AutostartEntries::parse(const QString& fileName, const QByteArray& contents)
{
    Entry entry;
    entry.fileName = fileName;
    bool inMainGroup = false;
    std::optional<QString> exec;
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // Split at the first equals sign, so the value may contain more of them.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = unescapeValue(line.mid(equals + 1).trimmed());
        if (key == kMarkKey)
            entry.name = value;
        else if (key == QLatin1String("Exec"))
            exec = unquoteExec(value);
    }
    if (entry.name.isEmpty() || !exec)
        return std::nullopt;
    entry.programPath = *exec;
    return entry;
}

std::optional<AutostartEntries::Entry> AutostartEntries::find(const QString& name) const
{
    // Both sides are case-folded with the suffix, so a name finds its file however either is
    // spelled.
    const QString wanted = (name + kSuffix).toCaseFolded();
    const QStringList files = QDir(m_folder).entryList({QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Name);
    for (const QString& fileName : files) {
        if (fileName.toCaseFolded() != wanted)
            continue;
        QFile file(QDir(m_folder).filePath(fileName));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The first readable file of that name decides: when parse rejects it, the search ends
        // with nothing.
        return parse(fileName, file.readAll());
    }
    return std::nullopt;
}

std::optional<QString> AutostartEntries::read(const QString& name) const
{
    const auto entry = find(name);
    if (!entry)
        return std::nullopt;
    return entry->programPath;
}

bool AutostartEntries::check(const QString& name, const QString& programPath)
{
    // A slash would lead out of the folder, and a leading dot would make a hidden file, which the
    // folder listings here leave out.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QChar(0)) ||
        name.startsWith(QLatin1Char('.'))) {
        m_error = QStringLiteral("'%1' cannot name a start-up entry").arg(name);
        return false;
    }
    if (programPath.trimmed().isEmpty() || programPath.contains(QChar(0))) {
        m_error = QStringLiteral("A start-up entry needs a program to start");
        return false;
    }
    const QString path = filePath(name);
    QFile file(path);
    // An existing file must be readable and parse as ours; one that cannot be opened counts as
    // another program's.
    if (file.exists() && (!file.open(QIODevice::ReadOnly) || !parse(QFileInfo(path).fileName(), file.readAll()))) {
        m_error = QStringLiteral("%1 belongs to another program and is left as it is").arg(path);
        return false;
    }
    return true;
}

// Reuses the spelling already on disk: with Parlavox.desktop present, the name PARLAVOX gives that
// file rather than a second one. Whose file it is does not matter here; check looks at that.
QString AutostartEntries::filePath(const QString& name) const
{
    QDir folder(m_folder);
    const QString fileName = name + kSuffix;
    for (const QString& existing : folder.entryList({QStringLiteral("*") + kSuffix}, QDir::Files))
        if (existing.toCaseFolded() == fileName.toCaseFolded())
            return folder.filePath(existing);
    return folder.filePath(fileName);
}

bool AutostartEntries::write(const QString& name, const QString& programPath)
{
    if (!check(name, programPath))
        return false;
    if (!QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("Cannot create the folder %1").arg(m_folder);
        return false;
    }
    const QString path = filePath(name);
    const QByteArray text = entryText(name, programPath).toUtf8();
    // The program writes its own entry at every start; an entry that already says
    // the same is left alone rather than replaced and synced to disk once more.
    if (QFile existing(path); existing.open(QIODevice::ReadOnly) && existing.readAll() == text)
        return true;
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed or short
    // write leaves the earlier entry whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        m_error = QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

bool AutostartEntries::remove(const QString& name)
{
    // Going through find keeps other programs' files from being removed and gives the file name as
    // spelled on disk.
    const auto entry = find(name);
    if (!entry) {
        m_error = QStringLiteral("There is no start-up entry '%1'").arg(name);
        return false;
    }
    QFile file(QDir(m_folder).filePath(entry->fileName));
    if (!file.remove()) {
        m_error = QStringLiteral("Cannot remove %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

QStringList AutostartEntries::names() const
{
    QStringList result;
    QDir folder(m_folder);
    for (const QString& fileName : folder.entryList({QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(fileName));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The name comes from the file, not from the mark inside it, so it is one that find
        // matches again.
        if (const auto entry = parse(fileName, file.readAll()))
            result << fileName.chopped(kSuffix.size());
    }
    return result;
}

AutostartChanges::AutostartChanges(QString folder) : m_folder(std::move(folder)) {}

// The pointer leads into m_changes and holds only until the next change is queued. names and apply
// compare it with a change's own address to tell whether a later one has replaced it.
const AutostartChanges::Change* AutostartChanges::pending(const QString& name) const
{
    const QString folded = name.toCaseFolded();
    // The last change of a name is the one that counts.
    for (auto it = m_changes.rbegin(); it != m_changes.rend(); ++it)
        if (it->name.toCaseFolded() == folded)
            return &*it;
    return nullptr;
}

std::optional<QString> AutostartChanges::read(const QString& name) const
{
    // A queued removal gives nothing here, which hides the entry still on disk.
    if (const Change* change = pending(name))
        return change->programPath;
    return AutostartEntries(m_folder).read(name);
}

// Joins the folder with the queue: with A and B on disk, a removal of a and a write of C queued,
// the result is B and C.
QStringList AutostartChanges::names() const
{
    QStringList result;
    for (const QString& name : AutostartEntries(m_folder).names())
        if (!pending(name))
            result << name;
    for (const Change& change : m_changes)
        if (pending(change.name) == &change && change.programPath)
            result << change.name;
    std::sort(result.begin(), result.end());
    return result;
}

bool AutostartChanges::write(const QString& name, const QString& programPath)
{
    AutostartEntries entries(m_folder);
    // Checked against the folder as it is now, so a name or file that cannot be used is reported
    // at this call and not at the commit.
    if (!entries.check(name, programPath)) {
        m_error = entries.errorString();
        return false;
    }
    m_changes.push_back({name, programPath});
    return true;
}

bool AutostartChanges::remove(const QString& name)
{
    // Asks the queue first, so an entry written earlier in the transaction can be removed, and
    // removing it a second time fails.
    if (!read(name)) {
        m_error = QStringLiteral("There is no start-up entry '%1'").arg(name);
        return false;
    }
    m_changes.push_back({name, std::nullopt});
    return true;
}

// Carries out the last change of each name. On success the queue is emptied but m_saved stays, so
// that undo can still take the changes back; on failure the queue is kept.
bool AutostartChanges::apply()
{
    AutostartEntries entries(m_folder);
    for (const Change& change : m_changes) {
        if (pending(change.name) != &change)
            continue;
        // The path and contents are taken before the change, as afterwards the old text is gone.
        const QString path = entries.filePath(change.name);
        QFile before(path);
        Saved saved{path, std::nullopt};
        if (before.open(QIODevice::ReadOnly))
            saved.contents = before.readAll();
        // An entry written and removed within one transaction never reached the folder, so a
        // removal with no contents saved counts as done.
        const bool done = change.programPath ? entries.write(change.name, *change.programPath)
                                             : !saved.contents || entries.remove(change.name);
        if (!done) {
            m_error = entries.errorString();
            undo();
            return false;
        }
        // Recorded only once the change has succeeded, so undo after a failure touches just the
        // files already changed.
        m_saved.push_back(std::move(saved));
    }
    m_changes.clear();
    return true;
}

void AutostartChanges::undo()
{
    // Goes backwards, so where a path was saved twice its oldest state is put back last.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (!it->contents) {
            QFile::remove(it->path);
            continue;
        }
        QSaveFile file(it->path);
        if (file.open(QIODevice::WriteOnly) && file.write(*it->contents) == it->contents->size())
            file.commit();
    }
    // Emptied so that a second call does nothing.
    m_saved.clear();
}

} // namespace parlavox
