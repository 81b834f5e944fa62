/*
 * Keeps one running copy per folder and name by holding a lock file. The copy that gets the lock
 * also listens on a user-only local socket. A later copy either knocks on that socket or sends a
 * HandOver with a magic number and version over QDataStream. The listening copy reads it, asks
 * m_handler, and writes back the magic number, an accepted flag and a text before disconnecting.
 * hand_over waits for that reply within a time budget.
 */
#include "app/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace tarvolo::app {

namespace {

constexpr quint32 kMagic = 0x54564834; // "TVH4"
constexpr quint16 kVersion = 1;
// A request is a few paths and arguments; anything larger is no request of ours.
constexpr qint64 kMaxMessage = 64 * 1024;

} // namespace

SingleInstance::SingleInstance(QString name, QString folder) : m_name(std::move(name)), m_folder(std::move(folder))
{
    // Fallback order: the folder given, then the runtime folder, then the temporary folder.
    if (m_folder.isEmpty()) {
        m_folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    if (m_folder.isEmpty()) {
        m_folder = QDir::tempPath();
    }
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::try_acquire()
{
    QDir().mkpath(m_folder);
    auto lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(m_name + QStringLiteral(".lock")));
    // No age limit: the console runs for days. A lock whose process died is still taken over.
    lock->setStaleLockTime(0);
    // A timeout of 0 makes a single attempt with no waiting.
    if (!lock->tryLock(0)) {
        return false;
    }
    // The lock is held in a member until the object is destroyed.
    m_lock = std::move(lock);
    // A server left behind by a crashed copy would stop listen(); the lock proves it is dead.
    QLocalServer::removeServer(server_name());
    m_server = std::make_unique<QLocalServer>();
    // Starts are taken from this user's own programs only.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The server is the connection context, so the slot ends when the server is destroyed.
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] { take_connection(); });
    m_server->listen(server_name());
    return true;
}

bool SingleInstance::acquire()
{
    if (try_acquire()) {
        return true;
    }
    knock();
    return false;
}

QString SingleInstance::server_name() const
{
    // Beside the lock, in the session's own folder: another session (or user) has its own copy.
    return QDir(m_folder).filePath(m_name);
}

void SingleInstance::knock() const
{
    QLocalSocket socket;
    socket.connectToServer(server_name());
    // Sends no data. The running copy gets a connection whose readyRead never fires, and the
    // socket is deleted when it disconnects.
    socket.waitForConnected(200);
    socket.disconnectFromServer();
}

void SingleInstance::set_handler(std::function<HandOverReply(const HandOver&)> handler)
{
    m_handler = std::move(handler);
}

void SingleInstance::take_connection()
{
    // Drains every pending connection, since one signal can stand for several.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // Once a reply has been written, later bytes on the same socket are ignored.
            if (socket->property("answered").toBool()) {
                return;
            }
            if (socket->bytesAvailable() > kMaxMessage) {
                socket->abort();
                return;
            }
            QDataStream in(socket);
            in.setVersion(QDataStream::Qt_6_0);
            // If the data is incomplete, the transaction rolls back the read, and the next
            // readyRead parses the whole message again from the start.
            in.startTransaction();
            quint32 magic = 0;
            quint16 version = 0;
            HandOver request;
            in >> magic >> version >> request.arguments >> request.home >> request.lab;
            if (!in.commitTransaction()) {
                return; // the rest is still on its way
            }
            socket->setProperty("answered", true);
            // A wrong magic number or version gets no reply; the socket is aborted.
            if (magic != kMagic || version != kVersion) {
                socket->abort();
                return;
            }
            // The reply used when no handler is set: answered, but not accepted.
            HandOverReply reply{true, false, QStringLiteral("the running copy takes no starts")};
            if (m_handler) {
                reply = m_handler(request);
                // Forced to true, so the sender always learns that this copy answered.
                reply.answered = true;
            }
            QDataStream out(socket);
            out.setVersion(QDataStream::Qt_6_0);
            // The reply has no version field, only the magic number, the accepted flag and the
            // text, in that order.
            out << kMagic << reply.accepted << reply.text;
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

HandOverReply SingleInstance::hand_over(const HandOver& request, int wait_ms) const
{
    HandOverReply reply;
    QLocalSocket socket;
    socket.connectToServer(server_name());
    // Connecting is capped at 5 seconds whatever wait_ms is.
    if (!socket.waitForConnected(std::min(wait_ms, 5000))) {
        reply.text = QStringLiteral("no running copy answers: %1").arg(socket.errorString());
        return reply;
    }
    {
        QDataStream out(&socket);
        out.setVersion(QDataStream::Qt_6_0);
        // Written in the same field order that take_connection reads.
        out << kMagic << kVersion << request.arguments << request.home << request.lab;
    }
    socket.flush();
    QElapsedTimer waited;
    waited.start();
    QDataStream in(&socket);
    in.setVersion(QDataStream::Qt_6_0);
    for (;;) {
        in.startTransaction();
        quint32 magic = 0;
        bool accepted = false;
        QString text;
        in >> magic >> accepted >> text;
        if (in.commitTransaction()) {
            if (magic == kMagic) {
                return {true, accepted, text};
            }
            break;
        }
        // The remaining budget. Example: wait_ms 3000 with 1200 ms elapsed allows 1800 ms more.
        const qint64 left = wait_ms - waited.elapsed();
        if (left <= 0 ||
            (!socket.waitForReadyRead(static_cast<int>(left)) && socket.state() != QLocalSocket::ConnectedState)) {
            break;
        }
    }
    // The seconds are rounded down by integer division: 2500 ms is reported as 2.
    reply.text = QStringLiteral("the running copy gave no answer (waited at most %1 seconds)").arg(wait_ms / 1000);
    return reply;
}

} // namespace tarvolo::app
