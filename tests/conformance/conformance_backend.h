#pragma once
// What the port conformance cases run against: one backend (the lab on Linux, the real API on
// Windows) with a folder and a registry key of the running test's own, removed afterwards.
// The cases are written once against the port and compiled for each backend.

#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace tarvolo::conformance {

class Backend
{
public:
    virtual ~Backend() = default;
    virtual platform::Platform& platform() = 0;
    // An empty folder "C:\..." of the local computer for this test alone.
    virtual const std::string& scratch_dir() const = 0;
    // "SOFTWARE\TarvoloConformance\..." below HKEY_LOCAL_MACHINE of the local computer, not there
    // yet. The fixture removes both, in both registry views, through the port when the test ends.
    virtual const std::string& scratch_key() const = 0;
    // A program of the system itself that carries a version resource.
    virtual std::string system_image() const = 0;
    // The backend is the real API running under Wine.
    virtual bool under_wine() const = 0;
};

// One fresh backend per test.
std::unique_ptr<Backend> make_backend();

// A case that Wine does not answer as Windows does, with the reason.
struct WineGap
{
    std::string_view test; // "Suite.Case" or "Suite.Case/row" of a table
    std::string_view reason;
};

class Conformance : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    platform::Platform& port() { return m_backend->platform(); }
    const std::string& dir() const { return m_backend->scratch_dir(); }
    const std::string& key() const { return m_backend->scratch_key(); }
    std::string path(std::string_view name) const { return dir() + "\\" + std::string(name); }
    // The reason when `row` (empty: the whole test) is a known Wine gap and the test runs under
    // Wine; empty otherwise.
    std::string wine_gap(std::string_view row = {}) const;

    std::unique_ptr<Backend> m_backend;
};

// Skips the running test (or one row of its table) where Wine is known to differ from Windows.
#define CONFORMANCE_WINE_GAP(row)                                                                                      \
    if (const std::string gap_reason = wine_gap(row); !gap_reason.empty())                                             \
    GTEST_SKIP() << "Wine gap: " << gap_reason

} // namespace tarvolo::conformance
