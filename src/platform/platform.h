#pragma once
// The port: one object that gives the library every Windows facility it needs.
// One program-wide Platform is chosen at start-up (the lab on Linux, the Win32 API on
// Windows); tests construct their own and install it for their duration.

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>

#include "platform/files.h"
#include "platform/network.h"
#include "platform/registry.h"
#include "platform/security.h"
#include "platform/services.h"
#include "platform/wmi.h"

namespace tarvolo::platform {

class LocalComputer
{
public:
    virtual ~LocalComputer() = default;
    // GetComputerName (NetBIOS name, upper case).
    virtual std::string computer_name() = 0;
    // GetUserName of the account the program runs as.
    virtual std::string user_name() = 0;
    // GetSystemWow64Directory exists and works: the console runs a 64-bit Windows.
    virtual bool is_64bit() = 0;
};

class Platform
{
public:
    virtual ~Platform() = default;
    virtual Registry& registry() = 0;
    virtual FileSystem& files() = 0;
    virtual ServiceManager& services() = 0;
    virtual Network& network() = 0;
    virtual Security& security() = 0;
    virtual Wmi& wmi() = 0;
    virtual LocalComputer& local() = 0;
};

// The program-wide platform. Installing replaces the previous one; current() without any
// installed platform throws std::logic_error (a programming error, not a runtime failure).
Platform& current();
bool has_current();
std::shared_ptr<Platform> install(std::shared_ptr<Platform> platform);

// Puts `view` in front of the program-wide platform for the calling thread only, for the lifetime
// of the object: current() answers it there (a worker's cache of what it already read).
class ThreadPlatform
{
public:
    explicit ThreadPlatform(Platform& view);
    ~ThreadPlatform();
    ThreadPlatform(const ThreadPlatform&) = delete;
    ThreadPlatform& operator=(const ThreadPlatform&) = delete;

private:
    Platform* m_previous;
};

// Installs a platform for the lifetime of the object and puts the previous one back.
class ScopedPlatform
{
public:
    explicit ScopedPlatform(std::shared_ptr<Platform> platform);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    std::shared_ptr<Platform> m_previous;
};

// A worker that may be stopped installs its stop token for its thread; port calls that wait
// (latency, time-outs, services stopping) return OperationAborted promptly once it is requested.
class CancelScope
{
public:
    explicit CancelScope(std::stop_token token);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    std::stop_token m_previous;
};
std::stop_token current_stop_token();
// Sleeps up to `ms` milliseconds; false when the thread's stop token was triggered.
bool interruptible_sleep_ms(std::uint32_t ms);
bool interruptible_sleep_for(std::chrono::microseconds duration);

} // namespace tarvolo::platform
