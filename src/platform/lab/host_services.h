#pragma once
// The service control manager of one lab host (services.json): configuration, state that
// changes over time (a stop takes stop_ms, reported with wait hints and checkpoints),
// dependents, deletion (which also removes the service's registry key).

#include <memory>
#include <string>

namespace tarvolo::platform::lab {

class LabHost;

class HostServices
{
public:
    explicit HostServices(LabHost& host);
    ~HostServices();
    HostServices(const HostServices&) = delete;
    HostServices& operator=(const HostServices&) = delete;

    // A running (or stopping) service whose program file is this local path ("C:\...", any case).
    bool holds_file(std::string_view local_path);

    // Forgets the list read from the file (skipped while another thread is using it).
    void drop_cache();

    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace tarvolo::platform::lab
