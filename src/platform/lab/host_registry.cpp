// A lab host's hive files: HKLM, the loaded and unloaded user hives, and the console's HKCU.

#include "platform/lab/host_registry.h"

#include <algorithm>
#include <system_error>

#include "platform/lab/host_registry_impl.h"
#include "platform/lab/lab_host.h"

namespace tarvolo::platform::lab {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kClassesSuffix = "_Classes";
constexpr std::string_view kCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr std::string_view kProfileList = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";

bool is_special_hive(std::string_view name)
{
    return iequals(name, ".DEFAULT") || iends_with(name, kClassesSuffix);
}

// Users get a classes hive with their own; the default profile and the service accounts do not.
bool gets_classes_key(std::string_view name)
{
    return !is_special_hive(name) && !iequals(name, "S-1-5-18") && !iequals(name, "S-1-5-19") &&
           !iequals(name, "S-1-5-20");
}

// A key name that can only name a file directly in its folder.
bool usable_hive_name(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string find_stem(const fs::path& folder, std::string_view name)
{
    for (auto& stem : hive_file_stems(folder)) {
        if (iequals(stem, name)) {
            return stem;
        }
    }
    return {};
}

fs::path hive_path(const fs::path& folder, std::string_view stem)
{
    return folder / (std::string(stem) + ".reg");
}

// Moves the hive `name` (and its classes hive, when it has one) from one folder to the other.
Error move_hive(const fs::path& from, const fs::path& to, std::string_view name)
{
    const std::string stem = find_stem(from, name);
    if (stem.empty()) {
        return err::FileNotFound;
    }
    std::error_code ec;
    fs::create_directories(to, ec);
    fs::rename(hive_path(from, stem), hive_path(to, stem), ec);
    if (ec) {
        return err::RegistryIoFailed;
    }
    const std::string classes = find_stem(from, stem + std::string(kClassesSuffix));
    if (!classes.empty()) {
        fs::rename(hive_path(from, classes), hive_path(to, classes), ec);
        if (ec) {
            return err::RegistryIoFailed;
        }
    }
    return err::Success;
}

std::string text_of(const HiveValue& value)
{
    if (value.type != 1 && value.type != 2) {
        return {};
    }
    std::string text = utf16le_to_utf8(value.data.data(), value.data.size());
    if (const auto nul = text.find('\0'); nul != std::string::npos) {
        text.resize(nul);
    }
    return text;
}

} // namespace

std::vector<std::string> hive_file_stems(const fs::path& folder)
{
    std::vector<std::string> stems;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& file = it->path();
        if (iequals(file.extension().string(), ".reg") && it->is_regular_file(ec)) {
            stems.push_back(file.stem().string());
        }
    }
    return stems;
}

HostRegistry::Impl::Impl(LabHost& owner)
    : host(owner), dir(owner.dir() / "registry"),
      machine(std::make_shared<HiveFile>(dir / "HKLM.reg", "HKEY_LOCAL_MACHINE", &owner, HiveFile::Missing::Empty))
{}

std::shared_ptr<HiveFile> HostRegistry::Impl::user_hive(std::string_view name)
{
    if (!usable_hive_name(name)) {
        return nullptr;
    }
    const fs::path users = dir / "users";
    std::string stem(name);
    if (!file_stamp(hive_path(users, stem)).exists) {
        stem = find_stem(users, name);
        if (stem.empty()) {
            return nullptr;
        }
    }
    std::lock_guard lock(m_users_mutex);
    auto& slot = m_users[stem];
    if (!slot) {
        slot = std::make_shared<HiveFile>(hive_path(users, stem), "HKEY_USERS\\" + stem, &host,
                                          HiveFile::Missing::Unloaded);
    }
    return slot;
}

bool HostRegistry::Impl::is_synthesized_classes(std::string_view name, std::shared_ptr<HiveFile>& user)
{
    if (!iends_with(name, kClassesSuffix) || user_hive(name) != nullptr) {
        return false;
    }
    const std::string_view base = name.substr(0, name.size() - kClassesSuffix.size());
    if (!gets_classes_key(base)) {
        return false;
    }
    user = user_hive(base);
    return user != nullptr;
}

std::vector<std::string> HostRegistry::Impl::user_key_names()
{
    std::vector<std::string> names = hive_file_stems(dir / "users");
    const std::size_t files = names.size();
    for (std::size_t i = 0; i < files; ++i) {
        const std::string classes = names[i] + std::string(kClassesSuffix);
        const bool has_file = std::any_of(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(files),
                                          [&](const std::string& other) { return iequals(other, classes); });
        if (gets_classes_key(names[i]) && !has_file) {
            names.push_back(classes);
        }
    }
    std::sort(names.begin(), names.end(), ILess{});
    return names;
}

void HostRegistry::Impl::recheck_user_hive(std::string_view name)
{
    if (const auto file = user_hive_in_use(name)) {
        file->refresh();
    }
}

std::vector<std::shared_ptr<HiveFile>> HostRegistry::Impl::user_hives_in_use()
{
    std::vector<std::shared_ptr<HiveFile>> files;
    std::lock_guard lock(m_users_mutex);
    for (const auto& [name, file] : m_users) {
        files.push_back(file);
    }
    return files;
}

std::shared_ptr<HiveFile> HostRegistry::Impl::user_hive_in_use(std::string_view name)
{
    std::lock_guard lock(m_users_mutex);
    const auto it = m_users.find(name);
    return it != m_users.end() ? it->second : nullptr;
}

LocalUserHive::Impl::Impl(const fs::path& path)
{
    if (!path.empty()) {
        file = std::make_shared<HiveFile>(path, "HKEY_CURRENT_USER", nullptr, HiveFile::Missing::Empty);
    }
}

HostRegistry::HostRegistry(LabHost& host) : m_impl(std::make_unique<Impl>(host)) {}

HostRegistry::~HostRegistry()
{
    // Keys may outlive the registry: their files are written now and never again.
    (void)m_impl->machine->close();
    for (const auto& file : m_impl->user_hives_in_use()) {
        (void)file->close();
    }
}

Error HostRegistry::flush()
{
    Error result = m_impl->machine->flush();
    for (const auto& file : m_impl->user_hives_in_use()) {
        const Error e = file->flush();
        if (result == err::Success) {
            result = e;
        }
    }
    return result;
}

void HostRegistry::drop_cache()
{
    m_impl->machine->drop_cache();
    for (const auto& file : m_impl->user_hives_in_use()) {
        file->drop_cache();
    }
}

namespace {

std::string system_root_of(const Hive& hive)
{
    if (const HiveKey* key = hive.find(kCurrentVersion)) {
        if (const HiveValue* value = key->find_value("SystemRoot")) {
            return text_of(*value);
        }
    }
    return "C:\\Windows";
}

} // namespace

std::string HostRegistry::system_root()
{
    HiveFile& machine = *m_impl->machine;
    if (machine.refresh() != err::Success) {
        return "C:\\Windows";
    }
    const auto lock = machine.lock_shared();
    const Hive* hive = machine.hive();
    return hive != nullptr ? system_root_of(*hive) : "C:\\Windows";
}

std::vector<std::string> HostRegistry::loaded_profile_paths()
{
    std::vector<std::string> paths;
    HiveFile& machine = *m_impl->machine;
    if (machine.refresh() != err::Success) {
        return paths;
    }
    const auto lock = machine.lock_shared();
    const Hive* hive = machine.hive();
    if (hive == nullptr) {
        return paths;
    }
    const std::string system_root = system_root_of(*hive);
    const std::string drive = system_root.size() >= 2 && system_root[1] == ':' ? system_root.substr(0, 2) : "C:";
    for (const auto& sid : hive_file_stems(m_impl->dir / "users")) {
        if (is_special_hive(sid)) {
            continue;
        }
        const HiveKey* key = hive->find(std::string(kProfileList) + sid);
        const HiveValue* value = key != nullptr ? key->find_value("ProfileImagePath") : nullptr;
        if (value == nullptr) {
            continue;
        }
        std::string path = ireplace_all(text_of(*value), "%SystemDrive%", drive);
        path = ireplace_all(path, "%SystemRoot%", system_root);
        if (!path.empty()) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

Error HostRegistry::delete_machine_tree(std::string_view path)
{
    if (path.find_first_not_of('\\') == std::string_view::npos) {
        return err::InvalidParameter; // the hive's root cannot be deleted
    }
    return m_impl->machine->modify([tree = std::string(path)](Hive& hive, bool& changed) {
        changed = hive.remove(tree);
        return err::Success;
    });
}

Error HostRegistry::load_user_hive(std::string_view sid)
{
    if (!usable_hive_name(sid)) {
        return err::InvalidParameter;
    }
    LabHost::WriteLock lock(m_impl->host);
    const fs::path users = m_impl->dir / "users";
    if (!find_stem(users, sid).empty()) {
        return err::Success; // already loaded
    }
    return move_hive(m_impl->dir / "unloaded", users, sid);
}

Error HostRegistry::unload_user_hive(std::string_view sid)
{
    if (!usable_hive_name(sid)) {
        return err::InvalidParameter;
    }
    LabHost::WriteLock lock(m_impl->host);
    // Windows writes a hive out when it unloads it; unsaved changes must not be left behind.
    for (const std::string& name : {std::string(sid), std::string(sid) + std::string(kClassesSuffix)}) {
        if (const auto file = m_impl->user_hive_in_use(name)) {
            if (const Error e = file->flush(); e != err::Success && e != err::KeyDeleted) {
                return e;
            }
        }
    }
    const Error result = move_hive(m_impl->dir / "users", m_impl->dir / "unloaded", sid);
    if (result == err::Success) {
        // Open handles of the user's keys see the hive gone at once.
        m_impl->recheck_user_hive(sid);
        m_impl->recheck_user_hive(std::string(sid) + std::string(kClassesSuffix));
    }
    return result;
}

LocalUserHive::LocalUserHive(fs::path file) : m_impl(std::make_unique<Impl>(file)) {}

LocalUserHive::~LocalUserHive()
{
    if (m_impl->file) {
        (void)m_impl->file->close();
    }
}

Error LocalUserHive::flush()
{
    return m_impl->file ? m_impl->file->flush() : err::Success;
}

} // namespace tarvolo::platform::lab
