#include "engine/error_text.h"

namespace tarvolo::engine {

std::string error_text(platform::Error code)
{
    std::string text = platform::error_message(code);
    if (text.ends_with('.')) {
        text.pop_back();
    }
    return (text.empty() ? std::string("Error") : text) + " (" + std::to_string(code) + ")";
}

} // namespace tarvolo::engine
