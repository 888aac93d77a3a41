#pragma once

#include "program/InstanceChannel.h"

#include <QString>

namespace parlavox {

// Holds a lock that exists once per user while the program runs (the kernel
// releases it when the process ends, however it ends), and the instance's
// channel for actions, which only the holder of the lock opens.
class SingleInstance
{
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process holds the lock; false when another instance runs.
    // With the lock it opens the channel; without one the program still runs.
    bool acquire();
    // Actions that came on the channel go to `actions` from now on.
    void serve(InstanceActions& actions) { m_channel.serve(&actions); }

private:
    int m_fd = -1;
    InstanceChannel m_channel;
};

} // namespace parlavox
