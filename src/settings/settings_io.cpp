#include "settings/settings_io.h"

#include <map>
#include <memory>

#include "settings/option_codec.h"

namespace tarvolo::settings {

namespace {

std::string value_path(const OptionDescriptor& option)
{
    return std::string(option.subkey) + "\\" + std::string(option.name);
}

std::string context_of(const OptionDescriptor& option)
{
    return value_path(option);
}

std::string subkey_path(std::string_view subkey)
{
    return std::string(kProductKey) + "\\" + std::string(subkey);
}

} // namespace

std::unique_ptr<platform::RegKey> open_current_user(platform::Registry& registry, platform::Error& error)
{
    std::unique_ptr<platform::RegKey> root;
    error = registry.connect("", platform::RootKey::CurrentUser, root);
    return error == platform::err::Success ? std::move(root) : nullptr;
}

LoadReport load_options(platform::Registry& registry, const SecretBox& box, Options& out)
{
    LoadReport report;
    out = Options::defaults();
    platform::Error error = platform::err::Success;
    auto root = open_current_user(registry, error);
    if (!root) {
        report.diagnostics.push_back({"HKEY_CURRENT_USER", "cannot be opened (error " + std::to_string(error) +
                                                               "); every option keeps its default"});
        return report;
    }
    std::unique_ptr<platform::RegKey> product;
    report.product_key_found = root->open(kProductKey, platform::reg::KeyRead, product) == platform::err::Success;
    if (!report.product_key_found) {
        return report; // a fresh profile: all defaults, nothing to report
    }

    std::map<std::string_view, std::unique_ptr<platform::RegKey>> subkeys;
    for (const auto& option : option_table()) {
        auto [it, inserted] = subkeys.try_emplace(option.subkey);
        if (inserted) {
            (void)product->open(option.subkey, platform::reg::KeyRead, it->second);
        }
        if (!it->second) {
            continue; // missing subkey: defaults
        }
        platform::RegValue value;
        const platform::Error e = it->second->query_value(option.name, value);
        if (e == platform::err::FileNotFound) {
            continue;
        }
        if (e != platform::err::Success) {
            report.diagnostics.push_back(
                {value_path(option), "cannot be read (error " + std::to_string(e) + "); the default is used"});
            continue;
        }
        if (value.type != platform::reg::Sz && value.type != platform::reg::ExpandSz) {
            report.diagnostics.push_back({value_path(option), "has registry type " + std::to_string(value.type) +
                                                                  " where a text (REG_SZ) is expected; the "
                                                                  "default is used"});
            continue;
        }
        const std::string stored = platform::reg_text(value);
        if (option.kind == OptionKind::Secret) {
            auto secret = box.unseal(stored, context_of(option));
            if (!secret) {
                report.diagnostics.push_back(
                    {value_path(option), "does not open with this user's key; the default is used"});
                continue;
            }
            if (!stored.empty() && !SecretBox::is_sealed(stored)) {
                ++report.old_form_secrets;
            }
            std::get<SecretField>(option.field)(out) = std::move(*secret);
            continue;
        }
        const ParseOutcome outcome = parse_stored(option, stored, out);
        if (outcome != ParseOutcome::Ok) {
            report.diagnostics.push_back(
                {value_path(option), "\"" + stored + "\" " + describe(outcome, option) + "; the default is used"});
        }
    }
    return report;
}

namespace {

// Writes one option into its open subkey; false (with the report filled) when it cannot.
bool write_option(platform::RegKey& subkey, const SecretBox& box, const Options& options,
                  const OptionDescriptor& option, SaveReport& report)
{
    std::string stored;
    if (option.kind == OptionKind::Secret) {
        const Secret& secret = std::get<SecretField>(option.field)(const_cast<Options&>(options));
        stored = box.seal(secret, context_of(option));
        if (stored.empty() && !secret.empty()) {
            report.error = platform::err::InvalidData; // could not seal: store nothing rather than the clear text
            report.failed_value = value_path(option);
            return false;
        }
    } else {
        stored = format_stored(option, options);
    }
    report.error = subkey.set_value(option.name, platform::reg::Sz, platform::reg_sz(stored));
    if (report.error != platform::err::Success) {
        report.failed_value = value_path(option);
        return false;
    }
    return true;
}

} // namespace

SaveReport save_options(platform::Registry& registry, const SecretBox& box, const Options& options)
{
    SaveReport report;
    auto root = open_current_user(registry, report.error);
    if (!root) {
        report.failed_value = "HKEY_CURRENT_USER";
        return report;
    }
    std::map<std::string_view, std::unique_ptr<platform::RegKey>> subkeys;
    for (const auto& option : option_table()) {
        auto [it, inserted] = subkeys.try_emplace(option.subkey);
        if (inserted) {
            report.error = root->create(subkey_path(option.subkey), platform::reg::KeyWrite, it->second);
            if (report.error != platform::err::Success) {
                report.failed_value = std::string(option.subkey);
                return report;
            }
        }
        if (!write_option(*it->second, box, options, option, report)) {
            return report;
        }
    }
    return report;
}

SaveReport save_option(platform::Registry& registry, const SecretBox& box, const Options& options,
                       const OptionDescriptor& option)
{
    SaveReport report;
    auto root = open_current_user(registry, report.error);
    if (!root) {
        report.failed_value = "HKEY_CURRENT_USER";
        return report;
    }
    std::unique_ptr<platform::RegKey> subkey;
    report.error = root->create(subkey_path(option.subkey), platform::reg::KeyWrite, subkey);
    if (report.error != platform::err::Success) {
        report.failed_value = std::string(option.subkey);
        return report;
    }
    (void)write_option(*subkey, box, options, option, report);
    return report;
}

} // namespace tarvolo::settings
