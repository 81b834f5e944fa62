#include "dispatch/local_scan.h"

#include "dispatch/machine_queue.h"
#include "orv/logged_on_user.h"
#include "platform/platform.h"

namespace tarvolo::dispatch {

bool queue_local_machine(store::TThreadsDatabaseDM& store)
{
    auto* session = store.session();
    if (session == nullptr) {
        return false;
    }
    if (!platform::has_current()) {
        return false;
    }
    const std::string local = platform::current().local().computer_name();
    std::string user;
    std::string domain;
    std::string sid;
    if (local.empty() || !orv::OrvGetLoggedOnUserInfo(local, user, domain, sid)) {
        return false;
    }
    QueueEntry entry;
    entry.image_index = kReachable;
    entry.domain = domain;
    entry.machine = local;
    entry.ip = port_forward_resolver()(local).value_or("");
    if (!store.EmptyTable(store::Table::MachineQueue).ok()) {
        return false;
    }
    const auto outcome = append_machine_queue(*session, std::span<const QueueEntry>(&entry, 1));
    return outcome.status.ok() && outcome.written == 1;
}

} // namespace tarvolo::dispatch
