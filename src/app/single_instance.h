#pragma once
// One copy of the console per desktop session. A lock file in the session's runtime folder plays
// the named mutex "Tarvolo4"; a local server of the same name in that folder, open to this user
// alone, lets a second copy knock once (the running copy ignores the knock) before it ends without
// showing a window, or hand over the start it was asked for (a scheduled scan), which the running
// copy takes or refuses with the reason.

#include <QLocalServer>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace tarvolo::app {

inline constexpr const char* kInstanceName = "Tarvolo4";

// A start handed from a second copy to the running one.
struct HandOver
{
    QStringList arguments; // by the start rules: no FORCELOG, --home or --lab
    QString home;          // the program folder the second copy was started for
    QString lab;           // its lab folder; empty: none
};

struct HandOverReply
{
    bool answered = false; // false: no running copy took the request in time
    bool accepted = false;
    QString text; // what the running copy did, or why not
};

class SingleInstance final
{
public:
    // `folder` holds the lock file; empty means the session's runtime (else temporary) folder.
    explicit SingleInstance(QString name = kInstanceName, QString folder = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process is the only copy and now holds the lock until it ends; false when
    // another copy holds it or the lock could not be made.
    bool try_acquire();
    // try_acquire(), and a knock on the running copy when it fails.
    bool acquire();
    void knock() const;
    // Hands the start to the running copy and waits at most `wait_ms` for its answer.
    HandOverReply hand_over(const HandOver& request, int wait_ms) const;
    // How this copy answers starts handed to it; without one they are refused.
    void set_handler(std::function<HandOverReply(const HandOver&)> handler);

private:
    QString server_name() const;
    void take_connection();

    QString m_name;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    std::function<HandOverReply(const HandOver&)> m_handler;
};

} // namespace tarvolo::app
