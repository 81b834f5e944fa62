#pragma once
// One copy of the console per desktop session. A lock file in the session's runtime folder plays
// the named mutex "Tarvolo4"; a local server of the same name in that folder lets a second copy
// knock once (the running copy ignores the knock) before it ends without showing a window.

#include <QLocalServer>
#include <QLockFile>
#include <QString>
#include <memory>

namespace tarvolo::app {

inline constexpr const char* kInstanceName = "Tarvolo4";

class SingleInstance final
{
public:
    // `folder` holds the lock file; empty means the session's runtime (else temporary) folder.
    explicit SingleInstance(QString name = kInstanceName, QString folder = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process is the only copy and now holds the lock until it ends. False when
    // another copy holds it (it has been knocked on) or the lock could not be made.
    bool acquire();

private:
    void knock() const;
    QString server_name() const;

    QString m_name;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace tarvolo::app
