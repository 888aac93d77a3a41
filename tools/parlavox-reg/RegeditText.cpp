/*
 * Turns registry keys into REGEDIT4 text and applies such text to a RegistryStorage. Going out,
 * exportKey() walks the tree from the top and exportLine() picks a form for each value that keeps
 * its exact bytes. Coming in, the index found by regeditHeader() goes to importRegeditLines(),
 * which joins continued lines, remembers the current key and hands value lines to importLine().
 * Input that cannot be used is thrown as UsageError, which importRegeditLines() turns into an
 * ImportFailure with the line number.
 */
#include "RegeditText.h"

#include "settings/RegistryConstants.h"

#include <QtEndian>
#include <algorithm>

namespace parlavox {

namespace {

QString quoted(const QString& text)
{
    // Backslashes are doubled first; in the other order the backslash put before a quote would be
    // doubled as well, and readQuoted() would end the text at that quote.
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString exportLine(const QString& name, const RegistryStorage::Data& data)
{
    const QString head = (name.isEmpty() ? QStringLiteral("@") : quoted(name)) + QLatin1Char('=');
    if (data.type == REG_SZ && data.bytes.endsWith('\0')) {
        const QString text = QString::fromUtf8(data.bytes.chopped(1));
        // The quoted form is used only if it can be read back to the same bytes. Invalid UTF-8
        // fails the round trip, and a control character, such as a line break that would split the
        // line, sends the value to the hex form below.
        const bool plain = (text.toUtf8() + '\0') == data.bytes &&
                           std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
        if (plain)
            return head + quoted(text);
    }
    // The bytes are stored lowest first, so 10 00 00 00 is written as dword:00000010. A REG_DWORD
    // of another length keeps its bytes in the hex form.
    if (data.type == REG_DWORD && data.bytes.size() == 4)
        return head + QStringLiteral("dword:%1")
                          .arg(qFromLittleEndian<quint32>(data.bytes.constData()), 8, 16, QLatin1Char('0'));
    QString line = head + (data.type == REG_BINARY ? QStringLiteral("hex:")
                                                   : QStringLiteral("hex(%1):").arg(quint32(data.type), 0, 16));
    for (qsizetype i = 0; i < data.bytes.size(); ++i) {
        // A line breaks before byte 24, 48 and so on. The comma and backslash left at its end are
        // what importRegeditLines() joins lines by.
        if (i > 0)
            line += (i % 24 == 0) ? QStringLiteral(",\\\r\n  ") : QStringLiteral(",");
        line += QStringLiteral("%1").arg(uchar(data.bytes.at(i)), 2, 16, QLatin1Char('0'));
    }
    return line;
}

// Reads a quoted text starting at `pos` (on the opening quote); moves `pos` past the closing one.
std::optional<QString> readQuoted(const QString& line, qsizetype& pos)
{
    QString text;
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line.at(pos);
        if (c == QLatin1Char('"')) {
            ++pos;
            return text;
        }
        // A backslash makes the next character literal, whichever it is: \" gives a quote, and \n
        // gives the letter n, not a line break.
        if (c == QLatin1Char('\\') && pos + 1 < line.size())
            text += line.at(++pos);
        else
            text += c;
    }
    return std::nullopt;
}

void importLine(RegistryStorage& storage, const KeyName& key, const QString& line)
{
    qsizetype pos = 0;
    QString name;
    // An @ leaves the name empty, which is how the unnamed default value is addressed.
    if (line.startsWith(QLatin1Char('@'))) {
        pos = 1;
    } else {
        const auto quotedName = readQuoted(line, pos);
        if (!quotedName)
            throw UsageError{QStringLiteral("the value name has no closing quote")};
        name = *quotedName;
    }
    if (pos >= line.size() || line.at(pos) != QLatin1Char('='))
        throw UsageError{QStringLiteral("'=' expected after the value name")};
    const QString value = line.mid(pos + 1).trimmed();
    // Only a bare hyphen deletes; a quoted "-" is stored as text.
    if (value == QLatin1String("-")) {
        storage.deleteValue(key.root, key.path, name);
        return;
    }
    RegistryStorage::Data data;
    if (value.startsWith(QLatin1Char('"'))) {
        qsizetype at = 0;
        const auto text = readQuoted(value, at);
        // Nothing may follow the closing quote, so "a"b is refused.
        if (!text || at != value.size())
            throw UsageError{QStringLiteral("the text value is not quoted properly")};
        data = {REG_SZ, text->toUtf8() + '\0'};
    } else if (value.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        bool ok = false;
        const quint32 number = value.mid(6).toUInt(&ok, 16);
        // The length is six characters of prefix and eight digits. dword:00000010 gives 16, stored
        // as 10 00 00 00.
        if (!ok || value.size() != 14)
            throw UsageError{QStringLiteral("dword: needs eight hexadecimal digits")};
        data = {REG_DWORD, QByteArray(4, '\0')};
        qToLittleEndian(number, data.bytes.data());
    } else if (value.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
        const qsizetype colon = value.indexOf(QLatin1Char(':'));
        // For hex(7): this is "(7)" and for hex: it is empty. Without a colon the length is
        // negative and mid() returns the rest of the text; the check on colon below then refuses
        // the line.
        const QString typePart = value.mid(3, colon - 3);
        bool ok = true;
        data.type = typePart.isEmpty() ? REG_BINARY
                    : typePart.startsWith(QLatin1Char('(')) && typePart.endsWith(QLatin1Char(')'))
                        ? qint32(typePart.mid(1, typePart.size() - 2).toUInt(&ok, 16))
                        : (ok = false, 0);
        if (colon < 0 || !ok)
            throw UsageError{QStringLiteral("hex values are written hex:.. or hex(TYPE):..")};
        // Empty parts are skipped, so a comma at the end adds no byte, and hex: with nothing after
        // it gives a value of no bytes.
        for (const QString& byte : value.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const uint b = byte.trimmed().toUInt(&ok, 16);
            if (!ok || b > 0xff)
                throw UsageError{QStringLiteral("'%1' is not a hexadecimal byte").arg(byte.trimmed())};
            data.bytes += char(b);
        }
    } else {
        throw UsageError{QStringLiteral("unknown kind of value '%1'").arg(value.left(20))};
    }
    if (!storage.setValue(key.root, key.path, name, data))
        throw UsageError{
            QStringLiteral("the value %1 cannot be written: %2").arg(valueLabel(name), storage.errorString())};
}

} // namespace

KeyName parseKey(const QString& text)
{
    QString trimmed = text;
    while (trimmed.endsWith(QLatin1Char('\\')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.indexOf(QLatin1Char('\\'));
    const QString root = (slash < 0 ? trimmed : trimmed.left(slash)).toUpper();
    KeyName key;
    if (root == QLatin1String("HKCU") || root == QLatin1String("HKEY_CURRENT_USER"))
        key = {HKEY_CURRENT_USER, QStringLiteral("HKEY_CURRENT_USER"), {}};
    else if (root == QLatin1String("HKCR") || root == QLatin1String("HKEY_CLASSES_ROOT"))
        key = {HKEY_CLASSES_ROOT, QStringLiteral("HKEY_CLASSES_ROOT"), {}};
    else
        throw UsageError{QStringLiteral("'%1' is not a key: it must begin with HKCU or HKCR").arg(text)};
    key.path = slash < 0 ? QString() : trimmed.mid(slash + 1);
    if (!RegistryStorage::isValidPath(key.path))
        throw UsageError{QStringLiteral("'%1' is not a valid key path").arg(text)};
    return key;
}

QString valueLabel(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("(Default)") : name;
}

void exportKey(const RegistryStorage& storage, const KeyName& key, QString& text)
{
    text += QLatin1Char('[') + key.full() + QStringLiteral("]\r\n");
    // A key the storage does not find is written as a bracketed line without values, so callers
    // that care check that it exists first.
    for (const QString& name : storage.valueNames(key.root, key.path).value_or(QStringList()))
        if (const auto data = storage.value(key.root, key.path, name))
            text += exportLine(name, *data) + QStringLiteral("\r\n");
    text += QStringLiteral("\r\n");
    for (const QString& subkey : storage.subkeyNames(key.root, key.path).value_or(QStringList()))
        exportKey(storage, key.child(subkey), text);
}

std::optional<qsizetype> regeditHeader(const QStringList& lines)
{
    qsizetype first = 0;
    while (first < lines.size() && lines.at(first).trimmed().isEmpty())
        ++first;
    // Spaces around the header are ignored, but its letters must be in upper case.
    if (first == lines.size() || lines.at(first).trimmed() != QLatin1String("REGEDIT4"))
        return std::nullopt;
    return first;
}

std::optional<ImportFailure> importRegeditLines(RegistryStorage& storage, const QStringList& lines, qsizetype first)
{
    // The key of the last [KEY] line. It is empty at the start and again after a [-KEY] line, so a
    // value that follows a removal is an error and does not land in an earlier key.
    std::optional<KeyName> key;
    for (qsizetype i = first + 1; i < lines.size(); ++i) {
        // Taken before the joining below moves i on, so that a failure names the line on which the
        // value begins.
        const qsizetype lineNumber = i + 1;
        QString line = lines.at(i).trimmed();
        // Appended in place: copying the whole value for every line would be quadratic.
        while (line.endsWith(QLatin1String(",\\")) && i + 1 < lines.size()) {
            // Only the backslash goes; the comma stays to part the last byte of this line from the
            // first of the next.
            line.chop(1);
            line += QStringView(lines.at(++i)).trimmed();
        }
        try {
            if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
                continue;
            if (line.startsWith(QLatin1Char('['))) {
                if (!line.endsWith(QLatin1Char(']')))
                    throw UsageError{QStringLiteral("the key name has no closing ']'")};
                const bool remove = line.startsWith(QLatin1String("[-"));
                // Cuts off "[" or "[-" in front and "]" at the end: [-HKCU\A] leaves HKCU\A.
                const KeyName named = parseKey(line.mid(remove ? 2 : 1).chopped(1));
                if (remove) {
                    storage.deleteTree(named.root, named.path);
                    key.reset();
                } else {
                    if (!storage.createKey(named.root, named.path))
                        throw UsageError{QStringLiteral("the key %1 cannot be created").arg(named.full())};
                    key = named;
                }
                continue;
            }
            if (!key)
                throw UsageError{QStringLiteral("a value comes before any [KEY] line")};
            importLine(storage, *key, line);
        } catch (const UsageError& error) {
            return ImportFailure{lineNumber, error.message};
        }
    }
    return std::nullopt;
}

} // namespace parlavox
