#pragma once
// The running processes of one lab host (processes.json): listed through WMI, ended by
// Terminate (a process may refuse with its configured result code).

#include <memory>
#include <string>

namespace tarvolo::platform::lab {

class LabHost;

class HostProcesses
{
public:
    explicit HostProcesses(LabHost& host);
    ~HostProcesses();
    HostProcesses(const HostProcesses&) = delete;
    HostProcesses& operator=(const HostProcesses&) = delete;

    // A running process whose image is this local path ("C:\...", any case).
    bool holds_file(std::string_view local_path);

    // Forgets the list read from the file (skipped while another thread is using it).
    void drop_cache();

    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace tarvolo::platform::lab
