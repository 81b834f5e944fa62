// The lab as the conformance backend: the console computer of a tiny lab is the local computer.

#include "conformance_backend.h"
#include "labtool/host_content.h"
#include "support/lab_builder.h"

namespace tarvolo::conformance {

namespace {

class LabBackend final : public Backend
{
public:
    LabBackend()
    {
        // The local computer of a real Windows runs its system services.
        labtool::add_system_services(m_builder.console());
        m_lab = m_builder.open();
        if (m_lab) {
            m_lab->files().create_directory(m_dir);
        }
    }
    bool ok() const { return m_lab != nullptr; }
    platform::Platform& platform() override { return *m_lab; }
    const std::string& scratch_dir() const override { return m_dir; }
    const std::string& scratch_key() const override { return m_key; }
    std::string system_image() const override { return "C:\\Windows\\System32\\spoolsv.exe"; }
    bool under_wine() const override { return false; }

private:
    testsupport::TempDir m_temp;
    testsupport::LabBuilder m_builder{m_temp.path()};
    std::shared_ptr<platform::lab::LabPlatform> m_lab;
    std::string m_dir = "C:\\Conformance";
    std::string m_key = "SOFTWARE\\TarvoloConformance\\Case";
};

} // namespace

std::unique_ptr<Backend> make_backend()
{
    auto backend = std::make_unique<LabBackend>();
    return backend->ok() ? std::move(backend) : nullptr;
}

} // namespace tarvolo::conformance
