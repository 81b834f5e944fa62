#pragma once
// A fresh store in a temporary program folder, opened with short lock waits so that tests about
// locking stay quick.

#include <memory>

#include <gtest/gtest.h>

#include "store/definition_lint.h"
#include "store/session.h"
#include "store/threads_database.h"
#include "support/lab_builder.h"

namespace tarvolo::store::test {

// Stands in for the engine's script checker, which the store does not link: a removal line
// "[FORMAT_DISK]" is an error, a detection line "[ODD]" a warning, everything else passes.
class StandInLinter final : public DefinitionLinter
{
public:
    std::vector<LintFinding> check(std::string_view, std::string_view exists_list,
                                   std::string_view action_list) const override
    {
        std::vector<LintFinding> findings;
        if (action_list.find("[FORMAT_DISK]") != std::string_view::npos) {
            findings.push_back({true, "ActionList line 1: unknown tag [FORMAT_DISK]"});
        }
        if (exists_list.find("[ODD]") != std::string_view::npos) {
            findings.push_back({false, "ExistsList line 1: an odd line"});
        }
        return findings;
    }
};

inline const DefinitionLinter& stand_in_linter()
{
    static const StandInLinter linter;
    return linter;
}

inline StoreOptions quick_options()
{
    StoreOptions options;
    options.busy_timeout = std::chrono::milliseconds(50);
    options.retry_budget = std::chrono::milliseconds(5000);
    options.empty_retry_budget = std::chrono::milliseconds(200);
    return options;
}

class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(open_store()); }

    bool open_store(StoreOptions options = quick_options())
    {
        m_dm.reset();
        m_dm = std::make_unique<TThreadsDatabaseDM>(m_home.path(), std::move(options));
        return m_dm->OpenDatabase(data_folder(), settings::Secret("test-password"));
    }

    std::filesystem::path data_folder() const { return data_folder_of(m_home.path()); }
    TThreadsDatabaseDM& dm() { return *m_dm; }
    Session& session() { return *m_dm->session(); }

    std::int64_t rows(Table table)
    {
        auto count = session().count(table);
        EXPECT_TRUE(count.ok()) << count.status();
        return count.ok() ? *count : -1;
    }

    testsupport::TempDir m_home;
    std::unique_ptr<TThreadsDatabaseDM> m_dm;
};

} // namespace tarvolo::store::test
