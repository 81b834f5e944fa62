#include "engine/job.h"

#include <array>
#include <utility>

namespace tarvolo::engine {

namespace {

constexpr std::array<std::pair<JobKind, std::string_view>, 7> kKinds{{
    {JobKind::AllThreads, "ALL_THREADS"},
    {JobKind::SingleThread, "SINGLE_THREAD"},
    {JobKind::AllThreadsCustomQuery, "ALL_THREADS_CUSTOM_QUERY"},
    {JobKind::ThreadsSignatureUpdate, "THREADS_SIGNATURE_UPDATE"},
    {JobKind::CustomScanningEntries, "CUSTOM_SCANNING_ENTRIES"},
    {JobKind::RemoveDetectedMalware, "REMOVEDETECTEDMALWARE_THREAT"},
    {JobKind::RestoreFromQuarantine, "RESTORE_MALWARE_FROM_QUARANTINE"},
}};

} // namespace

std::string_view job_kind_text(JobKind kind)
{
    for (const auto& [k, text] : kKinds) {
        if (k == kind) {
            return text;
        }
    }
    return {};
}

std::optional<JobKind> job_kind_from_text(std::string_view text)
{
    // Job kinds are program-internal texts: compared exactly.
    for (const auto& [k, name] : kKinds) {
        if (name == text) {
            return k;
        }
    }
    return std::nullopt;
}

bool adds_to_total_scan_time(std::chrono::milliseconds elapsed)
{
    return elapsed >= std::chrono::milliseconds(0) && elapsed < std::chrono::hours(24);
}

bool is_scan_job(JobKind kind)
{
    return kind != JobKind::RemoveDetectedMalware && kind != JobKind::RestoreFromQuarantine;
}

void JobShared::keep_detected(std::string machine, std::string threat)
{
    const std::lock_guard lock(m_kept_mutex);
    m_kept.emplace_back(std::move(machine), std::move(threat));
}

std::vector<std::pair<std::string, std::string>> JobShared::kept_detected() const
{
    const std::lock_guard lock(m_kept_mutex);
    return m_kept;
}

} // namespace tarvolo::engine
