// Lines of the simulated client's socket protocol, sent through a real socket:
// every line gets exactly one reply, a refusal carries its reason, and a line
// that is accepted emits its event.

#include "FuzzSupport.h"
#include "messenger/MessengerClient.h"
#include "messenger/SimulatedMessengerClient.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

using namespace parlavox;

namespace {

// One World serves every input of the process: the client and its peer stay connected from run to
// run, and neither is deleted. Only the counter starts anew with each input.
struct World
{
    SimulatedMessengerClient* client = nullptr;
    QLocalSocket* peer = nullptr;
    int emitted = 0;
};

World& world()
{
    static World w = [] {
        fuzz::application();
        World made;
        made.client = new SimulatedMessengerClient(fuzz::scratchFolder() + QStringLiteral("/sim.sock"), MSTATE_ONLINE);
        // The handler reaches the counter through world() and not through made, which is a local
        // of the initialiser. It must not run before the initialiser has returned, because
        // entering the initialisation of w again is undefined behaviour.
        const auto count = [] { ++world().emitted; };
        QObject::connect(made.client, &MessengerClient::OnTextReceived, count);
        QObject::connect(made.client, &MessengerClient::OnUserStateChanged, count);
        QObject::connect(made.client, &MessengerClient::OnLocalStateChangeResult, count);
        QObject::connect(made.client, &MessengerClient::OnAppInviteReceived, count);
        QObject::connect(made.client, &MessengerClient::OnFileTransferInviteReceived, count);
        QObject::connect(made.client, &MessengerClient::OnNewerClientAvailable, count);
        QObject::connect(made.client, &MessengerClient::logOnlyEvent, count);
        made.peer = new QLocalSocket;
        made.peer->connectToServer(made.client->socketPath());
        if (!made.peer->waitForConnected(5000))
            fuzz::fail("the peer connects", made.peer->errorString());
        return made;
    }();
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = world();
    QByteArray input = fuzz::bytes(data, size);
    // The closing line break completes the last line, and chopped(1) then keeps split from
    // yielding an extra empty one. "a\nb" is sent as "a\nb\n" and counts as 2 lines; an empty
    // input is sent as "\n" and counts as one empty line, which needs a reply too.
    if (!input.endsWith('\n'))
        input += '\n';
    const QList<QByteArray> lines = input.chopped(1).split('\n');

    w.emitted = 0;
    w.peer->write(input);
    w.peer->flush();
    QList<QByteArray> replies;
    QByteArray pending;
    QElapsedTimer waited;
    waited.start();
    // Both ends of the socket were made on this thread, so the client can only read and answer
    // while the event loop is driven from here.
    while (replies.size() < lines.size()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pending += w.peer->readAll();
        // One read can bring several replies or only part of one. Whole lines are cut off the
        // front, and an unfinished rest waits in pending for the next read.
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            replies.append(pending.left(end));
            pending.remove(0, end + 1);
        }
        if (waited.elapsed() > 10000)
            fuzz::fail("every line is answered",
                       QStringLiteral("%1 lines, %2 replies").arg(lines.size()).arg(replies.size()));
    }
    // Nothing more may follow.
    QCoreApplication::processEvents();
    pending += w.peer->readAll();
    // A surplus reply can show in two ways: it was cut off in the same read as the last expected
    // one, which makes replies too long, or it came later and lies in pending.
    fuzz::check(pending.isEmpty() && replies.size() == lines.size(), "one reply per line", QString::fromUtf8(pending));

    int accepted = 0;
    for (qsizetype i = 0; i < replies.size(); ++i) {
        const QJsonDocument reply = QJsonDocument::fromJson(replies.at(i));
        fuzz::check(reply.isObject() && reply.object().value(QStringLiteral("ok")).isBool(),
                    "a reply is a JSON object with \"ok\"", QString::fromUtf8(replies.at(i)));
        const QJsonObject object = reply.object();
        if (object.value(QStringLiteral("ok")).toBool()) {
            // Replies carry nothing here that ties them to a line, so reply i is taken as the
            // answer to line i.
            const QJsonObject request = QJsonDocument::fromJson(lines.at(i).trimmed()).object();
            if (request.contains(QStringLiteral("event")))
                ++accepted;
        } else {
            fuzz::check(!object.value(QStringLiteral("error")).toString().trimmed().isEmpty(),
                        "a refusal says why", QString::fromUtf8(replies.at(i)));
        }
    }
    // Equality works both ways: an accepted event line that emits nothing leaves the count too
    // low, and a refused line or one without "event" that emits leaves it too high.
    fuzz::check(w.emitted == accepted, "an accepted event line emits one event",
                QStringLiteral("%1 accepted, %2 emitted").arg(accepted).arg(w.emitted));
    return 0;
}
