#include "dispatch/queue_sources.h"

#include <algorithm>

#include "platform/text.h"
#include "store/schema.h"

namespace tarvolo::dispatch {

TypedLines split_typed_lines(std::string_view box)
{
    TypedLines out;
    int number = 0;
    std::size_t pos = 0;
    while (pos <= box.size()) {
        const std::size_t end = std::min(box.find('\n', pos), box.size());
        std::string_view line = box.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        ++number;
        pos = end + 1;
        std::string name(line);
        std::erase(name, ',');
        name = platform::trim(name);
        if (name.empty()) {
            continue;
        }
        if (const auto problem = computer_name_problem(name)) {
            out.problems.push_back({number, *problem + " (\"" + std::string(line) + "\")"});
            continue;
        }
        out.names.push_back({number, std::string(line)});
    }
    return out;
}

QueueEntry single_host_entry(std::string_view domain, std::string_view host, const ForwardResolver& resolve)
{
    QueueEntry entry;
    entry.image_index = kReachable;
    entry.domain = std::string(domain);
    entry.machine = std::string(host);
    if (resolve) {
        entry.ip = resolve(host).value_or(std::string{});
    }
    return entry;
}

store::StoreStatus delete_queue_entry(store::Session& session, std::int64_t id)
{
    const std::string sql =
        "DELETE FROM " + store::qualified_name(store::table_def(store::Table::MachineQueue)) + " WHERE \"ID\" = ?";
    const std::vector<store::Cell> params{store::Cell(id)};
    const auto deleted = session.execute(sql, params);
    if (!deleted.ok()) {
        return deleted.status();
    }
    if (*deleted == 0) {
        return {store::StoreErrc::NotFound, "no machine queue entry has the ID " + std::to_string(id)};
    }
    return {};
}

std::string left_out_text(std::span<const ImportProblem> problems, std::string_view source, std::size_t max_listed)
{
    if (problems.empty()) {
        return {};
    }
    std::string text = std::to_string(problems.size()) + " line(s) of " + std::string(source) + " were left out:\r";
    const std::size_t listed = std::min(problems.size(), max_listed);
    for (std::size_t i = 0; i < listed; ++i) {
        if (problems[i].line > 0) {
            text += "line " + std::to_string(problems[i].line) + ": ";
        }
        text += problems[i].text + "\r";
    }
    if (problems.size() > listed) {
        text += "... and " + std::to_string(problems.size() - listed) + " more\r";
    }
    return text;
}

} // namespace tarvolo::dispatch
