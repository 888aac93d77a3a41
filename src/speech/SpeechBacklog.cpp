/*
 * Keeps waiting texts in one byte queue: push appends a header and the text at the back, and pop
 * reads the same layout from the front, so the two must agree on every offset. Numbers are copied
 * in the machine's own byte order, which is enough for bytes that stay in memory.
 */
#include "speech/SpeechBacklog.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace parlavox {

namespace {
// length (4 bytes), voice (2), rate, volume, flags (1 each)
constexpr size_t headerBytes = 9;
constexpr char markupFlag = 1;
constexpr char compressedFlag = 2;
} // namespace

void SpeechBacklog::push(const Entry& entry)
{
    QByteArray utf8 = entry.text.toUtf8();
    char flags = entry.markup ? markupFlag : 0;
    if (utf8.size() >= kCompressBytes) {
        // Fast rather than small: it is made on the caller's thread.
        utf8 = qCompress(utf8, 1);
        flags |= compressedFlag;
    }
    // Taken after compression, because pop needs the stored size to find the next entry. A plain
    // "Hé" is 3 bytes of UTF-8 and takes 12 with its header.
    const auto length = quint32(utf8.size());
    const auto voice = quint16(entry.voice);
    char header[headerBytes];
    std::memcpy(header, &length, 4);
    std::memcpy(header + 4, &voice, 2);
    // Going through qint8 here and in pop keeps the sign: -10 comes back as -10 whether or not
    // plain char is signed.
    header[6] = char(qint8(entry.rate));
    header[7] = char(quint8(entry.volume));
    header[8] = flags;
    m_bytes.insert(m_bytes.end(), header, header + headerBytes);
    m_bytes.insert(m_bytes.end(), utf8.constBegin(), utf8.constEnd());
}

SpeechBacklog::Entry SpeechBacklog::pop()
{
    char header[headerBytes];
    std::copy_n(m_bytes.begin(), headerBytes, header);
    quint32 length = 0;
    quint16 voice = 0;
    std::memcpy(&length, header, 4);
    std::memcpy(&voice, header + 4, 2);
    QByteArray utf8(qsizetype(length), Qt::Uninitialized);
    const auto textBegin = m_bytes.begin() + qsizetype(headerBytes);
    std::copy_n(textBegin, length, utf8.data());
    m_bytes.erase(m_bytes.begin(), textBegin + qsizetype(length));
    Entry entry;
    entry.text = QString::fromUtf8(header[8] & compressedFlag ? qUncompress(utf8) : utf8);
    entry.voice = voice;
    entry.rate = qint8(header[6]);
    entry.volume = quint8(header[7]);
    entry.markup = header[8] & markupFlag;
    return entry;
}

void SpeechBacklog::clear()
{
    // Swapping with an empty deque lets the temporary free the blocks.
    std::deque<char>().swap(m_bytes);
}

void SpeechBacklog::giveBackFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace parlavox
