#pragma once
// The lab as a Platform: what the program uses on Linux, and what every test and benchmark
// runs against. Beyond the port it offers what tests need to see: per-host operation counters.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/lab/lab_model.h"
#include "platform/lab/lab_ports.h"
#include "platform/platform.h"

namespace tarvolo::platform::lab {

// What a run of work cost on the lab's hosts, against the least a LAN needs for it when
// `parallel` computers are worked on at once: every round trip one after the other on its
// computer, the computers packed perfectly.
struct LabCost
{
    OpCounters total;
    double bound_s = 0;      // answered round trips (connections counting several) x RTT / parallel
    double bound_full_s = 0; // the same with every time-out of a host that does not answer
    // The least wall time of a run that starts the computers in the order they were first reached,
    // each on the first of `parallel` workers to come free, and spends nothing on a computer but
    // its round trips and time-outs: a computer that starts late and takes long ends after it.
    double order_bound_s = 0;
};

class LabPlatform final : public Platform
{
public:
    explicit LabPlatform(std::shared_ptr<LabModel> model);
    Registry& registry() override { return m_registry; }
    FileSystem& files() override { return m_files; }
    ServiceManager& services() override { return m_services; }
    Network& network() override { return m_network; }
    Security& security() override { return m_security; }
    Wmi& wmi() override { return m_wmi; }
    LocalComputer& local() override { return m_local; }

    LabModel& model() { return *m_model; }
    // Counters of one host (zero for an unknown name), and of all hosts together.
    OpCounters counters(std::string_view host) const;
    OpCounters total_counters() const;
    void reset_counters();
    LabCost cost(unsigned parallel) const;

private:
    std::shared_ptr<LabModel> m_model;
    LabRegistry m_registry;
    LabFiles m_files;
    LabServices m_services;
    LabNetwork m_network;
    LabSecurity m_security;
    LabWmi m_wmi;
    LabLocal m_local;
};

// Opens the lab in `dir`. nullptr when it cannot be used; `diags` says why, and also lists the
// hosts that were left out.
std::shared_ptr<LabPlatform> open_lab(const std::filesystem::path& dir, LabOptions options,
                                      std::vector<Diagnostic>& diags);

} // namespace tarvolo::platform::lab
