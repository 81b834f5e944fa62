#pragma once
// The names an administrator types for saved machine queues and command-line items. A name is
// stored upper-cased with every blank turned into "-", and is made of A-Z, 0-9, "_" and "-" only,
// at most 64 characters: so it is always one plain folder below its parent folder and one word
// of a command line, whatever was typed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvolo::cmdline {

inline constexpr std::size_t kMaxNameLength = 64;

// The stored form of a typed name: blanks around it dropped, every other blank "-", upper case.
std::string stored_name(std::string_view typed);
// Why `stored` (a name in stored form) cannot be used; nullopt when it can.
std::optional<std::string> name_problem(std::string_view stored);
// The item a command-line argument names: every "/" removed, in stored form.
std::string item_name_from_argument(std::string_view argument);

} // namespace tarvolo::cmdline
