// The texts of a message: header lines, addresses, the server URL and content types.

#include <ostream>

#include <gtest/gtest.h>

#include "mail/message_text.h"
#include "settings/base64.h"

namespace tarvolo::mail::test {
namespace {

struct MailboxCase
{
    const char* name;
    const char* display;
    const char* address;
    const char* expected;
};

void PrintTo(const MailboxCase& c, std::ostream* os)
{
    *os << c.name;
}

class MailboxTest : public ::testing::TestWithParam<MailboxCase>
{};

TEST_P(MailboxTest, Formats)
{
    EXPECT_EQ(mailbox(MailAddress{GetParam().address, GetParam().display}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MailboxTest,
    ::testing::Values(
        MailboxCase{"Plain", "Tarvolo", "console@lab.test", "Tarvolo <console@lab.test>"},
        MailboxCase{"TwoWords", "Tarvolo User", "ops@lab.test", "Tarvolo User <ops@lab.test>"},
        MailboxCase{"NoName", "", "ops@lab.test", "<ops@lab.test>"},
        MailboxCase{"CommaIsQuoted", "Smith, John", "js@lab.test", "\"Smith, John\" <js@lab.test>"},
        MailboxCase{"QuoteIsEscaped", "The \"Admin\"", "a@lab.test", "\"The \\\"Admin\\\"\" <a@lab.test>"},
        MailboxCase{"NonAsciiIsEncoded", "Jörg", "j@lab.test", "=?UTF-8?B?SsO2cmc=?= <j@lab.test>"},
        MailboxCase{"LineBreaksCannotAddAHeader", "Evil\r\nBcc: x@y", "a@lab.test", "\"Evil  Bcc: x@y\" <a@lab.test>"},
        MailboxCase{"BlanksAroundTheAddress", "", " ops@lab.test ", "<ops@lab.test>"}),
    [](const auto& info) { return std::string(info.param.name); });

// The words of an encoded header, decoded and joined: what a reader shows.
std::string decode_words(const std::string& text)
{
    std::string out;
    std::size_t at = 0;
    while ((at = text.find("=?UTF-8?B?", at)) != std::string::npos) {
        const std::size_t start = at + 10;
        const std::size_t end = text.find("?=", start);
        const auto bytes = settings::base64_decode(text.substr(start, end - start));
        EXPECT_TRUE(bytes.has_value());
        if (bytes) {
            out.append(bytes->begin(), bytes->end());
        }
        at = end + 2;
    }
    return out;
}

TEST(HeaderText, AsciiStaysAsItIsAndLineBreaksGo)
{
    EXPECT_EQ(header_text("Tarvolo - Result"), "Tarvolo - Result");
    EXPECT_EQ(header_text("Result\r\nBcc: x@y"), "Result  Bcc: x@y");
}

TEST(HeaderText, LongTextBeyondAsciiBecomesShortWholeWords)
{
    const std::string subject = "Ergebnisse für alle Rechner – 扫描结果 – ÄÖÜ äöü ß – noch mehr Text über die Suche";
    const std::string encoded = header_text(subject);
    EXPECT_EQ(decode_words(encoded), subject);
    std::size_t at = 0;
    while (at < encoded.size()) {
        std::size_t end = encoded.find(' ', at);
        end = end == std::string::npos ? encoded.size() : end;
        EXPECT_LE(end - at, 75u) << "an encoded word is at most 75 characters";
        at = end + 1;
    }
    // Every word decodes to whole UTF-8 characters on its own.
    at = 0;
    while ((at = encoded.find("=?UTF-8?B?", at)) != std::string::npos) {
        const std::size_t end = encoded.find("?=", at) + 2;
        const std::string word = decode_words(encoded.substr(at, end - at));
        ASSERT_FALSE(word.empty());
        EXPECT_NE(static_cast<unsigned char>(word.front()) & 0xC0, 0x80);
        at = end;
    }
}

TEST(MailDate, IsRfc5322InUtc)
{
    using std::chrono::seconds;
    using std::chrono::system_clock;
    EXPECT_EQ(mail_date(system_clock::time_point(seconds(0))), "Thu, 1 Jan 1970 00:00:00 +0000");
    EXPECT_EQ(mail_date(system_clock::time_point(seconds(1797177077))), "Sun, 13 Dec 2026 15:51:17 +0000");
    EXPECT_EQ(mail_date(system_clock::time_point(seconds(1709197503))), "Thu, 29 Feb 2024 09:05:03 +0000");
}

TEST(MessageHeaders, InOrderAndReplyToOnlyWhenSet)
{
    MailMessage m;
    m.from = MailAddress{"console@lab.test", "Tarvolo"};
    m.to = MailAddress{"ops@lab.test", "Tarvolo User"};
    m.subject = "Test Email from Tarvolo";
    const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(0));
    EXPECT_EQ(message_headers(m, when),
              (std::vector<std::string>{"Date: Thu, 1 Jan 1970 00:00:00 +0000", "From: Tarvolo <console@lab.test>",
                                        "To: Tarvolo User <ops@lab.test>", "Subject: Test Email from Tarvolo"}));
    m.reply_to = "console@lab.test";
    EXPECT_EQ(message_headers(m, when).at(2), "Reply-To: <console@lab.test>");
}

struct AddressCase
{
    const char* address;
    bool valid;
};

void PrintTo(const AddressCase& c, std::ostream* os)
{
    *os << '"' << c.address << '"';
}

class AddressTest : public ::testing::TestWithParam<AddressCase>
{};

TEST_P(AddressTest, IsCheckedBeforeSending)
{
    EXPECT_EQ(address_problem(GetParam().address).empty(), GetParam().valid) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressTest,
                         ::testing::Values(AddressCase{"ops@lab.test", true}, AddressCase{"postmaster", true},
                                           AddressCase{"", false}, AddressCase{"ops @lab.test", false},
                                           AddressCase{"ops@lab.test>", false}, AddressCase{"<ops@lab.test", false},
                                           AddressCase{"ops@lab.test\r\nDATA", false},
                                           AddressCase{"ops\t@lab.test", false}));

struct UrlCase
{
    const char* host;
    int port;
    const char* url;
};

void PrintTo(const UrlCase& c, std::ostream* os)
{
    *os << c.host << " port " << c.port;
}

class UrlTest : public ::testing::TestWithParam<UrlCase>
{};

TEST_P(UrlTest, NamesSchemeHostAndPort)
{
    EXPECT_EQ(smtp_url(GetParam().host, GetParam().port), GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(Cases, UrlTest,
                         ::testing::Values(UrlCase{"mail.lab.test", 25, "smtp://mail.lab.test:25"},
                                           UrlCase{"mail.lab.test", 587, "smtp://mail.lab.test:587"},
                                           UrlCase{"mail.lab.test", 465, "smtps://mail.lab.test:465"},
                                           UrlCase{" 10.0.0.5 ", 25, "smtp://10.0.0.5:25"},
                                           UrlCase{"::1", 2525, "smtp://[::1]:2525"},
                                           UrlCase{"[::1]", 25, "smtp://[::1]:25"}));

TEST(ContentType, FollowsTheExtensionInAnyCase)
{
    EXPECT_EQ(content_type_for("a/ApplicationSignatures.html"), "text/html; charset=utf-8");
    EXPECT_EQ(content_type_for("ScanningStatistics.XML"), "application/xml");
    EXPECT_EQ(content_type_for("RunningProcesses.xlsx"),
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    EXPECT_EQ(content_type_for("Legacy.xls"), "application/vnd.ms-excel");
    EXPECT_EQ(content_type_for("noextension"), "application/octet-stream");
}

} // namespace
} // namespace tarvolo::mail::test
