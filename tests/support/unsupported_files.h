#pragma once
// A file system that supports nothing: test fakes derive from it and answer only the calls
// their case needs.

#include "platform/files.h"

namespace tarvolo::testsupport {

class UnsupportedFiles : public platform::FileSystem
{
public:
    using Error = platform::Error;
    using FileInfo = platform::FileInfo;

    Error find(std::string_view, std::vector<FileInfo>&) override { return platform::err::NotSupported; }
    Error stat(std::string_view, FileInfo&) override { return platform::err::NotSupported; }
    Error set_attributes(std::string_view, std::uint32_t) override { return platform::err::NotSupported; }
    Error open(std::string_view, std::uint32_t, std::uint32_t, platform::Disposition,
               std::unique_ptr<platform::FileHandle>&) override
    {
        return platform::err::NotSupported;
    }
    Error copy_file(std::string_view, std::string_view, bool) override { return platform::err::NotSupported; }
    Error move_file(std::string_view, std::string_view) override { return platform::err::NotSupported; }
    Error delete_file(std::string_view) override { return platform::err::NotSupported; }
    Error create_directory(std::string_view) override { return platform::err::NotSupported; }
    Error remove_directory(std::string_view) override { return platform::err::NotSupported; }
    Error get_version_info(std::string_view, std::vector<std::uint8_t>&) override
    {
        return platform::err::NotSupported;
    }
    std::uint32_t verify_trust(std::string_view, Error& error) override
    {
        error = platform::err::NotSupported;
        return 0;
    }
};

} // namespace tarvolo::testsupport
