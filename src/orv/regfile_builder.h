#pragma once
// Writing registration files as Windows' own editor exports them ("Windows Registry Editor
// Version 5.00", UTF-16LE with a byte-order mark, CR LF lines): the line formats, a builder that
// reads keys and values through its own registry object, and the file builder behind
// OrvExportToRegFile / OrvExportValueToRegFile. What the builder writes, the reader
// (regfile_parser.h) — and Windows' editor — applies back exactly: every value of a key, its
// default value included, with its type and bytes. (Quarantine depends on it: a key saved
// without its default value or with an expandable string turned plain would come back broken.)

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orv/registry_ex.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace tarvolo::orv {

// The line formats. Lines are handed to WriteLine without their line end.
class TAbstractRegFileBuilder
{
public:
    static constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
    // Hexadecimal lines are broken once they reach this many characters.
    static constexpr std::size_t kLineBreakLength = 77;

    virtual ~TAbstractRegFileBuilder() = default;
    TAbstractRegFileBuilder(const TAbstractRegFileBuilder&) = delete;
    TAbstractRegFileBuilder& operator=(const TAbstractRegFileBuilder&) = delete;

    virtual bool CanWrite() const { return false; }
    virtual void WriteLine(std::string_view line) = 0;

    void WriteHeader();
    void WriteKeyLine(platform::RootKey root, std::string_view key_path);
    void WriteErrorLine(std::string_view message);
    // False (nothing written) when the value's name cannot be read back from a file.
    bool WriteValueLines(const platform::RegValue& value);

    // The lines of one value (port data); nullopt when its name cannot be read back.
    static std::optional<std::vector<std::string>> FormatValue(const platform::RegValue& value);
    // A value name the reader takes back unchanged: no line break and no zero.
    static bool IsWritableValueName(std::string_view name);

protected:
    TAbstractRegFileBuilder() = default;
};

// Reads what it writes through its own TOrvRegistryEx (read access) on one machine. In
// continue-on-error mode each failure becomes an error comment and the run goes on; otherwise
// the first failure throws OrvError.
class TBaseRegFileBuilder : public TAbstractRegFileBuilder
{
public:
    explicit TBaseRegFileBuilder(std::string machine);

    // A SID text: HKEY_CURRENT_USER is read as HKEY_USERS\<SID> of the machine.
    void SetUserMapping(std::string sid_text);
    void SetContinueOnError(bool on) { m_continue_on_error = on; }
    bool ContinueOnError() const { return m_continue_on_error; }

    // A key with all its values and, when asked, every sub-key below it, depth first. An empty
    // key with sub-keys is the whole root. False when anything failed.
    bool WriteKey(platform::RootKey root, std::string_view key, bool with_subkeys);
    // One value ("" is the default value).
    bool WriteValue(platform::RootKey root, std::string_view key, std::string_view value_name);

    std::size_t ErrorCount() const { return m_errors; }
    // Ends the file as Windows' editor does, with an empty line.
    void Finish();

protected:
    void Fail(std::string_view message);

private:
    bool SelectRoot(platform::RootKey root);
    bool SelectKey(const std::string& path);
    void WriteTree(const std::string& path, bool with_subkeys, int depth);

    TOrvRegistryEx m_registry;
    std::string m_machine;
    std::optional<platform::RootKey> m_current_root;
    std::optional<std::string> m_current_key;
    bool m_header_written = false;
    bool m_continue_on_error = true;
    std::size_t m_errors = 0;
};

// Writes to a file through the port. Before a file is set (or when it could not be created)
// nothing can be written.
class TRegIOFileBuilder final : public TBaseRegFileBuilder
{
public:
    explicit TRegIOFileBuilder(std::string machine);
    ~TRegIOFileBuilder() override;

    // Creates (or empties) the file; false with the port's code as last error.
    bool SetFileName(std::string_view file_name);
    bool CanWrite() const override { return m_file != nullptr; }
    void WriteLine(std::string_view line) override;
    // Writes what is still buffered and closes the file; false when any write failed.
    bool Close();
    platform::Error WriteError() const { return m_write_error; }

private:
    void Flush();

    std::unique_ptr<platform::FileHandle> m_file;
    bool m_mark_written = false;
    std::string m_buffer;
    platform::Error m_write_error = platform::err::Success;
};

bool OrvExportToRegFile(std::string_view machine, platform::RootKey root, std::string_view key, bool with_subkeys,
                        std::string_view sid_text, std::string_view file_name);
bool OrvExportValueToRegFile(std::string_view machine, platform::RootKey root, std::string_view key,
                             std::string_view sid_text, std::string_view file_name, std::string_view value_name);

} // namespace tarvolo::orv
