#pragma once

#include <QObject>

class QSocketNotifier;

namespace parlavox {

// Turns SIGTERM and SIGINT into a Qt signal on the UI thread, so that they run
// the normal shutdown.
class UnixSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit UnixSignalWatcher(QObject* parent = nullptr);
    ~UnixSignalWatcher() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    int m_fds[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace parlavox
