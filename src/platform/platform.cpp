// The program-wide platform slot and the per-thread stop token of cancellable workers.

#include "platform/platform.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tarvolo::platform {

namespace {

// The one process-wide slot the port needs; everything else reaches it through current().
class PlatformSlot final
{
public:
    static PlatformSlot& instance()
    {
        static PlatformSlot slot;
        return slot;
    }

    std::shared_ptr<Platform> get() const
    {
        const std::lock_guard lock(m_mutex);
        return m_platform;
    }

    std::shared_ptr<Platform> exchange(std::shared_ptr<Platform> platform)
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_platform, std::move(platform));
    }

private:
    PlatformSlot() = default;
    mutable std::mutex m_mutex;
    std::shared_ptr<Platform> m_platform;
};

std::stop_token& thread_stop_token()
{
    thread_local std::stop_token token;
    return token;
}

Platform*& thread_platform()
{
    thread_local Platform* platform = nullptr;
    return platform;
}

} // namespace

Platform& current()
{
    if (Platform* view = thread_platform(); view != nullptr) {
        return *view;
    }
    const auto platform = PlatformSlot::instance().get();
    if (!platform) {
        throw std::logic_error("no platform installed");
    }
    // The installer keeps its shared_ptr alive for as long as the platform is in use.
    return *platform;
}

bool has_current()
{
    return PlatformSlot::instance().get() != nullptr;
}

std::shared_ptr<Platform> install(std::shared_ptr<Platform> platform)
{
    return PlatformSlot::instance().exchange(std::move(platform));
}

ScopedPlatform::ScopedPlatform(std::shared_ptr<Platform> platform) : m_previous(install(std::move(platform))) {}

ScopedPlatform::~ScopedPlatform()
{
    install(std::move(m_previous));
}

ThreadPlatform::ThreadPlatform(Platform& view) : m_previous(std::exchange(thread_platform(), &view)) {}

ThreadPlatform::~ThreadPlatform()
{
    thread_platform() = m_previous;
}

CancelScope::CancelScope(std::stop_token token) : m_previous(std::exchange(thread_stop_token(), std::move(token))) {}

CancelScope::~CancelScope()
{
    thread_stop_token() = std::move(m_previous);
}

std::stop_token current_stop_token()
{
    return thread_stop_token();
}

bool interruptible_sleep_ms(std::uint32_t ms)
{
    return interruptible_sleep_for(std::chrono::milliseconds(ms));
}

bool interruptible_sleep_for(std::chrono::microseconds duration)
{
    const std::stop_token token = current_stop_token();
    if (token.stop_requested()) {
        return false;
    }
    if (duration <= std::chrono::microseconds::zero()) {
        return true;
    }
    if (!token.stop_possible()) {
        std::this_thread::sleep_for(duration);
        return true;
    }
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, token, duration, [] { return false; });
    return !token.stop_requested();
}

} // namespace tarvolo::platform
