#include "platform/lab/lab_platform.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

namespace tarvolo::platform::lab {

LabPlatform::LabPlatform(std::shared_ptr<LabModel> model)
    : m_model(std::move(model)), m_registry(*m_model), m_files(*m_model), m_services(*m_model), m_network(*m_model),
      m_security(*m_model), m_wmi(*m_model), m_local(*m_model)
{}

OpCounters LabPlatform::counters(std::string_view host) const
{
    if (LabHost* h = m_model->find_host(host); h != nullptr && !host.empty()) {
        return h->counters();
    }
    return {};
}

OpCounters LabPlatform::total_counters() const
{
    OpCounters sum;
    for (LabHost* h : m_model->hosts()) {
        sum += h->counters();
    }
    return sum;
}

void LabPlatform::reset_counters()
{
    for (LabHost* h : m_model->hosts()) {
        h->reset_counters();
    }
}

LabCost LabPlatform::cost(unsigned parallel) const
{
    LabCost out;
    double answered_ms = 0;
    double timeout_ms = 0;
    std::vector<std::pair<std::int64_t, double>> reached; // first reached, the host's own time
    for (LabHost* h : m_model->hosts()) {
        const OpCounters c = h->counters();
        out.total += c;
        if (h->is_console()) {
            continue; // its calls cost nothing
        }
        const double answered = static_cast<double>(c.round_trips - c.timeouts) * h->rtt_ms();
        const double waited = static_cast<double>(c.timeouts) * h->timeout_ms();
        answered_ms += answered;
        timeout_ms += waited;
        if (h->first_reached_ns() != 0) {
            reached.emplace_back(h->first_reached_ns(), answered + waited);
        }
    }
    const double slots = parallel == 0 ? 1.0 : static_cast<double>(parallel);
    out.bound_s = answered_ms / 1000.0 / slots;
    out.bound_full_s = (answered_ms + timeout_ms) / 1000.0 / slots;
    std::sort(reached.begin(), reached.end());
    std::priority_queue<double, std::vector<double>, std::greater<>> free_at;
    for (unsigned i = 0; i < std::max(parallel, 1u); ++i) {
        free_at.push(0.0);
    }
    double last_end = 0;
    for (const auto& [unused, own_ms] : reached) {
        const double end = free_at.top() + own_ms;
        free_at.pop();
        free_at.push(end);
        last_end = std::max(last_end, end);
    }
    out.order_bound_s = last_end / 1000.0;
    return out;
}

std::shared_ptr<LabPlatform> open_lab(const std::filesystem::path& dir, LabOptions options,
                                      std::vector<Diagnostic>& diags)
{
    auto model = LabModel::open(dir, std::move(options), diags);
    if (!model) {
        return nullptr;
    }
    return std::make_shared<LabPlatform>(std::move(model));
}

} // namespace tarvolo::platform::lab
