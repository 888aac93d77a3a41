#pragma once

#include <QString>
#include <QStringList>
#include <optional>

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
    // Writes (or replaces) the entry; false with errorString() when it cannot.
    bool write(const QString& name, const QString& programPath);
    // Removes the entry; false when there is none of ours or it cannot be removed.
    bool remove(const QString& name);
    // Names of all entries of ours, in file-name order.
    QStringList names() const;

    QString errorString() const { return m_error; }

    // The text of a desktop entry for `programPath`.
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

} // namespace parlavox
