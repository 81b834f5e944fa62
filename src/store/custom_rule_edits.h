#pragma once
// Changes to the custom scanning rules as the rules window and "tarvolo-cli rules" make them: a
// rule is addressed by its position in its table, its name stays unique in the table (exact
// case: "Test" and "test" are two rules), and a name taken by another row is refused with the
// editor's own message before the store's unique index would fail.

#include <cstddef>
#include <span>
#include <string_view>

#include "store/custom_rules.h"
#include "store/schema.h"
#include "store/session.h"
#include "store/store_status.h"

namespace tarvolo::store {

enum class RuleKind
{
    Service,
    Registry,
    File,
};

Table rule_table(RuleKind kind);

// "Rule Name already exists!" (InvalidValue) when another row holds the name; "Please fill
// required fields!" when a required field is empty.
inline constexpr std::string_view kRuleNameExists = "Rule Name already exists!";
inline constexpr std::string_view kFillRequiredFields = "Please fill required fields!";

StoreStatus add_rule(Session& session, const CustomServiceRule& rule);
StoreStatus add_rule(Session& session, const CustomRegistryRule& rule);
StoreStatus add_rule(Session& session, const CustomFileRule& rule);

// Replaces the rule at `position` (0-based, stored order); NotFound when there is none.
StoreStatus replace_rule(Session& session, std::size_t position, const CustomServiceRule& rule);
StoreStatus replace_rule(Session& session, std::size_t position, const CustomRegistryRule& rule);
StoreStatus replace_rule(Session& session, std::size_t position, const CustomFileRule& rule);

// Deletes the rules at these positions, all or nothing.
StoreStatus delete_rules(Session& session, RuleKind kind, std::span<const std::size_t> positions);
// Empties one rule table; the other two and every result table stay.
StoreStatus clear_rules(Session& session, RuleKind kind);

} // namespace tarvolo::store
