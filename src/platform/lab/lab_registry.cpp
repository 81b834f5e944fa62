// RegConnectRegistry against the lab: which host, which root, and what the connection costs.

#include "platform/lab/host_registry.h"
#include "platform/lab/host_registry_impl.h"
#include "platform/lab/lab_ports.h"
#include "platform/lab/lab_reg_key.h"

namespace tarvolo::platform::lab {

namespace {

constexpr std::string_view kClassesPath = "SOFTWARE\\Classes";
constexpr std::string_view kCurrentConfigPath = "SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current";

std::string_view strip_unc(std::string_view machine)
{
    while (!machine.empty() && machine.front() == '\\') {
        machine.remove_prefix(1);
    }
    return machine;
}

} // namespace

Error LabRegistry::connect(std::string_view machine, RootKey root, std::unique_ptr<RegKey>& out)
{
    out.reset();
    if (root == RootKey::PerformanceData || root == RootKey::DynData) {
        return err::InvalidParameter;
    }
    const std::string_view name = strip_unc(machine);
    LabHost* host = name.empty() ? m_model.console() : m_model.find_host(name);
    const bool local = name.empty() || (host != nullptr && host->is_console());

    if (root == RootKey::CurrentUser) {
        // A remote user's hive is reached as HKEY_USERS\<SID>; the predefined key of the current
        // user cannot be mapped to another computer, so asking for it there is a bad parameter.
        if (!local) {
            return host != nullptr ? err::InvalidParameter : err::BadNetPath;
        }
        const std::shared_ptr<HiveFile> file = m_model.local_user_hive().impl().file;
        if (!file) {
            return err::FileNotFound;
        }
        if (const Error e = file->refresh()) {
            return e;
        }
        out = make_hive_key(KeyContext{}, file, KeyView::Plain, {}, false, reg::KeyAllAccess);
        return err::Success;
    }

    if (host == nullptr) {
        return err::BadNetPath;
    }
    const LabHost::Hold call(host);
    const HostConfig config = host->config();
    if (!local && !config.remote_registry) {
        return err::BadNetPath; // the remote registry service is not running there
    }
    if (const Error e = host->charge_admin(OpKind::RegConnect)) {
        return e;
    }
    const KeyContext context{host, config.os.bits == 64};
    HostRegistry::Impl& registry = host->registry_state().impl();
    if (root == RootKey::Users) {
        out = make_users_root(context, registry, reg::KeyAllAccess);
        return err::Success;
    }
    if (const Error e = registry.machine->refresh()) {
        return e;
    }
    switch (root) {
    case RootKey::ClassesRoot:
        out = make_hive_key(context, registry.machine, KeyView::Classes, std::string(kClassesPath), true,
                            reg::KeyAllAccess);
        break;
    case RootKey::CurrentConfig:
        out = make_hive_key(context, registry.machine, KeyView::Plain, std::string(kCurrentConfigPath), true,
                            reg::KeyAllAccess);
        break;
    default:
        out = make_hive_key(context, registry.machine, KeyView::Machine, {}, false, reg::KeyAllAccess);
        break;
    }
    return err::Success;
}

} // namespace tarvolo::platform::lab
