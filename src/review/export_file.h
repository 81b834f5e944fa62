#pragma once
// Writing an export file so that it appears only when complete: the writer works on a work file
// beside it (platform::WorkFile: a unique name, created exclusively), which takes the file's place
// on success and is removed on failure.

#include <filesystem>
#include <functional>
#include <ostream>

#include "review/table_export.h"

namespace tarvolo::review {

// `write` fills the partial file it is handed; an older `file` stays until that succeeded.
ExportOutcome write_whole_file(const std::filesystem::path& file,
                               const std::function<ExportOutcome(const std::filesystem::path& partial)>& write);

// As write_whole_file, for writers of a stream: a file that cannot be created or written (a full
// disk shows only when the stream is closed) is an error naming `file`.
ExportOutcome write_whole_stream(const std::filesystem::path& file,
                                 const std::function<ExportOutcome(std::ostream& out)>& write);

} // namespace tarvolo::review
