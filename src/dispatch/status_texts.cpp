#include "dispatch/status_texts.h"

#include <array>
#include <cstdio>
#include <ctime>

#include "engine/job.h"

namespace tarvolo::dispatch {

namespace {

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

std::string two_digits(std::int64_t value)
{
    std::string text = std::to_string(value);
    if (text.size() < 2) {
        text.insert(0, 2 - text.size(), '0');
    }
    return text;
}

// "." wins over ":" when a format shows both.
char separator_of(std::string_view sample)
{
    if (sample.find('.') != std::string_view::npos) {
        return '.';
    }
    if (sample.find(':') != std::string_view::npos) {
        return ':';
    }
    return '\0';
}

std::string hh_mm_ss(std::int64_t ms, char separator)
{
    const std::int64_t seconds = ms / 1000;
    const std::string sep(1, separator);
    return two_digits(seconds / 3600) + sep + two_digits(seconds / 60 % 60) + sep + two_digits(seconds % 60);
}

} // namespace

std::string scanned_start_text(std::int64_t total)
{
    return "Scanned 0 of " + std::to_string(total) + " Computer(s)";
}

std::string scanned_running_text(std::int64_t done, std::int64_t total)
{
    return "Scanned " + std::to_string(done) + " of " + std::to_string(total) + " Computers(s)";
}

std::string removing_start_text(std::int64_t total)
{
    return "Removing 0 of " + std::to_string(total) + " Threats(s)";
}

std::string removing_running_text(std::int64_t done, std::int64_t total)
{
    return "Removing " + std::to_string(done) + " of " + std::to_string(total) + " Threat(s)";
}

std::string restore_start_text(std::int64_t total)
{
    return "Restore 0 of " + std::to_string(total) + " Threats(s)";
}

std::string restore_running_text(std::int64_t done, std::int64_t total)
{
    return "Restore " + std::to_string(done) + " of " + std::to_string(total) + " Threat(s)";
}

std::string failed_text(std::int64_t failed)
{
    return std::to_string(failed) + " Computer(s) Failed";
}

std::string infections_text(std::int64_t infections)
{
    return std::to_string(infections) + " Malware Infection(s) Found";
}

std::string restored_text(std::int64_t restored)
{
    return std::to_string(restored) + " Malware Restored";
}

std::string signatures_text(std::int64_t definitions, std::int64_t definition_lines)
{
    return std::to_string(definitions) + " Signatures (" + std::to_string(definition_lines) + " Definitions)";
}

std::string current_detections_caption(std::int64_t infections)
{
    return " View Current Detections - (" + std::to_string(infections) + ") ";
}

std::string system_long_time_sample()
{
    std::tm moment{};
    moment.tm_hour = 14;
    moment.tm_min = 5;
    moment.tm_sec = 9;
    moment.tm_mday = 1;
    moment.tm_year = 100;
    std::array<char, 64> buffer{};
    const std::size_t length = std::strftime(buffer.data(), buffer.size(), "%X", &moment);
    return std::string(buffer.data(), length);
}

std::string elapsed_text(std::chrono::milliseconds elapsed, std::string_view long_time_sample)
{
    const char separator = separator_of(long_time_sample);
    if (separator == '\0') {
        return {};
    }
    return hh_mm_ss(elapsed.count() < 0 ? 0 : elapsed.count(), separator);
}

std::string elapsed_text(std::chrono::milliseconds elapsed)
{
    return elapsed_text(elapsed, system_long_time_sample());
}

bool adds_to_total(std::chrono::milliseconds elapsed)
{
    return engine::adds_to_total_scan_time(elapsed);
}

std::string total_time_text(std::chrono::milliseconds total, std::string_view long_time_sample)
{
    char separator = separator_of(long_time_sample);
    if (separator == '\0') {
        separator = ':';
    }
    const std::int64_t ms = total.count() < 0 ? 0 : total.count() % kDayMs;
    return "Total Time: " + hh_mm_ss(ms, separator);
}

std::string total_time_text(std::chrono::milliseconds total)
{
    return total_time_text(total, system_long_time_sample());
}

} // namespace tarvolo::dispatch
