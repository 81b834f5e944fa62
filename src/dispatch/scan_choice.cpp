#include "dispatch/scan_choice.h"

#include "store/custom_rules.h"
#include "store/schema.h"

namespace tarvolo::dispatch {

namespace {

struct ChoiceInfo
{
    ScanChoice choice;
    std::string_view text;
    engine::JobKind kind;
    std::string_view caption;
    std::string_view count_suffix;
};

constexpr std::array<ChoiceInfo, 5> kInfo = {{
    {ScanChoice::AvailableSignatures, "AvailableSignatures", engine::JobKind::AllThreads,
     "Scan from Available Signatures (", " Threats Available)"},
    {ScanChoice::SelectedSignatures, "SelectedSignatures", engine::JobKind::SingleThread,
     "Scan from Selected Signatures (", " Threats Available)"},
    {ScanChoice::SpecificSignatureUpdate, "SpecificSignatureUpdate", engine::JobKind::ThreadsSignatureUpdate,
     "Scan from Specific Signature Update (", " Update(s) Downloaded)"},
    {ScanChoice::AvailableCustomSignatures, "AvailableCustomSignatures", engine::JobKind::AllThreadsCustomQuery,
     "Scan from Available Custom Signatures (", " Custom Threats Available)"},
    {ScanChoice::CustomScanningEntries, "CustomScanningEntries", engine::JobKind::CustomScanningEntries,
     "Scan from Available Custom Service/Registry/File Scanning (", " Entries Available)"},
}};

const ChoiceInfo& info(ScanChoice choice)
{
    return kInfo[static_cast<std::size_t>(choice)];
}

std::int64_t count_or_zero(store::Session& session, store::Table table)
{
    const auto counted = session.count(table);
    return counted.ok() ? *counted : 0;
}

} // namespace

std::string_view scan_choice_text(ScanChoice choice)
{
    return info(choice).text;
}

std::optional<ScanChoice> scan_choice_from_text(std::string_view text)
{
    for (const ChoiceInfo& entry : kInfo) {
        if (entry.text == text) {
            return entry.choice;
        }
    }
    return std::nullopt;
}

engine::JobKind job_kind_of(ScanChoice choice)
{
    return info(choice).kind;
}

ScanRequest scan_request_for(ScanChoice choice, std::vector<std::string> selected_names,
                             std::vector<engine::UpdateSet> selected_updates)
{
    ScanRequest request;
    request.kind = job_kind_of(choice);
    if (choice == ScanChoice::SelectedSignatures) {
        request.selected_names = std::move(selected_names);
    }
    if (choice == ScanChoice::SpecificSignatureUpdate) {
        request.selected_updates = std::move(selected_updates);
    }
    return request;
}

ScanMenuCounts read_scan_menu_counts(store::Session& session)
{
    ScanMenuCounts counts;
    counts.threats = count_or_zero(session, store::Table::Threads);
    counts.updates = count_or_zero(session, store::Table::SignatureUpdates);
    counts.custom_threats = count_or_zero(session, store::Table::CThreads);
    const auto rules = store::count_custom_rules(session);
    counts.custom_entries = rules.ok() ? *rules : 0;
    return counts;
}

std::vector<ScanMenuItem> scan_menu_items(const ScanMenuCounts& counts, bool numbered)
{
    const std::array<std::int64_t, 5> shown = {counts.threats, counts.threats, counts.updates, counts.custom_threats,
                                               counts.custom_entries};
    const std::array<bool, 5> enabled = {true, true, counts.updates > 0, counts.custom_threats > 0,
                                         counts.custom_entries > 0};
    std::vector<ScanMenuItem> items;
    items.reserve(kInfo.size());
    for (std::size_t i = 0; i < kInfo.size(); ++i) {
        std::string caption = numbered ? std::to_string(i + 1) + ". " : std::string();
        caption += kInfo[i].caption;
        caption += std::to_string(shown[i]);
        caption += kInfo[i].count_suffix;
        items.push_back({kInfo[i].choice, std::move(caption), enabled[i]});
    }
    return items;
}

std::string_view queue_scan_state_text(bool queue_has_rows)
{
    return queue_has_rows ? "Scan enabled, one or more computers are available for scanning"
                          : "Scan disabled, please add one or more computers to machine queue";
}

store::StoreResult<std::vector<ThreatListRow>> read_threat_list(store::Session& session)
{
    const std::string sql = "SELECT \"ThreadName\", \"TypeName\" FROM " +
                            store::qualified_name(store::table_def(store::Table::Threads)) + " ORDER BY \"ThreadName\"";
    std::vector<ThreatListRow> rows;
    const store::StoreStatus status =
        session.query(sql, {}, [&](std::span<const std::string>, std::span<const store::Cell> cells) {
            rows.push_back({cells[0].to_text(), cells[1].to_text()});
            return true;
        });
    if (!status.ok()) {
        return status;
    }
    return rows;
}

} // namespace tarvolo::dispatch
