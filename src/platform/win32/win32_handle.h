#pragma once
// One owner for the API's handles that are closed by a call of their own (FindClose,
// CloseServiceHandle, WNetCloseEnum...).

namespace tarvolo::platform::win32 {

// `Traits` names the handle type (Handle), the value that holds nothing (none()) and the call
// that closes one (close()).
template <typename Traits>
class Owned
{
public:
    using Handle = typename Traits::Handle;

    explicit Owned(Handle handle = Traits::none()) : m_handle(handle) {}
    ~Owned()
    {
        if (m_handle != Traits::none()) {
            Traits::close(m_handle);
        }
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    Handle get() const { return m_handle; }
    // For calls that hand the handle out through a pointer; the owner must hold nothing yet.
    Handle* out() { return &m_handle; }

private:
    Handle m_handle;
};

} // namespace tarvolo::platform::win32
