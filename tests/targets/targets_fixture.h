#pragma once
// Test support for finding computers: a lab with a domain (directory OUs) and a workgroup, a
// fresh store in a temporary program folder, and a search runner that records every report.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "store/threads_database.h"
#include "support/lab_builder.h"
#include "targets/enumeration.h"
#include "targets/pool_manager.h"

namespace tarvolo::targets::test {

// `corp` hosts in domain CORP (half in OU=Workstations, half in OU=Servers), `workgroup` hosts
// in HOME. Every host answers ping unless changed. The console is a member of CORP.
void build_network(testsupport::LabBuilder& lab, int corp, int workgroup);

struct Recorded
{
    std::vector<TEnumerationResult> reports;
    bool completed = false;
};

// Runs one search on the installed platform and records its reports.
Recorded run_search(const TEnumerationParams& params, const NetworkCalls& calls = port_network_calls());

class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    store::Session& session() { return *m_dm->session(); }

    testsupport::TempDir m_home;
    std::unique_ptr<store::TThreadsDatabaseDM> m_dm;
};

} // namespace tarvolo::targets::test
