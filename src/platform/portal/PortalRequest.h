#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QObject>
#include <QVariantMap>

class QDBusMessage;

namespace parlavox::portal {

// One portal call that answers through a Request object: listens for the Response on the path
// the portal will use before the call goes out (the portal asks for that order), and follows
// the handle the call returns should it differ. Answers once, as answered or failed.
class PortalRequest : public QObject
{
    Q_OBJECT
public:
    PortalRequest(const QDBusConnection& bus, const QString& expectedPath, QObject* parent = nullptr);
    ~PortalRequest() override;

    void send(const QDBusMessage& call);
    // Tells the portal the answer is no longer wanted; no signal follows.
    void abandon();

signals:
    // The Response: 0 success, 1 cancelled by the user, 2 ended another way.
    void answered(uint response, const QVariantMap& results);
    // The call itself failed (no portal, no such interface, refused).
    void failed(const QDBusError& error);

private slots:
    void onResponse(uint response, const QVariantMap& results);

private:
    void listen(const QString& path);
    void stopListening();

    QDBusConnection m_bus;
    QString m_path;
    bool m_done = false;
};

} // namespace parlavox::portal
