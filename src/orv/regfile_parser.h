#pragma once
// TOrvRegFileParser reads a registration file ("REGEDIT4", or "Windows Registry Editor Version
// 5.00" in UTF-16 with a byte-order mark or in 8-bit text) and fires one event per statement:
// root changed, key changed, delete key, dword, string, delete value, typed binary data.
//
// Errors: a syntax error reads "Syntax error in reg file <file> at line <n>", a failure of an
// event "Error in reg file <file> at line <n>: <reason>" (n counts the file's physical lines
// from 1). In continue-on-error mode every error is added to Errors() and reading goes on
// (a line whose first character starts no statement ends the reading); otherwise the first
// error is thrown as OrvError and nothing after it is applied.
//
// Files as Windows' editor exports them read back exactly: value names are unescaped ("\\" and
// "\""), "hex(n)" type numbers are hexadecimal ("hex(b)" is REG_QWORD). The syntax is the one
// every registration-file reader shares (platform/regfile_syntax.h).
//
// A hexadecimal or dword value on a last line without its line break is refused: a file cut
// short there would otherwise read back as a shorter value without any complaint.
//
// A file is applied statement by statement as it is read: what came before an error stays
// applied. Nothing is ever applied silently in the wrong place — the values of a section whose
// header is bad, whose key could not be opened, or that deletes its key, are never written to
// the key before it; they are skipped under the section's reported error (or, after a delete
// section, reported each). The writer's own error comments (":: ERROR: ...") are reported too.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace tarvolo::orv {

class TOrvRegFileParser
{
public:
    using RootChangedEvent = std::function<void(platform::RootKey root)>;
    using KeyEvent = std::function<void(const std::string& key)>;
    using DwordEvent = std::function<void(const std::string& name, std::uint32_t value)>;
    using StringEvent = std::function<void(const std::string& name, const std::string& text)>;
    using DeleteValueEvent = std::function<void(const std::string& name)>;
    // wide_names: the file was a version 5 file (string-type data is UTF-16LE).
    using BinaryEvent = std::function<void(bool wide_names, const std::string& name,
                                           const std::vector<std::uint8_t>& bytes, std::uint32_t type)>;

    explicit TOrvRegFileParser(std::string file_name);

    void SetContinueOnError(bool on) { m_continue_on_error = on; }
    bool ContinueOnError() const { return m_continue_on_error; }
    const std::string& FileName() const { return m_file_name; }
    const std::vector<std::string>& Errors() const { return m_errors; }
    // 4 or 5 once the header was read; 0 before.
    int FormatVersion() const { return m_version; }

    void SetOnRootChanged(RootChangedEvent event) { m_on_root_changed = std::move(event); }
    void SetOnKeyChanged(KeyEvent event) { m_on_key_changed = std::move(event); }
    void SetOnDeleteKey(KeyEvent event) { m_on_delete_key = std::move(event); }
    void SetOnDwordValue(DwordEvent event) { m_on_dword = std::move(event); }
    void SetOnStringValue(StringEvent event) { m_on_string = std::move(event); }
    void SetOnDeleteValue(DeleteValueEvent event) { m_on_delete_value = std::move(event); }
    void SetOnBinaryValue(BinaryEvent event) { m_on_binary = std::move(event); }

    // Reads the file through the port and applies it; true when no error occurred.
    bool Execute();
    // The same over the file's bytes (the file name only names it in messages).
    bool ExecuteContent(std::string_view bytes);

private:
    enum class Section
    {
        None,    // before the first section
        Key,     // values go to the key
        Root,    // a root-only section: values go to the root
        Deleted, // after a delete section: values have nowhere to go
        Invalid  // the section's header or its key failed: its values are skipped
    };
    void SyntaxError(int line);
    void Report(std::string message);
    // Runs one event; a failure becomes "Error in reg file ..." and false.
    template <typename Event>
    bool Fire(int line, Event&& event);

    void Run(std::string_view text);
    void ParseSection(std::string_view text, int line);
    // `complete`: the statement's last line ended with a line break.
    void ParseValue(std::string_view text, int line, bool complete);

    std::string m_file_name;
    bool m_continue_on_error = false;
    std::vector<std::string> m_errors;
    int m_version = 0;

    std::optional<platform::RootKey> m_root;
    std::optional<std::string> m_key;
    Section m_section = Section::None;

    RootChangedEvent m_on_root_changed;
    KeyEvent m_on_key_changed;
    KeyEvent m_on_delete_key;
    DwordEvent m_on_dword;
    StringEvent m_on_string;
    DeleteValueEvent m_on_delete_value;
    BinaryEvent m_on_binary;
};

} // namespace tarvolo::orv
