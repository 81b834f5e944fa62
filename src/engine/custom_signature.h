#pragma once
// Custom signatures: the seventeen kinds the editor's eight forms build, the one detection line each
// kind composes from its typed fields, and the reading of a stored line back into those fields.
// The composer is the inverse of the engine's line grammar: a line is only handed out when the
// grammar reads the very same fields back from it.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/script_grammar.h"

namespace tarvolo::engine {

enum class CustomForm
{
    FileExist,
    FileVersionExist,
    FileMD5Exist,
    DirectoryExist,
    RegistryKeyExist,
    RegistryValueExist,
    RegistryValueDataExist,
    AppInUninstall,
};

struct CustomKind
{
    std::string_view action; // the stored kind (column Action): "FileExist", "RegistryKeyExist_HKLM", ...
    std::string_view tag;    // "[EXISTS_FILE]", ...
    CustomForm form;
    RegistryRoot root; // None for the file, folder and program kinds
    ArgumentShape shape;
};

// The seventeen kinds in the editor's menu order, the registry kinds in root order HKCU, HKLM, HKCR,
// HKUS.
std::span<const CustomKind> custom_kinds();
// The kind stored under this Action text (exact case); nullptr for any other text.
const CustomKind* find_custom_kind(std::string_view action);
// The kind a form builds for a root (the root is ignored by the non-registry forms); nullptr for a
// registry form without a usable root.
const CustomKind* custom_kind_of(CustomForm form, RegistryRoot root);

// "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", "HKEY_USERS"; empty for None.
std::string_view root_key_name(RegistryRoot root);
// The reverse; None for any other text ("HKEY_CURRENT_CONFIG" included, which no test knows).
RegistryRoot root_of_key_name(std::string_view name);

// What a form holds besides the entry's name: path, key or program name; then version, MD5,
// value name or program version; then the data mask.
struct CustomFields
{
    std::string first;
    std::string second;
    std::string third;
    bool operator==(const CustomFields&) const = default;
};

struct ComposedLine
{
    std::string line;  // the detection line; empty on error
    std::string error; // why the fields were refused
    bool ok() const { return error.empty(); }
};

// The line of a kind from its fields, exactly as typed. Refused: an empty required field, a field
// holding a line break or a marker or tag of the grammar (it would read back as another line), an
// MD5 that is not 32 hexadecimal digits.
ComposedLine compose_custom_line(const CustomKind& kind, const CustomFields& fields);

// The fields of a stored line of this kind, read at the grammar's fixed positions.
CustomFields split_custom_line(const CustomKind& kind, std::string_view line);

// The field captions of a form, for forms and messages ("Path to File", "MD5 Value", ...); an
// empty caption for a field the form does not have.
struct FieldCaptions
{
    std::string_view first;
    std::string_view second;
    std::string_view third;
};
FieldCaptions custom_field_captions(CustomForm form);

} // namespace tarvolo::engine
