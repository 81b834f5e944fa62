#include "cli/scan_counters.h"

#include <cstdio>
#include <string>

namespace tarvolo::cli {

namespace {

using platform::lab::kOpKinds;
using platform::lab::OpCounters;
using platform::lab::OpKind;

std::string by_kind(const OpCounters& c)
{
    std::string text;
    for (std::size_t i = 0; i < kOpKinds; ++i) {
        if (c.counts[i] == 0) {
            continue;
        }
        text += text.empty() ? "" : ", ";
        text += platform::lab::op_kind_name(static_cast<OpKind>(i));
        text += ' ';
        text += std::to_string(c.counts[i]);
    }
    return text;
}

std::string line(const OpCounters& c)
{
    std::string text = std::to_string(c.total()) + " operations, " + std::to_string(c.round_trips) + " round trips";
    if (c.timeouts != 0) {
        text += " (" + std::to_string(c.timeouts) + " timed out)";
    }
    if (c.total() != 0) {
        text += ": " + by_kind(c);
    }
    return text;
}

std::string seconds(double s)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f s", s);
    return buffer;
}

} // namespace

void print_scan_counters(std::ostream& out, platform::lab::LabPlatform& lab, unsigned max_scan, double wall_seconds)
{
    auto& model = lab.model();
    out << "Remote operations per computer:\n";
    for (platform::lab::LabHost* host : model.hosts()) {
        const OpCounters c = host->counters();
        if (c.total() != 0) {
            out << "  " << host->name() << ": " << line(c) << "\n";
        }
    }
    const platform::lab::LabCost cost = lab.cost(max_scan);
    out << "Total: " << line(cost.total) << "\n";
    out << "Round-trip lower bound (round trips x RTT / MaxScan " << max_scan << "): " << seconds(cost.bound_s)
        << "; with time-outs: " << seconds(cost.bound_full_s) << "\n";
    out << "Queue-order bound (each computer's own round trips and time-outs, started in the order reached on "
        << max_scan << " workers): " << seconds(cost.order_bound_s) << "\n";
    out << "Wall time: " << seconds(wall_seconds);
    if (cost.bound_s > 0) {
        char ratio[64];
        std::snprintf(ratio, sizeof ratio, "%.2fx the bound", wall_seconds / cost.bound_s);
        out << " (" << ratio;
        if (cost.order_bound_s > 0) {
            std::snprintf(ratio, sizeof ratio, ", %.2fx the queue-order bound", wall_seconds / cost.order_bound_s);
            out << ratio;
        }
        out << ")";
    }
    out << "\n";
    if (cost.total.modelled_us != 0) {
        char sleep[96];
        std::snprintf(
            sleep, sizeof sleep, "Lab latency: slept %.2f s for %.2f s modelled (%+.1f%%)\n",
            static_cast<double>(cost.total.slept_us) / 1e6, static_cast<double>(cost.total.modelled_us) / 1e6,
            100.0 * (static_cast<double>(cost.total.slept_us) / static_cast<double>(cost.total.modelled_us) - 1.0));
        out << sleep;
    }
}

} // namespace tarvolo::cli
