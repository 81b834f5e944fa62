// The service half of the scan view: every call goes to the computer; one that changes a service
// also changes its registry key, so the view forgets what it read of the registry.

#include "platform/scan_view_state.h"

namespace tarvolo::platform::scan_view_detail {

namespace {

class ViewService final : public ServiceHandle
{
public:
    ViewService(std::shared_ptr<State> state, std::unique_ptr<ServiceHandle> real)
        : m_state(std::move(state)), m_real(std::move(real))
    {}

    Error query_status(ServiceStatus& status) override { return m_real->query_status(status); }
    Error query_config(ServiceConfig& config) override { return m_real->query_config(config); }
    Error start() override { return changed(m_real->start()); }
    Error stop(ServiceStatus& status) override { return changed(m_real->stop(status)); }
    Error remove() override { return changed(m_real->remove()); }
    Error dependents(std::uint32_t state_class, std::vector<ServiceEntry>& out) override
    {
        return m_real->dependents(state_class, out);
    }

private:
    Error changed(Error e)
    {
        m_state->forget_registry();
        return e;
    }

    std::shared_ptr<State> m_state;
    std::unique_ptr<ServiceHandle> m_real;
};

class ViewServiceManagerHandle final : public ServiceManagerHandle
{
public:
    ViewServiceManagerHandle(std::shared_ptr<State> state, std::unique_ptr<ServiceManagerHandle> real)
        : m_state(std::move(state)), m_real(std::move(real))
    {}

    Error open_service(std::string_view name, std::unique_ptr<ServiceHandle>& out) override
    {
        const Error e = m_real->open_service(name, out);
        if (out) {
            out = std::make_unique<ViewService>(m_state, std::move(out));
        }
        return e;
    }

    Error enumerate(std::uint32_t state_class, std::vector<ServiceEntry>& out) override
    {
        return m_real->enumerate(state_class, out);
    }

private:
    std::shared_ptr<State> m_state;
    std::unique_ptr<ServiceManagerHandle> m_real;
};

class ViewServices final : public ServiceManager
{
public:
    explicit ViewServices(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    Error open(std::string_view machine, std::unique_ptr<ServiceManagerHandle>& out) override
    {
        const Error e = m_state->base.services().open(machine, out);
        if (out) {
            out = std::make_unique<ViewServiceManagerHandle>(m_state, std::move(out));
        }
        return e;
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace

std::unique_ptr<ServiceManager> make_view_services(std::shared_ptr<State> state)
{
    return std::make_unique<ViewServices>(std::move(state));
}

} // namespace tarvolo::platform::scan_view_detail
