#include "mail/message_text.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "platform/text.h"
#include "settings/base64.h"

namespace tarvolo::mail {

namespace {

constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// An encoded word holds at most 75 characters; 45 bytes of text make 60 of Base64.
constexpr std::size_t kEncodedChunk = 45;

bool is_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string two_digits(int value)
{
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// Cuts before a UTF-8 continuation byte never happen: a chunk ends on a character boundary.
std::string encoded_words(std::string_view text)
{
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = std::min(text.size(), start + kEncodedChunk);
        while (end < text.size() && end > start + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
        if (!out.empty()) {
            out += ' ';
        }
        out += "=?UTF-8?B?" + settings::base64_encode(text.substr(start, end - start)) + "?=";
        start = end;
    }
    return out;
}

// RFC 5322 "atext" plus the blank: a display name of only these needs no quotes.
bool is_plain_phrase(std::string_view name)
{
    constexpr std::string_view kSpecials = "!#$%&'*+-/=?^_`{|}~ ";
    return std::all_of(name.begin(), name.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               kSpecials.find(c) != std::string_view::npos;
    });
}

std::string display_name(std::string_view raw)
{
    const std::string name = platform::trim(one_line(raw));
    if (!is_ascii(name)) {
        return encoded_words(name);
    }
    if (is_plain_phrase(name)) {
        return name;
    }
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

std::string mail_date(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return std::string(kDays[static_cast<std::size_t>(utc.tm_wday % 7)]) + ", " + std::to_string(utc.tm_mday) + " " +
           std::string(kMonths[static_cast<std::size_t>(utc.tm_mon % 12)]) + " " + std::to_string(utc.tm_year + 1900) +
           " " + two_digits(utc.tm_hour) + ":" + two_digits(utc.tm_min) + ":" + two_digits(utc.tm_sec) + " +0000";
}

std::string one_line(std::string_view text)
{
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

std::string header_text(std::string_view text)
{
    const std::string line = one_line(text);
    return is_ascii(line) ? line : encoded_words(line);
}

std::string mailbox(const MailAddress& address)
{
    const std::string path = "<" + platform::trim(one_line(address.address)) + ">";
    const std::string name = display_name(address.name);
    return name.empty() ? path : name + " " + path;
}

std::vector<std::string> message_headers(const MailMessage& message, std::chrono::system_clock::time_point when)
{
    std::vector<std::string> headers;
    headers.push_back("Date: " + mail_date(when));
    headers.push_back("From: " + mailbox(message.from));
    if (!platform::trim(message.reply_to).empty()) {
        headers.push_back("Reply-To: " + mailbox(MailAddress{message.reply_to, {}}));
    }
    headers.push_back("To: " + mailbox(message.to));
    if (!message.cc.empty()) {
        std::string copies;
        for (const auto& copy : message.cc) {
            copies += (copies.empty() ? "" : ", ") + mailbox(copy);
        }
        headers.push_back("Cc: " + copies);
    }
    headers.push_back("Subject: " + header_text(message.subject));
    return headers;
}

std::string address_problem(std::string_view address)
{
    if (address.empty()) {
        return "no address is set";
    }
    for (char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '<' || c == '>') {
            return "\"" + one_line(address) + "\" is not a mail address (blank, bracket or control character)";
        }
    }
    return {};
}

std::string smtp_url(std::string_view host, int port)
{
    std::string name = platform::trim(host);
    if (name.find(':') != std::string::npos && name.front() != '[') {
        name = "[" + name + "]";
    }
    return std::string(port == kImplicitTlsPort ? "smtps://" : "smtp://") + name + ":" + std::to_string(port);
}

std::string_view content_type_for(const std::filesystem::path& file)
{
    struct Type
    {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr std::array<Type, 7> kTypes = {{
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".xml", "application/xml"},
        {".xls", "application/vnd.ms-excel"},
        {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {".txt", "text/plain; charset=utf-8"},
        {".csv", "text/csv; charset=utf-8"},
    }};
    const std::string extension = file.extension().string();
    for (const auto& type : kTypes) {
        if (platform::iequals(extension, type.extension)) {
            return type.type;
        }
    }
    return "application/octet-stream";
}

} // namespace tarvolo::mail
