#pragma once
// The disks of one lab host: hosts/<NAME>/drives/<LETTER>/ holds real files; names are matched
// without case through a cached directory index; attributes the Linux file system cannot hold
// live in attributes.json. A file counts as in use while a running process or service has it
// as its image, while it is listed in the host's locked files, or while it is the NTUSER.DAT
// of a loaded user hive.

#include <memory>
#include <string>

namespace tarvolo::platform::lab {

class LabHost;

class HostFiles
{
public:
    explicit HostFiles(LabHost& host);
    ~HostFiles();
    HostFiles(const HostFiles&) = delete;
    HostFiles& operator=(const HostFiles&) = delete;

    // Forgets the directory index and the attributes read (read again on next use).
    void drop_cache();

    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace tarvolo::platform::lab
