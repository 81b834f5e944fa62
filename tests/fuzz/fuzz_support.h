#pragma once
// What every fuzz target shares: a count of the runs that got past the target's first check
// (printed when the fuzzer ends, as "fuzz stats: ..."), the structure builders that turn fuzz
// bytes into inputs of a grammar, and a scratch folder of the process's own.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

namespace tarvolo::fuzz {

// One run of the target; `past_first_check`: the input was taken for what it claims to be (a
// header accepted, a tag recognised, a JSON object read) and went on to the deeper checks.
void count_run(bool past_first_check);

// A finding of an oracle (a round trip that does not hold): printed, then the run aborts.
[[noreturn]] void fail(std::string_view what, std::string_view detail = {});

// One of `words`.
std::string_view pick(FuzzedDataProvider& data, std::span<const std::string_view> words);
// A short text of the fuzz bytes, often cut to an ASCII word, sometimes with one of `words`
// inside; keeps most inputs plausible while any byte can still appear.
std::string text_piece(FuzzedDataProvider& data, std::span<const std::string_view> words = {},
                       std::size_t max_bytes = 48);

// A real document changed in one to four places: a value replaced by another of any kind (texts
// from `words` among them), a member or element removed or doubled, an unknown member added. Most
// results keep the document's shape, so the reader's deeper checks run.
nlohmann::json mutate_json(nlohmann::json document, FuzzedDataProvider& data, std::span<const std::string_view> words);
// JSON text of `document`; bytes that are not UTF-8 become U+FFFD.
std::string json_text(const nlohmann::json& document);

// A file of the source tree (samples the structure builders start from); empty when missing.
std::string source_file(const std::filesystem::path& relative);

// A folder under /dev/shm (else the temporary folder) that lives as long as the process.
const std::filesystem::path& scratch_folder();
void write_file(const std::filesystem::path& file, std::string_view bytes);

} // namespace tarvolo::fuzz
