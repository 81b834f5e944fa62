/*
 * Parses a raw message with a Python e-mail parser run as a child process, and turns its answer
 * into a ReadMail. read_mail writes the embedded script and the message bytes into the scratch
 * folder and runs the interpreter through the shell. It then reads back a JSON file holding the
 * headers and one entry per part; each part's payload travels base64-encoded and is decoded here.
 * attachment_names and body then sort the parts by whether they carry a file name.
 */
#include "mime_reader.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "settings/base64.h"

namespace tarvolo::mail::test {

namespace {

// A multipart message yields its top-level parts; any other message counts as its own single part.
// Absent headers become empty strings, and payloads are base64 so arbitrary bytes survive the
// JSON.
const char* const kReader = R"(
import sys, json, base64, email
from email import policy
message = email.message_from_bytes(open(sys.argv[1], "rb").read(), policy=policy.default)
parts = list(message.iter_parts()) if message.is_multipart() else [message]
def header(name):
    value = message[name]
    return "" if value is None else str(value)
json.dump({
    "from": header("From"), "reply_to": header("Reply-To"), "to": header("To"),
    "subject": header("Subject"), "date": header("Date"), "mime_version": header("MIME-Version"),
    "parts": [{"filename": p.get_filename() or "", "content_type": p.get_content_type(),
               "payload": base64.b64encode(p.get_payload(decode=True) or b"").decode()} for p in parts],
}, open(sys.argv[2], "w"))
)";

std::string quoted(const std::string& text)
{
    // Wraps the text in single quotes for the shell. Each quote inside becomes '\'' (close,
    // escaped quote, reopen), so it's turns into 'it'\''s'.
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::string python()
{
    // The TARVOLO_PYTHON environment variable, when set, names the interpreter; otherwise the
    // shell looks up python3.
    const char* configured = std::getenv("TARVOLO_PYTHON");
    return configured != nullptr ? configured : "python3";
}

} // namespace

std::vector<std::string> ReadMail::attachment_names() const
{
    std::vector<std::string> names;
    for (const auto& part : parts) {
        if (!part.filename.empty()) {
            names.push_back(part.filename);
        }
    }
    return names;
}

const ReadPart* ReadMail::body() const
{
    // The first part without a file name counts as the body; the result is nullptr when every part
    // has one.
    for (const auto& part : parts) {
        if (part.filename.empty()) {
            return &part;
        }
    }
    return nullptr;
}

ReadMail read_mail(const std::string& data, const std::filesystem::path& scratch)
{
    ReadMail mail;
    const auto script = scratch / "mime_reader.py";
    const auto message = scratch / "message.eml";
    const auto answer = scratch / "message.json";
    std::ofstream(script) << kReader;
    std::ofstream(message, std::ios::binary) << data;
    // With the earlier answer removed, a run that exits 0 without writing a file gives an empty
    // read and the not-JSON error, never a previous message's result.
    std::filesystem::remove(answer);
    const std::string command = quoted(python()) + " " + quoted(script.string()) + " " + quoted(message.string()) +
                                " " + quoted(answer.string());
    if (std::system(command.c_str()) != 0) {
        mail.error = "the reader failed: " + command;
        return mail;
    }
    std::stringstream text;
    text << std::ifstream(answer).rdbuf();
    // Parsing with exceptions off marks bad input as discarded instead of throwing.
    const auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded()) {
        mail.error = "the reader's answer is not JSON";
        return mail;
    }
    mail.from = json.value("from", "");
    mail.reply_to = json.value("reply_to", "");
    mail.to = json.value("to", "");
    mail.subject = json.value("subject", "");
    mail.date = json.value("date", "");
    mail.mime_version = json.value("mime_version", "");
    for (const auto& part : json.value("parts", nlohmann::json::array())) {
        // A payload that fails to decode as base64 becomes an empty string.
        const auto payload = settings::base64_decode(part.value("payload", ""));
        mail.parts.push_back(ReadPart{part.value("filename", ""), part.value("content_type", ""),
                                      payload ? std::string(payload->begin(), payload->end()) : std::string()});
    }
    mail.ok = true;
    return mail;
}

} // namespace tarvolo::mail::test
