#include "review/export_file.h"

#include "platform/work_file.h"

namespace tarvolo::review {

using store::StoreErrc;

namespace {

ExportOutcome cannot_create(const platform::WorkFile& work)
{
    return {{StoreErrc::Io,
             "the export file " + work.target().string() + " could not be created: " + work.error().message()},
            0};
}

ExportOutcome commit(platform::WorkFile& work, ExportOutcome outcome)
{
    if (outcome.status.ok() && !work.commit()) {
        outcome.status = {StoreErrc::Io, "the export file " + work.target().string() +
                                             " could not be written: " + work.error().message()};
    }
    return outcome;
}

} // namespace

ExportOutcome write_whole_file(const std::filesystem::path& file,
                               const std::function<ExportOutcome(const std::filesystem::path& partial)>& write)
{
    platform::WorkFile work(file);
    if (!work.ok()) {
        return cannot_create(work);
    }
    // The writer opens the work file by its name.
    work.close();
    ExportOutcome outcome = write(work.path());
    return commit(work, std::move(outcome));
}

ExportOutcome write_whole_stream(const std::filesystem::path& file,
                                 const std::function<ExportOutcome(std::ostream& out)>& write)
{
    platform::WorkFile work(file);
    if (!work.ok()) {
        return cannot_create(work);
    }
    ExportOutcome outcome = write(work.stream());
    return commit(work, std::move(outcome));
}

} // namespace tarvolo::review
