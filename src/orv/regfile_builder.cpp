#include "orv/regfile_builder.h"

#include "orv/last_error.h"
#include "orv/orv_error.h"
#include "orv/registry_access.h"
#include "orv/registry_names.h"

namespace tarvolo::orv {

namespace {

namespace err = platform::err;
namespace reg = platform::reg;

constexpr int kMaxKeyDepth = 512;

std::string trimmed_key(std::string_view key)
{
    while (key.starts_with('\\')) {
        key.remove_prefix(1);
    }
    while (key.ends_with('\\')) {
        key.remove_suffix(1);
    }
    return std::string(key);
}

std::string unwritable_name_message(std::string_view key, std::string_view name)
{
    return "The value name \"" + std::string(name) + "\" in \"" + std::string(key) +
           "\" cannot be written to a registration file";
}

} // namespace

TBaseRegFileBuilder::TBaseRegFileBuilder(std::string machine)
    : m_registry(reg::KeyRead, machine), m_machine(std::move(machine))
{}

void TBaseRegFileBuilder::SetUserMapping(std::string sid_text)
{
    m_registry.SetHKUSidText(std::move(sid_text));
}

void TBaseRegFileBuilder::Fail(std::string_view message)
{
    ++m_errors;
    if (!m_continue_on_error) {
        throw OrvError(std::string(message));
    }
    WriteErrorLine(message);
}

bool TBaseRegFileBuilder::SelectRoot(platform::RootKey root)
{
    if (root == platform::RootKey::CurrentUser && !OrvIsLocalMachine(m_machine) && !m_registry.IsHKUMapped()) {
        Fail("Cannot connect to HKCU on a remote machine without User SID Mapping");
        return false;
    }
    if (m_current_root == root) {
        return true;
    }
    m_registry.CloseRootKey();
    m_current_key.reset();
    m_current_root.reset();
    try {
        m_registry.SetOrvRootKey(root);
    } catch (const OrvError& e) {
        Fail(e.what());
        return false;
    }
    m_current_root = root;
    if (!m_header_written) {
        WriteHeader();
        m_header_written = true;
    }
    return true;
}

bool TBaseRegFileBuilder::SelectKey(const std::string& path)
{
    if (!m_registry.OpenKeyReadOnly("\\" + path)) {
        m_current_key.reset();
        Fail(OrvCannotOpenKeyMessage(OrvGetRootKeyName(*m_current_root), path));
        return false;
    }
    if (!m_current_key || *m_current_key != path) {
        WriteKeyLine(*m_current_root, path);
        m_current_key = path;
    }
    return true;
}

void TBaseRegFileBuilder::WriteTree(const std::string& path, bool with_subkeys, int depth)
{
    if (!SelectKey(path)) {
        return;
    }
    platform::RegKey* key = m_registry.CurrentKey();
    for (std::uint32_t i = 0;; ++i) {
        platform::RegValue value;
        const platform::Error e = key->enum_value(i, value);
        if (e == err::NoMoreItems) {
            break;
        }
        if (e != err::Success) {
            Fail(OrvCannotOpenKeyMessage(OrvGetRootKeyName(*m_current_root), path) + " " + platform::error_message(e));
            break;
        }
        if (!WriteValueLines(value)) {
            Fail(unwritable_name_message(path, value.name));
        }
    }
    if (!with_subkeys) {
        return;
    }
    std::vector<std::string> subkeys;
    if (!m_registry.GetKeyNames(subkeys)) {
        Fail(OrvCannotOpenKeyMessage(OrvGetRootKeyName(*m_current_root), path));
        return;
    }
    if (depth >= kMaxKeyDepth && !subkeys.empty()) {
        Fail(OrvCannotOpenKeyMessage(OrvGetRootKeyName(*m_current_root), path + "\\" + subkeys.front()));
        return;
    }
    for (const auto& subkey : subkeys) {
        WriteTree(path.empty() ? subkey : path + "\\" + subkey, true, depth + 1);
    }
}

bool TBaseRegFileBuilder::WriteKey(platform::RootKey root, std::string_view key, bool with_subkeys)
{
    const std::size_t before = m_errors;
    if (!SelectRoot(root)) {
        return false;
    }
    const std::string path = trimmed_key(key);
    if (path.empty() && !with_subkeys) {
        Fail(OrvCannotOpenKeyMessage(OrvGetRootKeyName(root), path));
        return false;
    }
    WriteTree(path, with_subkeys, 0);
    return m_errors == before;
}

void TBaseRegFileBuilder::Finish()
{
    if (m_header_written) {
        WriteLine("");
    }
}

bool TBaseRegFileBuilder::WriteValue(platform::RootKey root, std::string_view key, std::string_view value_name)
{
    const std::size_t before = m_errors;
    if (!SelectRoot(root)) {
        return false;
    }
    const std::string path = trimmed_key(key);
    if (path.empty()) {
        Fail(OrvCannotOpenKeyMessage(OrvGetRootKeyName(root), path));
        return false;
    }
    if (!SelectKey(path)) {
        return false;
    }
    platform::RegValue value;
    if (m_registry.CurrentKey()->query_value(value_name, value) != err::Success) {
        Fail(OrvValueDoesNotExistMessage(path, value_name));
        return false;
    }
    value.name = std::string(value_name);
    if (!WriteValueLines(value)) {
        Fail(unwritable_name_message(path, value_name));
    }
    return m_errors == before;
}

namespace {

template <typename Export>
bool export_to_file(std::string_view machine, std::string_view sid_text, std::string_view file_name, Export&& run)
{
    TRegIOFileBuilder builder{std::string(machine)};
    if (!builder.SetFileName(file_name)) {
        return false;
    }
    builder.SetContinueOnError(true);
    if (!sid_text.empty()) {
        builder.SetUserMapping(std::string(sid_text));
    }
    const bool complete = run(builder);
    builder.Finish();
    if (!builder.Close()) {
        OrvSetLastSystemError(builder.WriteError());
        return false;
    }
    if (!complete) {
        OrvSetLastErrorMessage("At least one error occured, the Reg file contains all errors as comments");
        return false;
    }
    return true;
}

} // namespace

bool OrvExportToRegFile(std::string_view machine, platform::RootKey root, std::string_view key, bool with_subkeys,
                        std::string_view sid_text, std::string_view file_name)
{
    return export_to_file(machine, sid_text, file_name,
                          [&](TRegIOFileBuilder& builder) { return builder.WriteKey(root, key, with_subkeys); });
}

bool OrvExportValueToRegFile(std::string_view machine, platform::RootKey root, std::string_view key,
                             std::string_view sid_text, std::string_view file_name, std::string_view value_name)
{
    return export_to_file(machine, sid_text, file_name,
                          [&](TRegIOFileBuilder& builder) { return builder.WriteValue(root, key, value_name); });
}

} // namespace tarvolo::orv
