#include "app/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace tarvolo::app {

SingleInstance::SingleInstance(QString name, QString folder) : m_name(std::move(name)), m_folder(std::move(folder))
{
    if (m_folder.isEmpty()) {
        m_folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    if (m_folder.isEmpty()) {
        m_folder = QDir::tempPath();
    }
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire()
{
    QDir().mkpath(m_folder);
    auto lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(m_name + QStringLiteral(".lock")));
    // No age limit: the console runs for days. A lock whose process died is still taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        knock();
        return false;
    }
    m_lock = std::move(lock);
    // A server left behind by a crashed copy would stop listen(); the lock proves it is dead.
    QLocalServer::removeServer(server_name());
    m_server = std::make_unique<QLocalServer>();
    m_server->listen(server_name());
    return true;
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
    socket.waitForConnected(200);
    socket.disconnectFromServer();
}

} // namespace tarvolo::app
