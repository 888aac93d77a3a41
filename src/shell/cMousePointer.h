#pragma once

namespace parlavox {

// The busy pointer: a nesting counter; the hourglass shows while it is 1 or more.
class cMousePointer
{
public:
    cMousePointer() = default;
    ~cMousePointer();
    cMousePointer(const cMousePointer&) = delete;
    cMousePointer& operator=(const cMousePointer&) = delete;

    void SetHourglass(bool busy);
    void ClearHourglass();
    int count() const { return m_count; }

private:
    void apply();

    short m_count = 0;
    bool m_shown = false;
};

} // namespace parlavox
