// The real Windows API as the conformance backend: a folder below C:\ and a key below HKLM of
// the running test's own.

#include <atomic>
#include <chrono>
#include <random>

#include "conformance_backend.h"
#include "platform/win32/win32_platform.h"

namespace tarvolo::conformance {

namespace {

// The seed is drawn once per process and cut to at most six digits, while the counter grows by one
// per call. For example, seed 1234567 gives "234567-0" first and then "234567-1". The atomic
// counter keeps concurrent calls from sharing a number.
std::string unique_name()
{
    static std::atomic<unsigned> counter{0};
    static const auto seed = std::random_device{}();
    return std::to_string(seed % 1000000) + "-" + std::to_string(counter++);
}

class Win32Backend final : public Backend
{
public:
    // The folder and the registry key share the same unique suffix.
    Win32Backend() : m_platform(platform::win32::make_win32_platform())
    {
        const std::string name = unique_name();
        m_dir = "C:\\tarvolo-conformance-" + name;
        m_key = "SOFTWARE\\TarvoloConformance\\" + name;
        // Only the folder is created here, and only that success decides ok().
        m_created = m_platform->files().create_directory(m_dir) == platform::err::Success;
    }
    bool ok() const { return m_created; }
    platform::Platform& platform() override { return *m_platform; }
    const std::string& scratch_dir() const override { return m_dir; }
    const std::string& scratch_key() const override { return m_key; }
    std::string system_image() const override { return "C:\\windows\\system32\\kernel32.dll"; }
    bool under_wine() const override { return platform::win32::running_under_wine(); }

private:
    std::shared_ptr<platform::Platform> m_platform;
    std::string m_dir;
    std::string m_key;
    bool m_created = false;
};

} // namespace

std::unique_ptr<Backend> make_backend()
{
    auto backend = std::make_unique<Win32Backend>();
    // Returns null when the scratch folder could not be created.
    return backend->ok() ? std::move(backend) : nullptr;
}

} // namespace tarvolo::conformance
