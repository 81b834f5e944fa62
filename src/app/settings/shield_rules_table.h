#pragma once
// The rows of ShieldProductsSearchCriteria as the settings window edits them: read in table
// order, add, edit, delete by rule name, and reset to the default masks. No Qt here; every call
// answers with the store's status and never throws.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/session.h"
#include "store/store_status.h"

namespace tarvolo::app {

struct ShieldRuleRow
{
    std::int64_t rowid = 0;
    std::string name; // RuleName, shown as "Rule Description"
    std::string mask; // RuleMask, shown as "Rule Mask"
};

store::StoreResult<std::vector<ShieldRuleRow>> read_shield_rules(store::Session& session);
// True when a rule has exactly this name (names are compared as typed).
bool shield_rule_name_exists(const std::vector<ShieldRuleRow>& rows, std::string_view name);

store::StoreStatus add_shield_rule(store::Session& session, std::string_view name, std::string_view mask);
store::StoreStatus edit_shield_rule(store::Session& session, std::int64_t rowid, std::string_view name,
                                    std::string_view mask);
// Deletes the first row with this name; a name that is not there changes nothing.
store::StoreStatus delete_shield_rule_named(store::Session& session, std::string_view name);
// Empties the table and appends the default masks, in one transaction: a failure leaves the
// rules as they were.
store::StoreStatus reset_default_shield_rules(store::Session& session);

} // namespace tarvolo::app
