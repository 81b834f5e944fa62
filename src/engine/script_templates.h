#pragma once
// The line templates the editors offer for detection and removal scripts. Every part of a template
// the administrator has to supply is a placeholder "<<...>>"; the definitions lint refuses a line
// that still holds one, so an untouched template (a removal of the bare system folder, say) can
// never be stored and run.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvolo::engine {

inline constexpr std::string_view PlaceholderOpen = "<<";
inline constexpr std::string_view PlaceholderClose = ">>";

// The first placeholder in a line ("<<file name>>"), if any.
std::optional<std::string_view> find_placeholder(std::string_view line);

// The custom signatures editor's removal templates (36), in list order.
std::span<const std::string> custom_removal_templates();
// The definitions editor's removal templates: the 36 with "[REGISTRY_HKCU]" and "[REGISTRY_HKLM]"
// before the reboot line (38).
std::span<const std::string> definition_removal_templates();
// The definitions editor's detection templates (21), the four roots of a family together.
std::span<const std::string> detection_templates();

// The script with the template appended as its new last line (lines separated by CR LF).
std::string append_template_line(std::string_view script, std::string_view line);

} // namespace tarvolo::engine
