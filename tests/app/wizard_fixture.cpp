/*
 * Builds the world the wizard tests run in. The constructor only describes the lab's hosts. SetUp
 * opens that lab, installs it as the platform, and opens the secret box, the settings and the
 * store under the temporary folder. It builds the wizard context last, over store, settings and
 * dialogs. The helpers read, fill and count the machine queue through the store's session; a
 * failed read or count fails the test but still returns an empty list or -1, so the caller can go
 * on.
 */
#include "wizard_fixture.h"

#include "app/app_start.h"
#include "settings/secret_box.h"

namespace tarvolo::app::wizard_test {

WizardTest::WizardTest()
{
    m_builder.add_domain("CORP", true);
    m_builder.add_host("DC1", "CORP"); // 10.0.0.11
    m_builder.add_host("WS1", "CORP"); // 10.0.0.12
    m_builder.add_host("WS2", "CORP"); // 10.0.0.13
    m_builder.add_host("PC1", "LAB");  // 10.0.0.14
    m_builder.host("WS2").config.ping = false;
}

WizardTest::~WizardTest() = default;

void WizardTest::SetUp()
{
    m_lab = m_builder.open(m_latency);
    ASSERT_NE(m_lab, nullptr);
    m_installed = std::make_unique<platform::ScopedPlatform>(m_lab);
    auto opened = settings::SecretBox::open(m_dir.path() / "config" / "secret.key");
    ASSERT_TRUE(opened.box.has_value()) << opened.error;
    m_settings.emplace(*opened.box);
    m_store = open_store(m_dir.path() / "home", m_dialogs);
    ASSERT_TRUE(m_store->is_open());
    // The context keeps references to the store, settings and dialogs, so it is made only after
    // all three exist.
    m_context = std::make_unique<WizardContext>(WizardContext{*m_store, *m_settings, m_dialogs});
}

std::vector<dispatch::QueueEntry> WizardTest::queue()
{
    auto entries = dispatch::read_machine_queue(session());
    EXPECT_TRUE(entries.ok()) << entries.status();
    return entries.ok() ? *entries : std::vector<dispatch::QueueEntry>{};
}

std::vector<std::string> WizardTest::machines()
{
    std::vector<std::string> out;
    for (const auto& entry : queue()) {
        out.push_back(entry.machine);
    }
    return out;
}

void WizardTest::fill_queue(const std::vector<std::string>& names, const std::string& domain)
{
    std::vector<dispatch::QueueEntry> entries;
    for (const auto& name : names) {
        entries.push_back(*dispatch::typed_entry(domain, name, {}));
    }
    ASSERT_TRUE(dispatch::append_machine_queue(session(), entries).status.ok());
}

std::int64_t WizardTest::rows(store::Table table)
{
    auto counted = session().count(table);
    EXPECT_TRUE(counted.ok()) << counted.status();
    return counted.ok() ? *counted : -1;
}

} // namespace tarvolo::app::wizard_test
