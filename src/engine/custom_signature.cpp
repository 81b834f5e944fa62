#include "engine/custom_signature.h"

#include <array>

#include "engine/detection_line.h"

namespace tarvolo::engine {

namespace {

using enum CustomForm;
using enum RegistryRoot;
using enum ArgumentShape;

constexpr std::array<CustomKind, 17> Kinds{{
    {"FileExist", "[EXISTS_FILE]", FileExist, None, One},
    {"FileVersionExist", "[FILE_VERSION]", FileVersionExist, None, KeyValue},
    {"FileMD5Exist", "[EXISTS_MD5_FILE]", FileMD5Exist, None, KeyValue},
    {"DirectoryExist", "[EXISTS_DIR]", DirectoryExist, None, One},
    {"RegistryKeyExist_HKCU", "[EXISTS_REGKEY_HKCU]", RegistryKeyExist, CurrentUser, One},
    {"RegistryKeyExist_HKLM", "[EXISTS_REGKEY_HKLM]", RegistryKeyExist, LocalMachine, One},
    {"RegistryKeyExist_HKCR", "[EXISTS_REGKEY_HKCR]", RegistryKeyExist, ClassesRoot, One},
    {"RegistryKeyExist_HKUS", "[EXISTS_REGKEY_HKUS]", RegistryKeyExist, Users, One},
    {"RegistryValueExist_HKCU", "[EXISTS_REGKEYVALUE_HKCU]", RegistryValueExist, CurrentUser, KeyValue},
    {"RegistryValueExist_HKLM", "[EXISTS_REGKEYVALUE_HKLM]", RegistryValueExist, LocalMachine, KeyValue},
    {"RegistryValueExist_HKCR", "[EXISTS_REGKEYVALUE_HKCR]", RegistryValueExist, ClassesRoot, KeyValue},
    {"RegistryValueExist_HKUS", "[EXISTS_REGKEYVALUE_HKUS]", RegistryValueExist, Users, KeyValue},
    {"RegistryValueDataExist_HKCU", "[EXISTS_REGVALUEWITHREGDATA_HKCU]", RegistryValueDataExist, CurrentUser,
     KeyValueData},
    {"RegistryValueDataExist_HKLM", "[EXISTS_REGVALUEWITHREGDATA_HKLM]", RegistryValueDataExist, LocalMachine,
     KeyValueData},
    {"RegistryValueDataExist_HKCR", "[EXISTS_REGVALUEWITHREGDATA_HKCR]", RegistryValueDataExist, ClassesRoot,
     KeyValueData},
    {"RegistryValueDataExist_HKUS", "[EXISTS_REGVALUEWITHREGDATA_HKUS]", RegistryValueDataExist, Users, KeyValueData},
    {"AppInUninstall", "[APP_IN_UNINSTALL]", AppInUninstall, None, KeyValue},
}};

bool is_registry_form(CustomForm form)
{
    return form == RegistryKeyExist || form == RegistryValueExist || form == RegistryValueDataExist;
}

bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A text the grammar would read as something else once spliced into a line.
std::string_view hostile_part(std::string_view field)
{
    if (field.find_first_of("\r\n") != std::string_view::npos) {
        return "a line break";
    }
    for (const std::string_view marker : {ValueMarker, DataMarker}) {
        if (field.find(marker) != std::string_view::npos) {
            return marker;
        }
    }
    for (const DetectionTag& tag : detection_tags()) {
        if (field.find(tag.tag) != std::string_view::npos) {
            return tag.tag;
        }
    }
    return {};
}

} // namespace

std::span<const CustomKind> custom_kinds()
{
    return Kinds;
}

const CustomKind* find_custom_kind(std::string_view action)
{
    for (const CustomKind& kind : custom_kinds()) {
        if (kind.action == action) {
            return &kind;
        }
    }
    return nullptr;
}

const CustomKind* custom_kind_of(CustomForm form, RegistryRoot root)
{
    const bool registry = is_registry_form(form);
    if (registry && root == None) {
        return nullptr;
    }
    for (const CustomKind& kind : custom_kinds()) {
        if (kind.form == form && (!registry || kind.root == root)) {
            return &kind;
        }
    }
    return nullptr;
}

std::string_view root_key_name(RegistryRoot root)
{
    switch (root) {
    case CurrentUser:
        return "HKEY_CURRENT_USER";
    case LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    case Users:
        return "HKEY_USERS";
    case None:
        break;
    }
    return {};
}

RegistryRoot root_of_key_name(std::string_view name)
{
    for (const RegistryRoot root : {CurrentUser, LocalMachine, ClassesRoot, Users}) {
        if (root_key_name(root) == name) {
            return root;
        }
    }
    return None;
}

FieldCaptions custom_field_captions(CustomForm form)
{
    switch (form) {
    case FileExist:
        return {"Path to File", {}, {}};
    case FileVersionExist:
        return {"Path to File", "Version", {}};
    case FileMD5Exist:
        return {"Path to File", "MD5 Value", {}};
    case DirectoryExist:
        return {"Path to Directory", {}, {}};
    case RegistryKeyExist:
        return {"Registry Key", {}, {}};
    case RegistryValueExist:
        return {"Registry Key", "Registry Value", {}};
    case RegistryValueDataExist:
        return {"Registry Key", "Registry Value", "Registry Data Mask"};
    case AppInUninstall:
        return {"Application Name", "Application Version", {}};
    }
    return {};
}

ComposedLine compose_custom_line(const CustomKind& kind, const CustomFields& fields)
{
    const FieldCaptions captions = custom_field_captions(kind.form);
    const std::array<std::pair<std::string_view, const std::string*>, 3> parts{{
        {captions.first, &fields.first},
        {captions.second, &fields.second},
        {captions.third, &fields.third},
    }};
    for (const auto& [caption, text] : parts) {
        if (caption.empty()) {
            continue;
        }
        // The installed program's version may stay blank: the line then ends in "[VALUE]=".
        const bool required = !(kind.form == AppInUninstall && caption == captions.second);
        if (required && text->empty()) {
            return {{}, std::string(caption) + " is required"};
        }
        if (const auto bad = hostile_part(*text); !bad.empty()) {
            return {{}, std::string(caption) + " may not hold " + std::string(bad)};
        }
    }
    if (kind.form == FileMD5Exist) {
        bool hex = fields.second.size() == 32;
        for (const char c : fields.second) {
            hex = hex && is_hex_digit(c);
        }
        if (!hex) {
            return {{}, "MD5 Value must be 32 hexadecimal digits"};
        }
    }

    ComposedLine out;
    out.line = std::string(kind.tag) + "=" + fields.first;
    if (kind.shape != One) {
        out.line += std::string(ValueMarker) + "=" + fields.second;
    }
    if (kind.shape == KeyValueData) {
        out.line += std::string(DataMarker) + "=" + fields.third;
    }
    // The engine must read this very kind and these very fields back.
    const DetectionLine parsed = parse_detection_line(out.line);
    CustomFields read{parsed.target, parsed.value_name, parsed.data};
    CustomFields expected = fields;
    if (kind.shape == One) {
        expected.second.clear();
    }
    if (kind.shape != KeyValueData) {
        expected.third.clear();
    }
    if (parsed.tag != kind.tag || !parsed.tag_at_start || read != expected) {
        return {{}, "the fields do not make a line the scan reads back as typed"};
    }
    return out;
}

CustomFields split_custom_line(const CustomKind& kind, std::string_view line)
{
    LineArguments args = split_line_arguments(line, kind.tag.size(), kind.shape);
    return {std::move(args.first), std::move(args.second), std::move(args.third)};
}

} // namespace tarvolo::engine
