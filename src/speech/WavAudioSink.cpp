/*
 * Turns utterances into numbered 16-bit mono WAV files and a running list of what was spoken.
 * openDevice prepares the folder and finds the highest number in use; beginUtterance then opens
 * the next file, playSamples appends to it, and endUtterance completes it and adds its line to the
 * list. m_number and m_dataBytes carry the state between these calls, so samples need a begun
 * utterance. The final data size is known only at the end, so the header is written twice.
 */
#include "speech/WavAudioSink.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

namespace parlavox {

namespace {
// How far the file may run ahead of the clock, like a sound card's buffer.
constexpr std::chrono::milliseconds paceLead{40};
constexpr int headerBytes = 44;

// The RIFF size counts all that follows its own field, so it is the 44 header bytes less 8, plus
// the data. 1000 data bytes give 1036 there and 1000 in the data field.
QByteArray waveHeader(int sampleRate, qint64 dataBytes)
{
    QByteArray header(headerBytes, '\0');
    auto put32 = [&header](int at, quint32 value) { qToLittleEndian<quint32>(value, header.data() + at); };
    auto put16 = [&header](int at, quint16 value) { qToLittleEndian<quint16>(value, header.data() + at); };
    header.replace(0, 4, "RIFF");
    put32(4, quint32(36 + dataBytes));
    header.replace(8, 8, "WAVEfmt ");
    put32(16, 16);
    put16(20, 1); // PCM
    put16(22, 1); // mono
    put32(24, quint32(sampleRate));
    // Bytes per second: one channel of two-byte samples, so 22050 Hz gives 44100.
    put32(28, quint32(sampleRate * 2));
    put16(32, 2);
    put16(34, 16);
    header.replace(36, 4, "data");
    put32(40, quint32(dataBytes));
    return header;
}
} // namespace

WavAudioSink::WavAudioSink(QString folder, Pacing pacing) : m_folder(std::move(folder)), m_pacing(pacing) {}

WavAudioSink::~WavAudioSink()
{
    // Stopped here because virtual calls made from the base class's destructor would no longer
    // reach the overrides of this class.
    stop();
}

QString WavAudioSink::escapeField(const QString& field)
{
    QString escaped;
    escaped.reserve(field.size());
    for (const QChar c : field) {
        switch (c.unicode()) {
        // The backslash is doubled so that a typed backslash and t stays distinct from an escaped
        // tab.
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

bool WavAudioSink::openDevice(QString& error)
{
    const QFileInfo info(m_folder);
    // mkpath also succeeds when the folder already exists, so only the write check can refuse an
    // existing one.
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder) || !QFileInfo(m_folder).isWritable()) {
        error = QStringLiteral("Cannot write speech to the folder \"%1\"").arg(info.absoluteFilePath());
        return false;
    }
    static const QRegularExpression numbered(QStringLiteral("^(\\d{6})\\.wav$"));
    // The count starts afresh at each opening: with 000007.wav as the highest match the next file
    // is 000008.wav, while a name such as 12.wav is ignored.
    m_number = 0;
    const QStringList names = QDir(m_folder).entryList({QStringLiteral("*.wav")}, QDir::Files);
    for (const QString& name : names) {
        const auto match = numbered.match(name);
        if (match.hasMatch())
            m_number = std::max(m_number, match.captured(1).toInt());
    }
    return true;
}

void WavAudioSink::closeDevice()
{
    finishWaveFile();
}

bool WavAudioSink::beginUtterance(const Utterance&, QString& error)
{
    // Raised before the file is opened, so a failed opening still uses up its number.
    ++m_number;
    m_wave.setFileName(QDir(m_folder).filePath(QStringLiteral("%1.wav").arg(m_number, 6, 10, QLatin1Char('0'))));
    m_dataBytes = 0;
    // This header claims no data; it holds the first 44 bytes free until finishWaveFile knows the
    // size.
    if (!m_wave.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        m_wave.write(waveHeader(sampleRate(), 0)) != headerBytes) {
        // The message is built before close(), which resets the file's error text.
        error = QStringLiteral("Cannot write speech to \"%1\": %2").arg(m_wave.fileName(), m_wave.errorString());
        m_wave.close();
        return false;
    }
    m_paceStart = std::chrono::steady_clock::now();
    m_pacedSamples = 0;
    return true;
}

bool WavAudioSink::playSamples(const qint16* samples, int count, QString& error)
{
    QByteArray bytes(count * 2, Qt::Uninitialized);
    qToLittleEndian<qint16>(samples, count, bytes.data());
    if (m_wave.write(bytes) != bytes.size()) {
        error = QStringLiteral("Cannot write speech to \"%1\": %2").arg(m_wave.fileName(), m_wave.errorString());
        return false;
    }
    m_dataBytes += bytes.size();
    if (m_pacing == Pacing::RealTime) {
        m_pacedSamples += count;
        // Reckoned from the total since the start, so rounding does not add up from block to
        // block. At 22050 Hz, 22050 samples make one second, and the wait aims at 960 ms after the
        // start.
        const auto played = std::chrono::microseconds(m_pacedSamples * 1000000 / sampleRate());
        waitUnlessPurged(m_paceStart + played - paceLead);
    }
    return true;
}

void WavAudioSink::finishWaveFile()
{
    // Both endUtterance and closeDevice come here; the second call finds the file closed and
    // leaves it alone.
    if (!m_wave.isOpen())
        return;
    m_wave.seek(0);
    m_wave.write(waveHeader(sampleRate(), m_dataBytes));
    m_wave.close();
}

void WavAudioSink::endUtterance(const Utterance& utterance, bool)
{
    finishWaveFile();
    QFile list(QDir(m_folder).filePath(QStringLiteral("spoken.tsv")));
    // Built by joining: the texts may hold %-markers that arg() would expand.
    const QString line =
        QStringList{QStringLiteral("%1").arg(m_number, 6, 10, QLatin1Char('0')), escapeField(utterance.voice),
                    QString::number(utterance.rate), QString::number(utterance.volume), escapeField(utterance.text)}
            .join(QLatin1Char('\t')) +
        QLatin1Char('\n');
    // Compared in bytes below, as one character may take several in UTF-8.
    const QByteArray bytes = line.toUtf8();
    if (!list.open(QIODevice::WriteOnly | QIODevice::Append) || list.write(bytes) != bytes.size())
        qWarning().noquote() << QStringLiteral("Cannot write to \"%1\": %2").arg(list.fileName(), list.errorString());
}

} // namespace parlavox
