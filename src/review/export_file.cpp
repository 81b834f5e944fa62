#include "review/export_file.h"

#include <fstream>
#include <system_error>

namespace tarvolo::review {

using store::StoreErrc;

ExportOutcome write_whole_file(const std::filesystem::path& file,
                               const std::function<ExportOutcome(const std::filesystem::path& partial)>& write)
{
    std::filesystem::path partial = file;
    partial += ".part";
    ExportOutcome outcome = write(partial);
    std::error_code ec;
    if (outcome.status.ok()) {
        std::filesystem::rename(partial, file, ec);
        if (ec) {
            outcome.status = {StoreErrc::Io,
                              "the export file " + file.string() + " could not be written: " + ec.message()};
        }
    }
    if (!outcome.status.ok()) {
        std::filesystem::remove(partial, ec);
    }
    return outcome;
}

ExportOutcome write_whole_stream(const std::filesystem::path& file,
                                 const std::function<ExportOutcome(std::ostream& out)>& write)
{
    return write_whole_file(file, [&](const std::filesystem::path& partial) -> ExportOutcome {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) {
            return {{StoreErrc::Io, "the export file " + file.string() + " could not be created"}, 0};
        }
        ExportOutcome outcome = write(out);
        out.close();
        if (outcome.status.ok() && !out) {
            outcome.status = {StoreErrc::Io, "the export file " + file.string() + " could not be written"};
        }
        return outcome;
    });
}

} // namespace tarvolo::review
