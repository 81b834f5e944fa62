#pragma once
// "scan --counters": what the scan cost on each lab computer (remote operations and round trips
// by kind), the totals, the round-trip lower bound and the wall time.

#include <ostream>

#include "platform/lab/lab_platform.h"

namespace tarvolo::cli {

void print_scan_counters(std::ostream& out, platform::lab::LabPlatform& lab, unsigned max_scan, double wall_seconds);

} // namespace tarvolo::cli
