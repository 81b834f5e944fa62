#pragma once
// The connection check of the machine queue (TRemoteConnectionCheckThread): every entry is
// pinged, its HKEY_LOCAL_MACHINE connected and its ADMIN$ share opened; the outcome, the reason
// and, for reachable computers, the system fields are written back into the entry. The check
// works on a snapshot of the entries' IDs and writes each entry by its ID, one at a time, so
// the queue may change meanwhile; an alternate-credential connection it opens is closed again.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/machine_queue.h"
#include "store/alt_credentials.h"
#include "store/session.h"

namespace tarvolo::targets {

inline constexpr std::string_view kFailedToPing = "Failed to Ping";
inline constexpr std::string_view kFailedRegistry = "Failed to Connect to HKLM Registry Key";
inline constexpr std::string_view kFailedAdminShare = "Failed to Connect to ADMIN$ Share";
inline constexpr std::string_view kExceptionOccurs = "Exception Occurs";
inline constexpr std::string_view kCheckOk = "OK";

struct CheckOptions
{
    int ping_seconds = 3;
    bool fetch_user = false;
    bool use_alt_credentials = false;
    bool start_remote_registry = false;
    std::vector<store::AltCredential> credentials; // looked up by domain, ignoring case
};

// The outcome of one computer: state, reason and the six system fields.
struct CheckResult
{
    int image_index = dispatch::kFailed;
    std::string descriptions;
    std::string operating_system = "Unknown";
    std::string product_name = "Unknown";
    std::string os_bits = "Unknown";
    std::string build = "Unknown";
    std::string csd = "Unknown";
    std::string user_name = "Unknown";
};

// Checks one computer (never throws: a failure inside becomes "Exception Occurs").
CheckResult check_computer(const std::string& machine, const std::string& domain, const CheckOptions& options);

// Resets every entry: state 2, reason and system fields empty.
store::StoreStatus reset_check_fields(store::Session& session);
// Writes one outcome into the entry with this ID; NotFound when it has been removed meanwhile.
store::StoreStatus write_check_result(store::Session& session, std::int64_t id, const CheckResult& result);
// Deletes every entry in this state (0, 1 or 2); the number deleted.
store::StoreResult<std::int64_t> remove_entries_in_state(store::Session& session, int image_index);

// Progress: entries processed so far, entries in the snapshot.
using CheckProgress = std::function<void(int processed, int total)>;

// The whole check on the calling thread: reset, snapshot, one entry at a time until the end or
// a stop (the entry in hand is finished). The number of entries processed.
int run_connection_check(store::Session& session, const CheckOptions& options, std::stop_token stop,
                         const CheckProgress& progress);

class TRemoteConnectionCheckThread
{
public:
    // Runs at once on a thread of its own with the session given (one for this thread only).
    // `on_terminate` runs on that thread at the end; a window marshals it.
    TRemoteConnectionCheckThread(std::unique_ptr<store::Session> session, CheckOptions options, CheckProgress progress,
                                 std::function<void(int processed)> on_terminate);
    ~TRemoteConnectionCheckThread();
    TRemoteConnectionCheckThread(const TRemoteConnectionCheckThread&) = delete;
    TRemoteConnectionCheckThread& operator=(const TRemoteConnectionCheckThread&) = delete;

    void Stop() { m_thread.request_stop(); }
    void Wait();
    bool Running() const { return m_running.load(); }

private:
    std::unique_ptr<store::Session> m_session;
    std::atomic<bool> m_running{true};
    std::jthread m_thread;
};

} // namespace tarvolo::targets
