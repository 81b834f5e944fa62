#pragma once
// What a ScanView remembers of the computers it reads; shared by its registry and file halves.
// Not part of the port: only scan_view*.cpp include it.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/text.h"

namespace tarvolo::platform::scan_view_detail {

// Answers that describe the computer, not the moment: worth keeping for the rest of the scan.
bool lasting(Error e);

template <typename T>
struct Answer
{
    Error error = err::Success;
    T value{};
};

using NameSet = std::unordered_set<std::string, IHash, IEqual>;

// One key as the scan read it. Every handle the view hands out for the same open shares it.
struct KeyNode
{
    KeyNode(std::unique_ptr<RegKey> key, bool shared, std::shared_ptr<std::uint64_t> generation)
        : real(std::move(key)), cached(shared), generation(std::move(generation)), seen(*this->generation)
    {}

    // Drops what was read before the view last forgot the registry, and the place of a key that
    // a change may have deleted (its handle then answers for itself).
    void refresh();

    std::unique_ptr<RegKey> real;
    bool cached; // false: opened for changes, every call goes through
    std::shared_ptr<std::uint64_t> generation;
    std::uint64_t seen;
    // Where the key is ("computer|root|path"), when it was reached by plain names in the default
    // view from a root; such keys share what is known of a path however it was opened.
    std::optional<std::string> place;
    bool root = false;
    std::map<std::pair<std::string, std::uint32_t>, Answer<std::shared_ptr<KeyNode>>> children;
    std::map<std::uint32_t, Answer<std::string>> subkeys;
    std::map<std::uint32_t, Answer<RegValue>> enum_values;
    std::unordered_map<std::string, Answer<RegValue>> values;
    std::optional<Answer<RegKeyInfo>> info;
    // Every value of the key from one read, by name; set once a read gave a lasting answer.
    std::optional<Answer<std::unordered_map<std::string, RegValue, IHash, IEqual>>> all_values;
};

struct State
{
    explicit State(Platform& base) : base(base) {}

    // A write to the registry: what was read of it may no longer hold. Connections stay.
    void forget_registry();
    // A change at `path` (a file or folder): the listings that show it, and everything below it.
    void forget_file(std::string_view path);
    void forget_files();

    // -- registry --
    // Keys known by place: "place|rights" -> the open's answer.
    std::unordered_map<std::string, Answer<std::shared_ptr<KeyNode>>, IHash, IEqual> keys;
    // Places known not to be there.
    NameSet absent_keys;
    // Places whose every sub-key name is known (a whole enumeration, or a count of none).
    std::unordered_map<std::string, NameSet, IHash, IEqual> subkey_names;
    // True when `place` cannot exist: it, or a key on its way, is known absent, or a key on its
    // way was listed without the next name.
    bool key_absent(std::string_view place) const;

    // -- files --
    // A remote folder's entries as one search of "folder\*" gave them ("." and ".." included);
    // an error when the folder is not there or cannot be listed.
    std::unordered_map<std::string, Answer<std::vector<FileInfo>>, IHash, IEqual> folders;
    // Single paths asked where their folder could not be listed.
    std::unordered_map<std::string, Answer<FileInfo>, IHash, IEqual> stats;

    Platform& base;
    std::shared_ptr<std::uint64_t> generation = std::make_shared<std::uint64_t>(0);
    std::map<std::pair<std::string, RootKey>, std::shared_ptr<KeyNode>> roots;
};

// A path "\\NAME\SHARE\...\last" of a remote computer, cut before its last name; nullopt for any
// other path, or one whose spelling the computer might read differently from a plain listing
// (wildcards or "." parts on the way, doubled separators, trailing dots, short or stream names).
struct RemotePath
{
    std::string_view folder;
    std::string_view last;
};
std::optional<RemotePath> remote_path(std::string_view path);

std::unique_ptr<Registry> make_view_registry(std::shared_ptr<State> state);
std::unique_ptr<FileSystem> make_view_files(std::shared_ptr<State> state);
std::unique_ptr<ServiceManager> make_view_services(std::shared_ptr<State> state);

} // namespace tarvolo::platform::scan_view_detail
