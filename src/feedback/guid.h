#pragma once
// CreateGUID: a new random GUID in registry text form, "{8-4-4-4-12}" in upper-case hex.

#include <string>

namespace tarvolo::feedback {

// A version-4 GUID; an empty text when no random source answers.
std::string CreateGUID();
// True for the registry form CreateGUID answers (braces, hyphens, 32 hex digits).
bool is_guid_text(const std::string& text);

} // namespace tarvolo::feedback
