// The registry lines: what the key or value looks like now decides between nothing to do, what a
// preview says, and what acting changes. A deleted or overwritten key or value is saved first;
// a created key or value is written to the journal so that a roll back removes it again.

#include "engine/quarantine.h"
#include "engine/removal/actions.h"
#include "engine/removal_registry.h"
#include "orv/last_error.h"
#include "orv/registry.h"
#include "orv/wildcard.h"
#include "platform/error.h"
#include "platform/text.h"

namespace tarvolo::engine {

namespace {

using enum RemovalKind;

// The key and value of a line as the computer holds them now.
struct RegistryState
{
    bool reachable = false;
    std::string error;    // why not reachable
    // When this is false, read_state has also set reachable, so registry_action reports nothing to
    // do rather than a failure.
    bool has_user = true; // false: an HKCU line with nobody logged on
    bool key = false;
    bool value = false;
    std::size_t values = 0;
    std::size_t subkeys = 0;
    // Stays empty when the value exists but ReadText fails. A DeleteValueWithData line then finds
    // nothing to delete, and a value write says "replacing its data".
    std::optional<std::string> text; // the value's text when it is a string
};

// The value and subkey counts only a preview names; acting spares their round trips.
RegistryState read_state(const RemovalTarget& target, const RemovalLine& line, bool counts)
{
    RegistryState state;
    const RegistryLine where{target.machine, line.root, line.target, target.user_sid};
    const auto path = registry_root_path(where);
    // registry_root_path giving nothing is taken as a user line with no user, and the registry is
    // not touched.
    if (!path) {
        state.has_user = false;
        state.reachable = true;
        return state;
    }
    orv::TOrvRegistry registry(platform::reg::KeyRead);
    registry.SetRootKey(registry_port_root(line.root));
    // On a failed connect, reachable stays false and error holds the last error message, which
    // registry_action puts into the line's failure.
    if (!registry.RegistryConnect(target.machine)) {
        state.error = orv::OrvGetLastErrorMessage();
        return state;
    }
    state.reachable = true;
    // A key that cannot be opened read-only counts as absent: key and value stay false, so a
    // delete has nothing to do and an add creates.
    if (!registry.OpenKeyReadOnly(*path)) {
        return state;
    }
    state.key = true;
    if (counts) {
        std::vector<std::string> names;
        // A failed enumeration leaves its count at 0.
        if (registry.GetValueNames(names)) {
            state.values = names.size();
        }
        // names is reused, and clearing it keeps the value names out of the subkey count.
        names.clear();
        if (registry.GetKeyNames(names)) {
            state.subkeys = names.size();
        }
    }
    // Only a line that names a value checks for one; an empty name leaves value false.
    if (!line.value_name.empty() && registry.ValueExists(line.value_name)) {
        state.value = true;
        std::string text;
        if (registry.ReadText(line.value_name, text)) {
            state.text = std::move(text);
        }
    }
    return state;
}

std::string count_text(std::size_t count, std::string_view one, std::string_view many)
{
    // For example, 1 with "value"/"values" gives "1 value", and 0 or 3 give "0 values" or "3
    // values".
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

bool adds_value(RemovalKind kind)
{
    // These are the kinds that can create a value; registry_action uses them after acting to
    // decide which creations to journal.
    return kind == AddStringValue || kind == AddExpandValue || kind == AddDwordValue;
}

// Dispatches each kind to its registry call and returns false for kinds that have none.
// AddDwordValue parses its data again and fails when the data is not decimal.
bool act(const RemovalLine& line, const RegistryLine& where)
{
    switch (line.kind) {
    case DeleteKey:
        return UmeDeleteRegistryKey(where);
    case DeleteValue:
        return UmeDeleteRegistryValue(where, line.value_name);
    case AddKey:
        return UmeAddRegistryKey(where);
    case AddStringValue:
        return UmeAddModifyStringRegistryValue(where, line.value_name, line.data);
    case AddExpandValue:
        return UmeAddModifyExpandStringRegistryValue(where, line.value_name, line.data);
    case AddDwordValue: {
        const auto number = parse_decimal(line.data);
        return number && UmeAddModifyIntegerRegistryValue(where, line.value_name, *number);
    }
    case DeleteValueWithData:
        return UmeValueAndDataMatchStringDelete(where, line.value_name, line.data);
    default:
        return false;
    }
}

} // namespace

LineResult registry_action(const ActionContext& context, const RemovalLine& line)
{
    LineResult result;
    const RemovalTarget& target = context.target;
    const std::string key = registry_item_text(line.root, line.target);
    const std::string value = key + " -> " + line.value_name;
    const RegistryState state =
        read_state(target, line, context.mode == RemovalMode::Preview && line.kind == DeleteKey);
    if (!state.reachable) {
        result.failure = "the registry of " + std::string(target.machine) + " cannot be reached: " + state.error;
        result.preview.push_back("would fail: " + result.failure);
        result.outcome = RemovalOutcome::Failed;
        return result;
    }
    if (!state.has_user) {
        result.preview.push_back("nothing to do: nobody is logged on, so " + key + " names no user's key");
        return result;
    }
    // This is checked in a preview too, so a preview reports "would fail" just as acting would.
    if (line.kind == AddDwordValue && !parse_decimal(line.data)) {
        result.failure = "the data \"" + line.data + "\" is not a number";
        result.preview.push_back("would fail: " + result.failure);
        result.outcome = RemovalOutcome::Failed;
        return result;
    }

    // What the line finds decides whether it has anything to do.
    std::string would;
    std::optional<std::string> save_value; // the value to save before acting
    bool save_key = false;
    switch (line.kind) {
    case DeleteKey:
        if (!state.key) {
            result.preview.push_back("nothing to delete: no key " + key);
            return result;
        }
        would = "would delete key " + key + " (" + count_text(state.values, "value", "values") + ", " +
                count_text(state.subkeys, "subkey", "subkeys") + ")";
        save_key = true;
        break;
    case DeleteValue:
        if (!state.value) {
            result.preview.push_back("nothing to delete: no value " + value);
            return result;
        }
        would = "would delete value " + value;
        save_value = line.value_name;
        break;
    case DeleteValueWithData:
        // Both sides are lowercased, so the match ignores case. A value that could not be read as
        // text never matches.
        if (!state.value || !state.text ||
            !orv::OrvIsMatchingText(platform::to_lower(*state.text), platform::to_lower(line.data))) {
            result.preview.push_back("nothing to delete: no value " + value + " whose text matches " + line.data);
            return result;
        }
        would = "would delete value " + value + " (its text " + *state.text + " matches " + line.data + ")";
        save_value = line.value_name;
        break;
    case AddKey:
        // An existing key is neither saved nor reported as a failure; acting still calls act for
        // it.
        would = state.key ? "nothing to create: key " + key + " exists" : "would create key " + key;
        break;
    default: // the value writes
        would = "would write value " + value + " = " + line.data +
                (state.value ? (state.text ? " (replacing " + *state.text + ")" : " (replacing its data)")
                             : std::string(" (a new value)"));
        // Only a value that exists before the write is saved. A new value is instead journaled as
        // created after acting.
        if (state.value) {
            save_value = line.value_name;
        }
        break;
    }
    // A preview returns here, before any save or change, with the line it would carry out as Done.
    if (context.mode == RemovalMode::Preview) {
        result.preview.push_back(would);
        result.outcome = RemovalOutcome::Done;
        return result;
    }

    const RegistryLine where{target.machine, line.root, line.target, target.user_sid};
    // A key line saves the whole key (save_value empty); a value line saves just that value. If
    // the copy fails, the line fails unchanged, so nothing is deleted or overwritten without its
    // copy.
    if (save_key || save_value) {
        const SaveResult saved = quarantine_save_registry(*context.saves, target.machine, line.root, line.target,
                                                          save_value, target.user_sid);
        if (!saved.saved) {
            result.failure =
                "the copy of " + (save_key ? key : value) + " could not be kept, so it was not changed: " + saved.error;
            result.outcome = RemovalOutcome::Failed;
            return result;
        }
        // The journal records where the copy went, for a roll back to put it back.
        context.journal->registry_replaced(line.root, line.target, save_value, saved.place);
    }
    if (!act(line, where)) {
        result.failure = (save_key || line.kind == AddKey ? key : value) + " could not be changed";
        result.outcome = RemovalOutcome::Failed;
        return result;
    }
    // state is the state before acting. A key absent then was created by an AddKey or by a value
    // write, so a roll back removes it.
    if (!state.key && (line.kind == AddKey || adds_value(line.kind))) {
        context.journal->key_created(line.root, line.target);
    }
    if (!state.value && adds_value(line.kind)) {
        context.journal->value_created(line.root, line.target, line.value_name);
    }
    result.outcome = RemovalOutcome::Done;
    // A report is added only after a change actually went through.
    result.reports.push_back(removal_report(line, result.outcome));
    return result;
}

} // namespace tarvolo::engine
