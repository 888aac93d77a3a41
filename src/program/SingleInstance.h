#pragma once

#include "program/InstanceChannel.h"

#include <QString>
#include <optional>

namespace parlavox {

class DebugLog;
class MessageBoxes;

// Holds a lock that exists once per home while the program runs: a flock on
// parlavox.lock beside the settings, which outlives the session and its
// runtime folder (the kernel releases it when the process ends, however it
// ends). The holder writes into the file its process id and where its channel
// for actions listens, which only the holder opens; later starts and commands
// read it there.
class SingleInstance
{
public:
    // How long a later start waits for the holder to answer.
    static constexpr int AnswerTimeoutMs = 2000;

    // What the holder wrote into the lock file.
    struct Record
    {
        qint64 pid = 0; // 0: not written (an instance of an earlier version, or one just starting)
        // The channel's socket; empty: the holder runs without a channel; nothing: not written yet.
        std::optional<QString> socketPath;
    };

    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process holds the lock; it then opens the channel (without one,
    // which it says once on stderr and in the debug log, the program still runs).
    // False when another instance holds it and answers within AnswerTimeoutMs. One
    // that does not answer is told on stderr and in a message box, and ProgramEnd is
    // thrown: never a second instance.
    bool acquire(const DebugLog& log, MessageBoxes& boxes);
    // Actions that came on the channel go to `actions` from now on.
    void serve(InstanceActions& actions) { m_channel.serve(&actions); }

    // $XDG_CONFIG_HOME/Parlavox/parlavox.lock (~/.config without it).
    static QString lockFilePath();
    static Record readRecord();

private:
    // The lock an instance of an earlier version takes in the runtime folder; held too,
    // so that neither runs beside the other. False when another holds it.
    bool takeSessionLock();
    void writeRecord(const std::optional<QString>& socketPath);
    void channelMoved(const QString& path, const QString& why);
    void sayUnavailable(const QString& why);
    // Returns when the holder answers; else tells the user and throws ProgramEnd.
    void requireAnsweringHolder(MessageBoxes& boxes, bool sessionLockOnly);

    int m_fd = -1;
    int m_sessionFd = -1;
    const DebugLog* m_log = nullptr;
    bool m_unavailableSaid = false;
    InstanceChannel m_channel;
};

} // namespace parlavox
