#include "removal_fixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "engine/fetch_variables.h"
#include "orv/registry_access.h"
#include "platform/files.h"

namespace tarvolo::engine::test {

namespace {

namespace err = platform::err;

std::string hex(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    for (const std::uint8_t b : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

void dump_key(platform::RegKey& key, const std::string& path, HiveDump& out)
{
    out[path] = "";
    for (std::uint32_t i = 0;; ++i) {
        platform::RegValue value;
        if (key.enum_value(i, value) != err::Success) {
            break;
        }
        out[path + "|" + value.name] = std::to_string(value.type) + ":" + hex(value.data);
    }
    for (std::uint32_t i = 0;; ++i) {
        std::string name;
        if (key.enum_subkey(i, name) != err::Success) {
            break;
        }
        std::unique_ptr<platform::RegKey> child;
        if (key.open(name, platform::reg::KeyRead, child) == err::Success) {
            dump_key(*child, path + "\\" + name, out);
        }
    }
}

} // namespace

std::vector<std::uint8_t> bytes_of(const std::string& text)
{
    return {text.begin(), text.end()};
}

RemovalTest::RemovalTest() : m_builder(m_dir.path() / "lab")
{
    m_options = settings::Options::defaults();
    m_options.ReportDetailStatus = true;
    m_options.TermniateFilesInUse = false;
    m_options.UseWMIExTerminateProcess = false;
    m_options.WaitServiceStopState = true;
    m_options.LogToHistory = true;
    m_builder.add_host(kPc, "WORKGROUP", "6.1", 64);
    m_sid = m_builder.logon_user(kPc, "jdoe", kPc);
}

RemovalTest::~RemovalTest()
{
    m_scope.reset();
}

void RemovalTest::open(bool latency)
{
    m_platform = m_builder.open(latency);
    ASSERT_NE(m_platform, nullptr);
    m_scope.emplace(m_platform);
    ASSERT_TRUE(FetchVariables(kPc, "CONSOLE", false, m_vars));
}

RemovalTarget RemovalTest::target()
{
    return RemovalTarget{kPc,     m_vars, m_options, m_sid, true, quarantine_root(), m_quarantine, m_stop.get_token(),
                         &m_locks};
}

RemovalResult RemovalTest::remove(const std::string& line, const std::string& threat)
{
    return execute_removal_line(target(), line, threat);
}

ScriptOutcome RemovalTest::run(const std::string& script, RemovalMode mode, const std::string& threat)
{
    return run_removal_script(target(), script, threat, mode);
}

std::map<std::string, std::vector<std::uint8_t>> RemovalTest::host_tree()
{
    std::map<std::string, std::vector<std::uint8_t>> tree;
    const std::filesystem::path host = m_builder.dir() / "hosts" / kPc;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(host)) {
        const std::string name = entry.path().lexically_relative(host).generic_string();
        if (entry.path().filename() == ".lock") {
            continue; // the lab's own lock, no part of the computer
        }
        if (entry.is_directory()) {
            tree[name + "/"] = {};
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        tree[name] = std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return tree;
}

RestoreSummary RemovalTest::restore(const std::string& threat)
{
    const RestoreTarget where{
        kPc, "WORKGROUP", threat, m_sid, quarantine_root(), m_options.LogToHistory, m_stop.get_token()};
    return restore_from_quarantine(where, [this](Msg msg, ReportBody body) {
        m_rows.push_back({msg, std::move(body)});
    });
}

std::string RemovalTest::share(const std::string& local_path)
{
    std::string path = "\\\\" + std::string(kPc) + "\\" + local_path;
    path[std::string(kPc).size() + 4] = '$';
    return path;
}

bool RemovalTest::host_file_exists(const std::string& local_path)
{
    platform::FileInfo info;
    return platform::current().files().stat(share(local_path), info) == err::Success;
}

std::vector<std::uint8_t> RemovalTest::host_file(const std::string& local_path)
{
    std::vector<std::uint8_t> data;
    EXPECT_EQ(platform::read_whole_file(platform::current().files(), share(local_path), data), err::Success)
        << local_path;
    return data;
}

std::optional<platform::RegValue> RemovalTest::value(platform::RootKey root, const std::string& key,
                                                     const std::string& name)
{
    std::unique_ptr<platform::RegKey> connected;
    std::unique_ptr<platform::RegKey> opened;
    platform::RegValue out;
    if (orv::OrvRegConnectRegistry(kPc, root, connected) != err::Success ||
        connected->open(key, platform::reg::KeyRead, opened) != err::Success ||
        opened->query_value(name, out) != err::Success) {
        return std::nullopt;
    }
    return out;
}

bool RemovalTest::key_exists(platform::RootKey root, const std::string& key)
{
    std::unique_ptr<platform::RegKey> connected;
    std::unique_ptr<platform::RegKey> opened;
    return orv::OrvRegConnectRegistry(kPc, root, connected) == err::Success &&
           connected->open(key, platform::reg::KeyRead, opened) == err::Success;
}

HiveDump RemovalTest::dump(platform::RootKey root, const std::string& key)
{
    HiveDump out;
    std::unique_ptr<platform::RegKey> connected;
    std::unique_ptr<platform::RegKey> opened;
    if (orv::OrvRegConnectRegistry(kPc, root, connected) == err::Success &&
        connected->open(key, platform::reg::KeyRead, opened) == err::Success) {
        dump_key(*opened, key, out);
    }
    return out;
}

std::vector<std::string> RemovalTest::pending_renames()
{
    const auto pending = value(platform::RootKey::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                               "PendingFileRenameOperations");
    // Pairs of path and new path; a delete has an empty new path, so the empty strings stay.
    std::vector<std::string> entries;
    if (!pending) {
        return entries;
    }
    std::string current;
    for (const std::uint8_t byte : pending->data) {
        if (byte == 0) {
            if (!current.empty()) {
                entries.push_back(current);
            }
            current.clear();
        } else {
            current.push_back(static_cast<char>(byte));
        }
    }
    return entries;
}

} // namespace tarvolo::engine::test
