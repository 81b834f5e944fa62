/*
 * Installs a scheduler entry for the current user, either by rewriting the crontab through the
 * crontab command or by writing systemd unit files into a folder. The crontab path reads the
 * current table, passes it through merge_crontab, which swaps the marker line and the line below
 * it for the new pair, and writes the whole result back. Any read failure other than having no
 * crontab stops before anything is written. Unit files are each written under a temporary name and
 * renamed into place. Results carry either an error text or notes telling the user what was
 * written and what to run next.
 */
#include "cmdline/schedule_install.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <unistd.h>

#include "platform/child_process.h"

namespace tarvolo::cmdline {

namespace {

namespace fs = std::filesystem;

// Splits on '\n' only, so carriage returns stay in the lines. A final newline adds no empty line,
// while blank lines inside are kept as empty strings: "a\n\nb\n" gives {"a", "", "b"}.
std::vector<std::string> lines_of(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string first_line(const std::string& text)
{
    // Text without a newline is taken whole.
    const std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? std::string("no reason given") : line;
}

std::string write_whole(const fs::path& file, const std::string& text)
{
    // The process id in the temporary name keeps two runs writing the same file from sharing one
    // temporary file.
    const fs::path temp = file.string() + ".new-" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        // The check follows the flush, so a write error is caught before the rename, and the
        // partial temporary file is removed.
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            return "cannot write " + file.string();
        }
    }
    std::error_code ec;
    // The rename replaces an existing unit file of the same name with the finished text.
    fs::rename(temp, file, ec);
    if (ec) {
        fs::remove(temp, ec);
        return "cannot write " + file.string() + ": " + ec.message();
    }
    return {};
}

} // namespace

std::string merge_crontab(std::string_view current, std::string_view marker, std::string_view entry)
{
    const std::vector<std::string> lines = lines_of(current);
    std::string out;
    bool placed = false;
    // Every line equal to the marker is dropped together with the line after it, and the first
    // such place gets the marker and the new entry, so repeated old pairs collapse into one. E.g.
    // lines {A, M, old, B, M, old2} with marker M give A, M, new, B.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == marker) {
            if (!placed) {
                out += std::string(marker) + "\n" + std::string(entry) + "\n";
                placed = true;
            }
            ++i; // the entry below the marker goes with it
            continue;
        }
        out += lines[i] + "\n";
    }
    // With no marker found the pair goes at the end. Every output line, the last included, ends in
    // a newline.
    if (!placed) {
        out += std::string(marker) + "\n" + std::string(entry) + "\n";
    }
    return out;
}

InstallResult install_crontab_entry(std::string_view marker, std::string_view entry)
{
    InstallResult result;
    const platform::ChildRun listed = platform::run_child({"crontab", "-l"});
    // A child that did not start, or exit status 127, is taken to mean the crontab command is
    // unavailable.
    if (!listed.started || listed.exit_code == 127) {
        result.error = "the crontab command cannot be run: " + first_line(listed.output_error);
        return result;
    }
    std::string current;
    // Exit 0 gives the current table. A failure whose error text says "no crontab for" means the
    // user has none, and the merge starts from empty text.
    if (listed.exit_code == 0) {
        current = listed.output;
    } else if (listed.output_error.find("no crontab for") == std::string::npos) {
        // Anything but "none yet": writing now could lose the entries that are there.
        result.error = "the crontab cannot be read: " + first_line(listed.output_error);
        return result;
    }
    const std::string merged = merge_crontab(current, marker, entry);
    // The merged text goes to the standard input of "crontab -", which replaces the whole table.
    const platform::ChildRun written = platform::run_child({"crontab", "-"}, merged);
    if (!written.started || written.exit_code != 0) {
        result.error = "the crontab cannot be written: " + first_line(written.output_error);
        return result;
    }
    result.notes.push_back("crontab entry installed: " + std::string(entry));
    return result;
}

fs::path systemd_user_folder()
{
    // XDG_CONFIG_HOME is used only when it holds an absolute path. HOME falls back to the working
    // directory when it is unset or empty.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        return fs::path(config) / "systemd" / "user";
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr && *home != '\0' ? home : ".") / ".config" / "systemd" / "user";
}

InstallResult install_systemd_units(const fs::path& folder, const std::vector<SchedulerFile>& files)
{
    InstallResult result;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        result.error = "cannot create " + folder.string() + ": " + ec.message();
        return result;
    }
    // Files are written in order and the first failure stops the loop; files written before it
    // stay in place and are listed in the notes.
    for (const auto& file : files) {
        if (std::string error = write_whole(folder / file.name, file.text); !error.empty()) {
            result.error = std::move(error);
            return result;
        }
        result.notes.push_back("written: " + (folder / file.name).string());
    }
    // Only .timer files get a start hint, and all hints come after every "written" note.
    for (const auto& file : files) {
        if (file.name.ends_with(".timer")) {
            result.notes.push_back("start it with: systemctl --user daemon-reload && systemctl --user enable --now " +
                                   file.name);
        }
    }
    return result;
}

} // namespace tarvolo::cmdline
