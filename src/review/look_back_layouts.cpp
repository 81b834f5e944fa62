#include "review/look_back_layouts.h"

namespace tarvolo::review {

namespace {

constexpr GridColumn kDomain{"Domain", "DomainName"};
constexpr GridColumn kMachine{"Machine", "MachineName"};

} // namespace

// These grids are no result page of their own: their id only names the nearest result grid.
const GridLayout& history_layout()
{
    static const GridLayout layout{
        ResultGrid::FailedTasks,
        "Application History",
        store::Table::History,
        {{"Action", "Action"}, kDomain},
        {kMachine, {"Name", "MalwareName"}, {"Type", "MalwareType"}, {"Date", "DateAndTime"}, {"Time", "CurrentTime"}},
        "MachineName",
        {}};
    return layout;
}

const GridLayout& failed_computers_layout()
{
    static const GridLayout layout{ResultGrid::FailedTasks,
                                   "Failed Tasks",
                                   store::Table::FailedComputers,
                                   {},
                                   {kDomain,
                                    kMachine,
                                    {"Fail Reason", "FailReason"},
                                    {"Action", "Action", false},
                                    {"Scan Rule", "ScanRule", false}},
                                   "DomainName",
                                   {}};
    return layout;
}

const GridLayout& quarantine_layout()
{
    static const GridLayout layout{ResultGrid::DetectedMalware,
                                   "Restore From Quarantine",
                                   store::Table::Quarantined,
                                   {},
                                   {kDomain,
                                    kMachine,
                                    {"Name", "MalwareName"},
                                    {"Type", "MalwareType"},
                                    {"Date", "ScanDate"},
                                    {"Time", "ScanTime"},
                                    {"Saved Location", "SavedLocation"}},
                                   std::nullopt,
                                   {}};
    return layout;
}

const GridLayout& exclusions_layout()
{
    static const GridLayout layout{ResultGrid::DetectedMalware,
                                   "Excluded Malware Signatures",
                                   store::Table::Exclude,
                                   {},
                                   {{"Name", "MalwareName"}},
                                   std::nullopt,
                                   {}};
    return layout;
}

} // namespace tarvolo::review
