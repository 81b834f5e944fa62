/*
 * Checks for a newer program release. check_application_update fetches the release manifest and
 * its detached signature into the download folder, reads both, deletes them, verifies the manifest
 * bytes against the keys in trusted_keys, then parses the "#Version:" and "#Where:" lines. The
 * result is flagged newer only when the current version compares strictly older through
 * older_version.
 */
#include "updates/app_update.h"

#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/text.h"
#include "updates/signature.h"

namespace tarvolo::updates {

namespace fs = std::filesystem;

namespace {

// Splits dotted whole numbers, e.g. "4.10.35" into {4,10,35}; empty text, a leading, trailing or
// doubled dot, any other character, or a part of more than 9 digits gives nullopt, and 9 digits
// keep a part within long's range.
std::optional<std::vector<long>> parts_of(std::string_view version)
{
    std::vector<long> parts;
    long value = 0;
    int digits = 0;
    for (const char c : version) {
        if (c >= '0' && c <= '9' && digits < 9) {
            value = value * 10 + (c - '0');
            ++digits;
        } else if (c == '.' && digits > 0) {
            parts.push_back(value);
            value = 0;
            digits = 0;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    parts.push_back(value);
    return parts;
}

// Takes the text after the first colon, without leading spaces or tabs and trailing spaces or CR;
// e.g. "#Version:  4.11.0\r" gives "4.11.0".
std::string value_of(std::string_view line)
{
    const auto colon = line.find(':');
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) {
        value.remove_suffix(1);
    }
    return std::string(value);
}

// A file that cannot be opened reads as empty text; only the first 64 KiB is kept.
std::string slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str().substr(0, 64 * 1024);
}

} // namespace

std::string_view program_version()
{
    return TARVOLO_VERSION;
}

// Compares the parts as sequences: {4,9} < {4,10,1} because 9 < 10, and "4.10" < "4.10.0" because
// the shorter prefix sorts first. Text that does not parse on either side gives false.
bool older_version(std::string_view a, std::string_view b)
{
    const auto pa = parts_of(a);
    const auto pb = parts_of(b);
    return pa && pb && *pa < *pb;
}

// A later matching line overrides an earlier one; "#Where:" is optional.
std::optional<ReleaseManifest> parse_release_manifest(std::string_view text)
{
    ReleaseManifest out;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        if (platform::istarts_with(line, "#Version:")) {
            out.version = value_of(line);
        } else if (platform::istarts_with(line, "#Where:")) {
            out.where = value_of(line);
        }
    }
    if (!parts_of(out.version)) {
        return std::nullopt;
    }
    return out;
}

AppCheckOutcome check_application_update(const UpdateContext& context, std::string_view current)
{
    AppCheckOutcome out;
    const fs::path folder = context.program_folder / kDownloadFolder;
    std::error_code ec;
    // A folder that cannot be created shows up as a failing fetch below.
    fs::create_directories(folder, ec);
    const fs::path manifest = folder / kReleaseManifestName;
    const std::string signature_name = std::string(kReleaseManifestName) + std::string(kSignatureSuffix);
    // The signature is fetched only after the manifest arrives.
    out.error = fetch(context.connection, {}, kReleaseManifestName, manifest);
    if (out.error.empty()) {
        out.error = fetch(context.connection, {}, signature_name, folder / signature_name);
    }
    if (!out.error.empty()) {
        return out;
    }
    const std::string text = slurp(manifest);
    const std::string signature = slurp(folder / signature_name);
    // Both files are removed before verification, so neither stays on disk whatever the outcome.
    fs::remove(manifest, ec);
    fs::remove(folder / signature_name, ec);
    // The signature must cover exactly the bytes slurp kept.
    if (!verify(context.trusted_keys, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()),
                signature)) {
        out.error = "the release manifest is refused: its signature is not valid for any trusted update key";
        return out;
    }
    const auto release = parse_release_manifest(text);
    if (!release) {
        out.error = "the release manifest has no valid #Version: line";
        return out;
    }
    out.release = *release;
    // An unparseable current version never counts as older, so newer stays false.
    out.newer = older_version(current, release->version);
    return out;
}

} // namespace tarvolo::updates
