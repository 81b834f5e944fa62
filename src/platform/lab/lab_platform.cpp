#include "platform/lab/lab_platform.h"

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
        const OpCounters c = h->counters();
        for (std::size_t i = 0; i < kOpKinds; ++i) {
            sum.counts[i] += c.counts[i];
        }
        sum.round_trips += c.round_trips;
    }
    return sum;
}

void LabPlatform::reset_counters()
{
    for (LabHost* h : m_model->hosts()) {
        h->reset_counters();
    }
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
