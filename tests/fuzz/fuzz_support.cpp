/*
 * Shared helpers for the fuzz targets: run counters printed at exit, a reporter that aborts on a
 * finding, fuzz-driven word and text pickers, a JSON mutator and a scratch folder for each
 * process. Every choice is drawn from the FuzzedDataProvider passed in, so the same input replays
 * the same choices. Stats and Scratch are function-local statics. They are created on first use,
 * and their destructors run at normal process exit.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include <unistd.h>

namespace tarvolo::fuzz {

namespace {

// Printed from a destructor: libFuzzer ends a time-limited run through exit().
struct Stats
{
    // The number of inputs seen, and of those, how many got past the target's first check.
    unsigned long long runs = 0;
    unsigned long long past = 0;
    ~Stats()
    {
        // Nothing is printed when no run was counted, which also avoids dividing by zero.
        if (runs > 0) {
            std::fprintf(stderr, "fuzz stats: %llu runs, %llu past the first check (%.1f%%)\n", runs, past,
                         100.0 * static_cast<double>(past) / static_cast<double>(runs));
        }
    }
};

Stats& stats()
{
    static Stats counts;
    return counts;
}

struct Scratch
{
    std::filesystem::path folder;
    Scratch()
    {
        std::error_code ec;
        // /dev/shm is used when it exists, and the system temporary folder otherwise. Errors are
        // captured in ec instead of being thrown.
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path(ec);
        // The process ID keeps the folder apart from other fuzz jobs running in parallel.
        folder = base / ("tarvolo-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder, ec);
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

} // namespace

void count_run(bool past_first_check)
{
    ++stats().runs;
    if (past_first_check) {
        ++stats().past;
    }
}

// Aborts so that libFuzzer records a crash and keeps the input. The %.*s form prints views that
// are not null-terminated.
void fail(std::string_view what, std::string_view detail)
{
    std::fprintf(stderr, "fuzz finding: %.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

std::string_view pick(FuzzedDataProvider& data, std::span<const std::string_view> words)
{
    // Without words, nothing is drawn from the provider and the result is an empty view.
    if (words.empty()) {
        return {};
    }
    return words[data.ConsumeIntegralInRange<std::size_t>(0, words.size() - 1)];
}

std::string text_piece(FuzzedDataProvider& data, std::span<const std::string_view> words, std::size_t max_bytes)
{
    std::string text = data.ConsumeRandomLengthString(max_bytes);
    // Three of eight draws make the text printable, one inserts a word, one replaces the text with
    // a word, and three keep the raw bytes. A provider with no bytes left returns the minimum, 0,
    // so it takes the printable path.
    switch (data.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
    case 1:
    case 2: {
        // A plausible word: letters, digits and a few separators only.
        std::string word;
        for (const char c : text) {
            const auto b = static_cast<unsigned char>(c);
            // A byte outside the printable range maps to a letter. For example, 0x0A gives 10 % 26
            // = 10, which is 'K'.
            word += (b >= 0x20 && b < 0x7f) ? c : static_cast<char>('A' + b % 26);
        }
        text = word;
        break;
    }
    case 3:
        if (!words.empty()) {
            text.insert(data.ConsumeIntegralInRange<std::size_t>(0, text.size()), pick(data, words));
        }
        break;
    case 4:
        if (!words.empty()) {
            text = std::string(pick(data, words));
        }
        break;
    default:
        break; // the bytes as they came
    }
    return text;
}

namespace {

nlohmann::json any_value(FuzzedDataProvider& data, std::span<const std::string_view> words)
{
    // Ten choices: null, a bool, any int64, a small range around common values, a double, a
    // one-string array, an empty object, or, for the last three, a string.
    switch (data.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
        return nullptr;
    case 1:
        return data.ConsumeBool();
    case 2:
        return data.ConsumeIntegral<std::int64_t>();
    case 3:
        return data.ConsumeIntegralInRange<std::int64_t>(-2, 70000);
    case 4:
        return data.ConsumeFloatingPoint<double>();
    case 5:
        return nlohmann::json::array({text_piece(data, words)});
    case 6:
        return nlohmann::json::object();
    default:
        return text_piece(data, words);
    }
}

// A node of the document, reached by walking down from the root while the fuzz bytes say so.
nlohmann::json* some_node(nlohmann::json& root, FuzzedDataProvider& data, nlohmann::json** parent)
{
    // The walk goes down at most 8 levels. It stops when a bool draw is false, or at a scalar or
    // an empty container. parent stays null only when the root itself is returned.
    nlohmann::json* node = &root;
    *parent = nullptr;
    for (int depth = 0; depth < 8 && data.ConsumeBool(); ++depth) {
        if (node->is_object() && !node->empty()) {
            // Object members have no numeric index, so the iterator is advanced to the drawn
            // position instead.
            auto it = node->begin();
            std::advance(it, data.ConsumeIntegralInRange<std::size_t>(0, node->size() - 1));
            *parent = node;
            node = &*it;
        } else if (node->is_array() && !node->empty()) {
            *parent = node;
            node = &(*node)[data.ConsumeIntegralInRange<std::size_t>(0, node->size() - 1)];
        } else {
            break;
        }
    }
    return node;
}

} // namespace

nlohmann::json mutate_json(nlohmann::json document, FuzzedDataProvider& data, std::span<const std::string_view> words)
{
    // One to four edits are made, fewer if the bytes run out. The node is looked up again for each
    // edit, because the previous erase or insert can move elements.
    const int changes = data.ConsumeIntegralInRange<int>(1, 4);
    for (int i = 0; i < changes && data.remaining_bytes() > 0; ++i) {
        nlohmann::json* parent = nullptr;
        nlohmann::json* node = some_node(document, data, &parent);
        // Cases 0 and 1 replace a node, case 2 erases a child, case 3 repeats an array element,
        // case 4 sets an object key, and case 5 appends to the parent array.
        switch (data.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
        case 1:
            // The document itself keeps its kind: a reader refuses anything else at once.
            if (parent != nullptr) {
                *node = any_value(data, words);
            }
            break;
        case 2:
            if (node->is_object() && !node->empty()) {
                auto it = node->begin();
                std::advance(it, data.ConsumeIntegralInRange<std::size_t>(0, node->size() - 1));
                node->erase(it);
            } else if (node->is_array() && !node->empty()) {
                node->erase(data.ConsumeIntegralInRange<std::size_t>(0, node->size() - 1));
            }
            break;
        case 3:
            if (node->is_array() && !node->empty()) {
                node->push_back((*node)[data.ConsumeIntegralInRange<std::size_t>(0, node->size() - 1)]);
            }
            break;
        case 4:
            if (node->is_object()) {
                (*node)[std::string(text_piece(data, words, 16))] = any_value(data, words);
            }
            break;
        default:
            if (parent != nullptr && parent->is_array()) {
                parent->push_back(any_value(data, words));
            }
            break;
        }
    }
    return document;
}

std::string json_text(const nlohmann::json& document)
{
    // The replace handler substitutes invalid UTF-8 instead of throwing. Passing false keeps
    // non-ASCII text unescaped.
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string source_file(const std::filesystem::path& relative)
{
    // A file that is missing or cannot be read gives an empty string.
    std::ifstream in(std::filesystem::path(TARVOLO_SOURCE_DIR) / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::filesystem::path& scratch_folder()
{
    // Created on the first call and removed with its contents at process exit.
    static const Scratch scratch;
    return scratch.folder;
}

void write_file(const std::filesystem::path& file, std::string_view bytes)
{
    // Binary mode with truncation writes exactly the given bytes, replacing any earlier content.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace tarvolo::fuzz
