#pragma once
// The command line's front end of the dispatcher. On a terminal it keeps a block at the bottom of
// the screen, redrawn in place with ANSI sequences: one line per running computer (percent and
// description) and a total bar; finished computers scroll away above it. When standard output is
// no terminal it writes plain lines instead: one per change of a computer's description.

#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "dispatch/front_end.h"

namespace tarvolo::cli {

class TerminalFrontEnd final : public dispatch::FrontEnd
{
public:
    TerminalFrontEnd(std::ostream& out, bool ansi, bool assume_yes);

    void main_status(const std::string& text) override;
    void panel_text(dispatch::Panel panel, const std::string& text) override;
    void progress(int position, int maximum) override;
    void current_detections(bool shown, const std::string& caption) override;
    void live_line_added(int index, const dispatch::LiveLineState& line) override;
    void live_line_changed(int index, const dispatch::LiveLineState& line) override;
    bool tables_locked(const std::string& text, const std::string& caption, bool system_box) override;
    void information(const std::string& text, const std::string& caption) override;
    void job_refused(const std::string& text, const std::string& caption) override;
    void job_started(engine::JobKind kind) override;
    void job_ended(const dispatch::JobSummary& summary) override;
    void notice(const std::string& text) override;

    // Redraws the block when something changed (at most ten times a second unless `force`).
    void refresh(bool force = false);
    // Removes the block for good (the final texts follow it).
    void finish();
    const std::optional<dispatch::JobSummary>& summary() const { return m_summary; }

private:
    std::string line_text(const dispatch::LiveLineState& line, std::size_t width) const;
    std::string total_text(std::size_t width) const;
    void clear_block();
    void print_above(const std::string& text);

    std::ostream& m_out;
    bool m_ansi;
    bool m_assume_yes;
    std::map<int, dispatch::LiveLineState> m_running;
    std::map<int, std::string> m_printed; // plain mode: the last description written per line
    std::set<int> m_finished;             // plain mode: lines written as finished
    std::map<dispatch::Panel, std::string> m_panels;
    int m_position = 0;
    int m_maximum = 0;
    std::size_t m_drawn = 0; // lines of the block now on screen
    bool m_dirty = false;
    std::chrono::steady_clock::time_point m_last_draw{};
    std::optional<dispatch::JobSummary> m_summary;
};

// Lines of a program message ("\r" ends them) for a terminal.
std::string terminal_text(const std::string& message);

} // namespace tarvolo::cli
