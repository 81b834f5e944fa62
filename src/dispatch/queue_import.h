#pragma once
// Reading a list of computers for the machine queue: ".txt" with one name per line, ".csv" with
// name[,domain[,ip]] per line (an optional header line "name,domain,ip"). Bad lines are reported
// with their line numbers and left out (a line that is not UTF-8 text among them; names in the
// messages are quoted with control characters escaped and cut when long); the good ones are kept.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolo::dispatch {

struct ImportedName
{
    int line = 0;
    std::string name;
    std::string domain; // empty: the caller's default
    std::string ip;     // empty: resolve the name
};

struct ImportProblem
{
    int line = 0;
    std::string text;
};

struct ImportList
{
    std::vector<ImportedName> names;
    std::vector<ImportProblem> problems;
    std::string error; // the file could not be read at all (nothing is taken)
    bool ok() const { return error.empty(); }
};

enum class ImportFormat
{
    Text,
    Csv,
};

ImportList parse_import_text(std::string_view text, ImportFormat format);
// The format from the extension (".txt" or ".csv", any case); another extension is an error.
ImportList read_import_file(const std::filesystem::path& file);

} // namespace tarvolo::dispatch
