#pragma once

#include <QString>

#include <array>

namespace parlavox {

// The last four spoken texts with the voice each was spoken in, newest first.
class SpokenHistory
{
public:
    struct Entry
    {
        QString text;
        QString voice; // "M" or "F"
    };
    static constexpr int kSize = 4;

    const Entry& entry(int index) const { return m_entries.at(index); }
    // Shifts the older entries down (the oldest is lost) and stores the new one first.
    void push(const QString& text, const QString& voice);
    void clear() { m_entries = {}; }

private:
    std::array<Entry, kSize> m_entries;
};

} // namespace parlavox
