#pragma once
// What the worker hands each of its stages: the computer, its resolved folders, the options
// snapshot, the worker's own store session, and the two ways to report (a row, the live line).

#include <functional>
#include <stop_token>
#include <string>

#include "engine/job.h"
#include "engine/path_variables.h"
#include "engine/reports.h"

namespace tarvolo::store {
class Session;
}

namespace tarvolo::engine {

struct StageContext
{
    const WorkerParams& params;
    const settings::Options& options;
    const PathVariables& vars;
    store::Session& session;
    std::string user_sid; // the interactive user's SID text; empty when nobody is logged on
    bool remote_64bit = false;
    bool local_64bit = false;
    bool share_connected = false; // the worker connected with alternate credentials
    std::string alt_user;
    std::string alt_password; // never logged or reported
    std::stop_token stop;
    // A block report for this worker (waits until the row is written).
    std::function<void(Msg, ReportBody)> report;
    // The worker's live line: percent and description (icon 0).
    std::function<void(int percent, const std::string& text)> show;
};

} // namespace tarvolo::engine
