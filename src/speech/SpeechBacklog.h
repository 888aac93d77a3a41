#pragma once

#include <QString>
#include <deque>

namespace parlavox {

// Texts waiting to be spoken, in order, with the settings each was queued with.
// They are packed as bytes one after the other (a short header and the UTF-8), so
// a backlog of tens of thousands of messages costs little more than its text; a
// long text waits compressed.
class SpeechBacklog
{
public:
    struct Entry
    {
        QString text;
        bool markup = true;
        int voice = 0;    // 0 to 65535
        int rate = 0;     // -10 to 10
        int volume = 100; // 0 to 100
    };

    void push(const Entry& entry);
    // The oldest entry, removed; the backlog must not be empty.
    Entry pop();
    bool empty() const { return m_bytes.empty(); }
    // What the entries take, in bytes.
    size_t bytes() const { return m_bytes.size(); }
    // Drops every entry and gives back their memory.
    void clear();

    // A text of at least this many bytes of UTF-8 waits compressed.
    static constexpr qsizetype kCompressBytes = 64 * 1024;
    // A backlog of at least this many bytes is worth handing back to the system once dropped.
    static constexpr size_t kGiveBackBytes = 1024 * 1024;
    // Hands the memory freed since to the system: freed small blocks otherwise stay with the
    // process, between blocks still in use, for as long as it runs.
    static void giveBackFreedMemory();

private:
    std::deque<char> m_bytes;
};

} // namespace parlavox
