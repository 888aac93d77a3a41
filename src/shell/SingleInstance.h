#pragma once

#include <QString>

namespace parlavox {

// Holds a lock that exists once per user while the program runs. The kernel
// releases it when the process ends, however it ends.
class SingleInstance
{
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process holds the lock; false when another instance runs.
    bool acquire();

private:
    int m_fd = -1;
};

} // namespace parlavox
