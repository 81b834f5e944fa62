// The service control manager of lab hosts: a manager handle per OpenSCManager, a service handle
// per OpenService. Every call after the connection costs one service operation on the host.

#include <memory>
#include <utility>

#include "platform/lab/host_services.h"
#include "platform/lab/host_services_impl.h"
#include "platform/lab/lab_host.h"
#include "platform/lab/lab_ports.h"

namespace tarvolo::platform::lab {

namespace {

class LabServiceHandle final : public ServiceHandle
{
public:
    LabServiceHandle(LabHost& host, std::string name) : m_host(host), m_hold(&host), m_name(std::move(name)) {}
    ~LabServiceHandle() override { state().release(m_name); }

    Error query_status(ServiceStatus& status) override
    {
        return call([&] { return state().query_status(m_name, status); });
    }
    Error query_config(ServiceConfig& config) override
    {
        return call([&] { return state().query_config(m_name, config); });
    }
    Error start() override
    {
        return call([&] { return state().start(m_name); });
    }
    Error stop(ServiceStatus& status) override
    {
        return call([&] { return state().stop(m_name, status); });
    }
    Error remove() override
    {
        return call([&] { return state().remove(m_name); });
    }
    Error dependents(std::uint32_t state_class, std::vector<ServiceEntry>& out) override
    {
        out.clear();
        return call([&] { return state().dependents(m_name, state_class, out); });
    }

private:
    HostServices::Impl& state() { return m_host.service_state().impl(); }

    template <typename Operation>
    Error call(Operation&& operation)
    {
        if (const Error e = m_host.charge(OpKind::Service); e != err::Success) {
            return e;
        }
        return operation();
    }

    LabHost& m_host;
    LabHost::Hold m_hold;
    std::string m_name;
};

class LabServiceManagerHandle final : public ServiceManagerHandle
{
public:
    explicit LabServiceManagerHandle(LabHost& host) : m_host(host), m_hold(&host) {}

    Error open_service(std::string_view name, std::unique_ptr<ServiceHandle>& out) override
    {
        out.reset();
        if (const Error e = m_host.charge(OpKind::Service); e != err::Success) {
            return e;
        }
        std::string canonical;
        if (const Error e = m_host.service_state().impl().open(name, canonical); e != err::Success) {
            return e;
        }
        out = std::make_unique<LabServiceHandle>(m_host, std::move(canonical));
        return err::Success;
    }

    Error enumerate(std::uint32_t state_class, std::vector<ServiceEntry>& out) override
    {
        out.clear();
        if (const Error e = m_host.charge(OpKind::Service); e != err::Success) {
            return e;
        }
        return m_host.service_state().impl().enumerate(state_class, out);
    }

private:
    LabHost& m_host;
    LabHost::Hold m_hold;
};

} // namespace

Error LabServices::open(std::string_view machine, std::unique_ptr<ServiceManagerHandle>& out)
{
    out.reset();
    LabHost* host = m_model.find_host(machine);
    if (host == nullptr) {
        return err::BadNetPath;
    }
    const LabHost::Hold call(host);
    // A refusing host answers RpcServerUnavailable, one without rights for us AccessDenied.
    if (const Error e = host->charge_admin(OpKind::ServiceConnect); e != err::Success) {
        return e;
    }
    out = std::make_unique<LabServiceManagerHandle>(*host);
    return err::Success;
}

} // namespace tarvolo::platform::lab
