#include "store/result_rows.h"

namespace tarvolo::store {

std::vector<Cell> FailuresRow::cells() const
{
    return {DomainName, MachineName, FailureDescr, DateAdded, TimeAdded};
}

std::vector<Cell> FailedComputersRow::cells() const
{
    return {NetworkProvider, DomainName, MachineName, FailReason, Action, ScanRule};
}

std::vector<Cell> HistoryRow::cells() const
{
    return {DomainName, MachineName, MalwareName, MalwareType, Action, DateAndTime, CurrentTime};
}

std::vector<Cell> FoundMalwareRow::cells() const
{
    return {DomainName, MachineName, ThreadName, TypeName, RiskLevel};
}

std::vector<Cell> DetectedInfectionsRow::cells() const
{
    return {DomainName, MachineName, ThreadName, TypeName, RiskLevel, DetectedFrom};
}

std::vector<Cell> RunningProcessesRow::cells() const
{
    return {DomainName, MachineName, ProcessName, ProcessExePath};
}

std::vector<Cell> ShieldProductsRow::cells() const
{
    return {DomainName, MachineName, ScanStatus, DisplayName, Version, DefinitionVersion, Status};
}

std::vector<Cell> StartupProgramsRow::cells() const
{
    return {DomainName, MachineName, Name, Path, FileSize, AvailableFrom};
}

std::vector<Cell> QuarantinedRow::cells() const
{
    return {DomainName, MachineName, MalwareName, MalwareType, ScanDate, ScanTime, SavedLocation};
}

std::vector<Cell> CustomServiceScanningResultsRow::cells() const
{
    return {DomainName,   MachineName,      RuleName,        ServiceName,        ServiceDisplayName,
            ServiceState, ServiceStartType, ServiceFileName, ServiceDescription, Active};
}

std::vector<Cell> CustomRegistryScanningResultsRow::cells() const
{
    return {DomainName,    MachineName,       RuleName,         RegistryRoot, RegistryKey,
            RegistryValue, RegistryValueData, RegistryDataType, Active};
}

std::vector<Cell> CustomFileScanningResultsRow::cells() const
{
    return {DomainName,   MachineName,     RuleName,        FileName,         Version,     MD5Code,        Description,
            InternalName, LegalTrademarks, LegalCopyright,  OriginalFilename, ProductName, ProductVersion, Comments,
            CompanyName,  FilePath,        FileSizeInBytes, FileSignStatus,   Active};
}

void ScanStatisticsRow::stamp(TimePoint when)
{
    ScanDate = iso_date(when);
    ScanTime = iso_time(when);
}

std::vector<Cell> ScanStatisticsRow::cells() const
{
    return {DomainName,         MachineName,   ScanType,
            ScanStatus,         ScanDate,      ScanTime,
            DetectedInfections, ScanTotalTime, delimited_text(MalwareThreats)};
}

std::string delimited_text(const std::vector<std::string>& items)
{
    std::string out;
    bool first = true;
    for (const auto& item : items) {
        out += first ? "" : ";";
        first = false;
        if (item.find_first_of(" ;\"") == std::string::npos) {
            out += item;
            continue;
        }
        out += '"';
        for (const char c : item) {
            out += c;
            if (c == '"') {
                out += '"';
            }
        }
        out += '"';
    }
    return out;
}

std::vector<std::string> split_delimited_text(std::string_view text)
{
    std::vector<std::string> items;
    if (text.empty()) {
        return items;
    }
    std::string item;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                item += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                item += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            items.push_back(std::move(item));
            item.clear();
        } else {
            item += c;
        }
    }
    items.push_back(std::move(item));
    return items;
}

} // namespace tarvolo::store
