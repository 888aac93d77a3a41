#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace parlavox {

// The per-user start-up list kept as desktop entries in the XDG autostart
// folder: value NAME is the file NAME.desktop whose Exec line starts the
// program given by the value's data. Only entries this class wrote (they carry
// an X-Parlavox-Value line) are read, replaced or removed; other programs'
// entries are left alone. Names are matched without regard to case.
class AutostartEntries
{
public:
    explicit AutostartEntries(QString folder);

    // The program path of entry `name`; nothing when there is no entry of ours.
    std::optional<QString> read(const QString& name) const;
    // Whether write() may write this entry (a usable name and program, not
    // another program's file); false with errorString() when not. Writes nothing.
    bool check(const QString& name, const QString& programPath);
    // Writes (or replaces) the entry; false with errorString() when it cannot.
    bool write(const QString& name, const QString& programPath);
    // Removes the entry; false when there is none of ours or it cannot be removed.
    bool remove(const QString& name);
    // Names of all entries of ours, in file-name order.
    QStringList names() const;

    // The file that holds (or would hold) entry `name`.
    QString filePath(const QString& name) const;

    QString errorString() const { return m_error; }

    // The icon the entries name: the program's own, installed under its desktop id.
    static constexpr const char* iconName = "parlavox";

    // The text of a desktop entry for `programPath`, which the entry also needs
    // to exist (TryExec). An entry written before it held TryExec and Icon is
    // rewritten with them the next time it is written (each start writes it).
    static QString entryText(const QString& name, const QString& programPath);
    // The path quoted as a desktop entry's Exec argument, escaped for the file.
    static QString execValue(const QString& programPath);

private:
    struct Entry
    {
        QString fileName;
        QString name;
        QString programPath;
    };
    std::optional<Entry> find(const QString& name) const;
    static std::optional<Entry> parse(const QString& fileName, const QByteArray& contents);

    QString m_folder;
    QString m_error;
};

// Start-up entries changed inside a registry transaction: the changes are
// checked when they are made, read back by later calls, and only reach the
// autostart folder when the transaction commits.
class AutostartChanges
{
public:
    explicit AutostartChanges(QString folder);

    std::optional<QString> read(const QString& name) const;
    QStringList names() const;
    // Both check now and write later; false with errorString() as AutostartEntries.
    bool write(const QString& name, const QString& programPath);
    bool remove(const QString& name);
    QString errorString() const { return m_error; }

    // Writes every change to the folder; when one fails, puts back those
    // already made and gives false with errorString().
    bool apply();
    // Puts back what apply() changed, for a commit that failed after it.
    void undo();

private:
    struct Change
    {
        QString name;
        std::optional<QString> programPath; // nothing: removed
    };
    struct Saved
    {
        QString path;
        std::optional<QByteArray> contents; // nothing: the file did not exist
    };
    const Change* pending(const QString& name) const;

    QString m_folder;
    std::vector<Change> m_changes;
    std::vector<Saved> m_saved;
    QString m_error;
};

} // namespace parlavox
