#pragma once
// Reads a received message back with python3's e-mail parser, an independent reader: the
// decoded headers and every part (file name, content type, decoded payload).

#include <filesystem>
#include <string>
#include <vector>

namespace tarvolo::mail::test {

struct ReadPart
{
    std::string filename; // empty for the body
    std::string content_type;
    std::string payload; // decoded bytes
};

struct ReadMail
{
    bool ok = false;
    std::string error;
    std::string from;
    std::string reply_to;
    std::string to;
    std::string subject;
    std::string date;
    std::string mime_version;
    std::vector<ReadPart> parts;

    std::vector<std::string> attachment_names() const;
    const ReadPart* body() const;
};

// `scratch` is a folder the reader may write its files into.
ReadMail read_mail(const std::string& data, const std::filesystem::path& scratch);

} // namespace tarvolo::mail::test
