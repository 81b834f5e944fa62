#include "cli/terminal_front_end.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/text.h"

namespace tarvolo::cli {

namespace {

constexpr std::size_t kDefaultWidth = 100;
constexpr int kBarWidth = 20;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

std::size_t terminal_width()
{
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 10) {
        return size.ws_col;
    }
    return kDefaultWidth;
}

std::string bar(int position, int maximum, int width)
{
    const int filled = maximum > 0 ? std::clamp(position * width / maximum, 0, width) : 0;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(width - filled), '-') + "]";
}

std::string fit(std::string text, std::size_t width)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++chars > width) {
            text.resize(i);
            break;
        }
    }
    return text;
}

std::string percent_text(int percent)
{
    std::string text = std::to_string(percent) + "%";
    return std::string(text.size() < 4 ? 4 - text.size() : 0, ' ') + text;
}

// Names and descriptions come from the computers scanned: nothing of them may drive the terminal.
std::string shown(const std::string& text)
{
    return platform::printable_excerpt(text, std::numeric_limits<std::size_t>::max());
}

std::string who(const dispatch::LiveLineState& line)
{
    return shown(line.domain.empty() ? line.machine : line.domain + "\\" + line.machine);
}

} // namespace

std::string terminal_text(const std::string& message)
{
    std::string text = message;
    std::replace(text.begin(), text.end(), '\r', '\n');
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

TerminalFrontEnd::TerminalFrontEnd(std::ostream& out, bool ansi, bool assume_yes)
    : m_out(out), m_ansi(ansi), m_assume_yes(assume_yes)
{}

void TerminalFrontEnd::main_status(const std::string& text)
{
    print_above(text);
}

void TerminalFrontEnd::panel_text(dispatch::Panel panel, const std::string& text)
{
    m_panels[panel] = text;
    m_dirty = true;
}

void TerminalFrontEnd::progress(int position, int maximum)
{
    if (maximum > 0) {
        m_position = position;
        m_maximum = maximum;
        m_dirty = true;
    }
}

void TerminalFrontEnd::current_detections(bool, const std::string&) {}

void TerminalFrontEnd::live_line_added(int index, const dispatch::LiveLineState& line)
{
    live_line_changed(index, line);
}

void TerminalFrontEnd::live_line_changed(int index, const dispatch::LiveLineState& line)
{
    if (!m_ansi) {
        if (!line.running) {
            if (m_finished.insert(index).second) {
                m_out << who(line) << ": finished," << percent_text(line.percent) << " " << shown(line.description)
                      << "\n";
            }
        } else if (m_printed[index] != line.description) {
            m_printed[index] = line.description;
            m_out << who(line) << ":" << percent_text(line.percent) << " " << shown(line.description) << "\n";
        }
        return;
    }
    if (line.running) {
        m_running[index] = line;
        m_dirty = true;
        return;
    }
    if (m_running.erase(index) == 0) {
        return; // finished and shown already
    }
    print_above("  done " + percent_text(line.percent) + "  " + who(line) + "  " + line.description);
}

bool TerminalFrontEnd::tables_locked(const std::string& text, const std::string& caption, bool)
{
    clear_block();
    std::cerr << caption << ":\n" << terminal_text(text) << "\n";
    if (m_assume_yes) {
        std::cerr << "continuing (--yes)\n";
        return true;
    }
    if (isatty(STDIN_FILENO) == 0) {
        std::cerr << "no answer on a non-interactive run: not continuing (give --yes to go on)\n";
        return false;
    }
    std::cerr << "[y/N] " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

void TerminalFrontEnd::information(const std::string& text, const std::string&)
{
    print_above(terminal_text(text));
}

void TerminalFrontEnd::job_refused(const std::string& text, const std::string&)
{
    clear_block();
    std::cerr << "error: " << terminal_text(text) << "\n";
}

void TerminalFrontEnd::job_started(engine::JobKind) {}

void TerminalFrontEnd::job_ended(const dispatch::JobSummary& summary)
{
    m_summary = summary;
    m_dirty = true;
}

void TerminalFrontEnd::notice(const std::string& text)
{
    clear_block();
    std::cerr << "warning: " << shown(text) << "\n";
    m_dirty = true;
}

std::string TerminalFrontEnd::line_text(const dispatch::LiveLineState& line, std::size_t width) const
{
    return fit("  " + percent_text(line.percent) + " " + bar(line.percent, 100, 10) + " " + who(line) + "  " +
                   shown(line.description),
               width);
}

std::string TerminalFrontEnd::total_text(std::size_t width) const
{
    std::string text =
        bar(m_position, m_maximum, kBarWidth) + " " + std::to_string(m_position) + "/" + std::to_string(m_maximum);
    for (const auto panel : {dispatch::Panel::Scanned, dispatch::Panel::Failed, dispatch::Panel::Infections}) {
        const auto found = m_panels.find(panel);
        if (found != m_panels.end()) {
            text += "  " + found->second;
        }
    }
    return fit(text, width);
}

void TerminalFrontEnd::clear_block()
{
    if (m_ansi && m_drawn > 0) {
        m_out << "\x1b[" << m_drawn << "F\x1b[J";
        m_drawn = 0;
        m_dirty = true;
    }
}

void TerminalFrontEnd::print_above(const std::string& text)
{
    clear_block();
    m_out << text << "\n";
    m_dirty = true;
}

void TerminalFrontEnd::refresh(bool force)
{
    if (!m_ansi || !m_dirty) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!force && m_drawn > 0 && now - m_last_draw < kRedrawEvery) {
        return;
    }
    const std::size_t width = terminal_width() - 1;
    std::string block;
    if (m_drawn > 0) {
        block += "\x1b[" + std::to_string(m_drawn) + "F";
    }
    std::size_t lines = 0;
    for (const auto& [index, line] : m_running) {
        block += "\x1b[2K" + line_text(line, width) + "\n";
        ++lines;
    }
    block += "\x1b[2K" + total_text(width) + "\n\x1b[J";
    m_out << block << std::flush;
    m_drawn = lines + 1;
    m_dirty = false;
    m_last_draw = now;
}

void TerminalFrontEnd::finish()
{
    clear_block();
    m_out << std::flush;
}

} // namespace tarvolo::cli
