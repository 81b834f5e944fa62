#pragma once
// The rows that worker reports become, one struct per result table: fields named after the
// columns, cells() in table order without the auto-increment ID. Append one with
// Session::append(row) or collect many in a RowBatch.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "store/cell.h"
#include "store/dates.h"
#include "store/schema.h"

namespace tarvolo::store {

template <Table T>
struct StatusRowOf
{
    static constexpr Table table = T;
    std::string DomainName;
    std::string MachineName;
    std::string Status;
    std::string TypeName;
    std::string ThreadName;
    std::string ScanStatus;
    std::vector<Cell> cells() const { return {DomainName, MachineName, Status, TypeName, ThreadName, ScanStatus}; }
};
using StatusRow = StatusRowOf<Table::Status>;
using StatusCustomRow = StatusRowOf<Table::StatusCustom>;

struct FailuresRow
{
    static constexpr Table table = Table::Failures;
    std::string DomainName;
    std::string MachineName;
    std::string FailureDescr;
    std::string DateAdded;
    std::string TimeAdded;
    std::vector<Cell> cells() const;
};

struct FailedComputersRow
{
    static constexpr Table table = Table::FailedComputers;
    std::string NetworkProvider = "Microsoft Windows Network";
    std::string DomainName;
    std::string MachineName;
    std::string FailReason;
    std::string Action;
    std::string ScanRule;
    std::vector<Cell> cells() const;
};

struct HistoryRow
{
    static constexpr Table table = Table::History;
    std::string DomainName;
    std::string MachineName;
    std::string MalwareName;
    std::string MalwareType;
    std::string Action;
    std::string DateAndTime;
    std::string CurrentTime;
    std::vector<Cell> cells() const;
};

struct FoundMalwareRow
{
    static constexpr Table table = Table::FoundMalware;
    std::string DomainName;
    std::string MachineName;
    std::string ThreadName;
    std::string TypeName;
    std::string RiskLevel;
    std::vector<Cell> cells() const;
};

struct DetectedInfectionsRow
{
    static constexpr Table table = Table::DetectedInfections;
    std::string DomainName;
    std::string MachineName;
    std::string ThreadName;
    std::string TypeName;
    std::string RiskLevel;
    std::string DetectedFrom;
    std::vector<Cell> cells() const;
};

struct RunningProcessesRow
{
    static constexpr Table table = Table::RunningProcesses;
    std::string DomainName;
    std::string MachineName;
    std::string ProcessName;
    std::string ProcessExePath;
    std::vector<Cell> cells() const;
};

struct ShieldProductsRow
{
    static constexpr Table table = Table::ShieldProducts;
    std::string DomainName;
    std::string MachineName;
    std::string ScanStatus;
    std::string DisplayName;
    std::string Version;
    std::string DefinitionVersion;
    std::string Status;
    std::vector<Cell> cells() const;
};

struct StartupProgramsRow
{
    static constexpr Table table = Table::StartupPrograms;
    std::string DomainName;
    std::string MachineName;
    std::string Name;
    std::string Path;
    std::string FileSize;
    std::string AvailableFrom;
    std::vector<Cell> cells() const;
};

struct QuarantinedRow
{
    static constexpr Table table = Table::Quarantined;
    std::string DomainName;
    std::string MachineName;
    std::string MalwareName;
    std::string MalwareType;
    std::string ScanDate;
    std::string ScanTime;
    std::string SavedLocation;
    std::vector<Cell> cells() const;
};

struct CustomServiceScanningResultsRow
{
    static constexpr Table table = Table::CustomServiceScanningResults;
    std::string DomainName;
    std::string MachineName;
    std::string RuleName;
    std::string ServiceName;
    std::string ServiceDisplayName;
    std::string ServiceState;
    std::string ServiceStartType;
    std::string ServiceFileName;
    std::string ServiceDescription;
    bool Active = true;
    std::vector<Cell> cells() const;
};

struct CustomRegistryScanningResultsRow
{
    static constexpr Table table = Table::CustomRegistryScanningResults;
    std::string DomainName;
    std::string MachineName;
    std::string RuleName;
    std::string RegistryRoot;
    std::string RegistryKey;
    std::string RegistryValue;
    std::string RegistryValueData;
    std::string RegistryDataType;
    bool Active = true;
    std::vector<Cell> cells() const;
};

struct CustomFileScanningResultsRow
{
    static constexpr Table table = Table::CustomFileScanningResults;
    std::string DomainName;
    std::string MachineName;
    std::string RuleName;
    std::string FileName;
    std::string Version;
    std::string MD5Code;
    std::string Description;
    std::string InternalName;
    std::string LegalTrademarks;
    std::string LegalCopyright;
    std::string OriginalFilename;
    std::string ProductName;
    std::string ProductVersion;
    std::string Comments;
    std::string CompanyName;
    std::string FilePath;
    std::string FileSizeInBytes;
    std::string FileSignStatus;
    bool Active = true;
    std::vector<Cell> cells() const;
};

struct ScanStatisticsRow
{
    static constexpr Table table = Table::ScanStatistics;
    std::string DomainName;
    std::string MachineName;
    std::string ScanType;
    std::string ScanStatus;
    std::string ScanDate; // "YYYY-MM-DD"; stamp() fills both from one moment
    std::string ScanTime; // "HH:MM:SS"
    std::int64_t DetectedInfections = 0;
    std::string ScanTotalTime;
    std::vector<std::string> MalwareThreats; // stored as delimited_text()
    void stamp(TimePoint when);
    std::vector<Cell> cells() const;
};

// Names joined with ";": a name holding a blank, a ";" or a double quote is put in double
// quotes, its inner double quotes doubled.
std::string delimited_text(const std::vector<std::string>& items);
// The names delimited_text() joined, exactly: split at the ";" outside quotes, quotes removed and
// doubled ones made single. An empty text holds no names.
std::vector<std::string> split_delimited_text(std::string_view text);

} // namespace tarvolo::store
