#include "mail/smtp_sender.h"

#include <array>
#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "mail/curl_handles.h"
#include "mail/message_text.h"
#include "mail/transfer_outcome.h"
#include "platform/text.h"

namespace tarvolo::mail {

namespace {

using detail::EasyHandle;
using detail::MimeHandle;
using detail::StringList;

constexpr int kClosingReply = 221;

// What libcurl's callbacks share with the sending. Its members never let an exception out, as
// the callbacks return through C code.
class Conversation final
{
public:
    Conversation(const MailEventHandler& on_event, std::stop_token stop) : m_on_event(on_event), m_stop(std::move(stop))
    {}

    void emit(MailEventKind kind, std::string text) noexcept
    {
        try {
            if (m_on_event) {
                m_on_event(MailEvent{kind, std::move(text)});
            }
        } catch (...) {
            // A failing listener must not end the sending nor unwind through libcurl.
        }
    }

    // Bytes the server sent; complete lines are reported, a partial one waits for its end.
    void take_server_bytes(std::string_view bytes) noexcept
    {
        try {
            m_pending.append(bytes);
            std::size_t end = 0;
            while ((end = m_pending.find('\n')) != std::string::npos) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                report_line(std::move(line));
            }
        } catch (...) {
            m_pending.clear();
        }
    }

    void flush() noexcept
    {
        if (!m_pending.empty()) {
            std::string line;
            line.swap(m_pending);
            report_line(std::move(line));
        }
    }

    // What the program sent: only whether a login left before any TLS is looked at.
    void take_own_bytes(std::string_view bytes) noexcept
    {
        if (!m_tls_seen && !m_plain_login_noted && bytes.starts_with("AUTH")) {
            m_plain_login_noted = true;
            emit(MailEventKind::PlainLogin, std::string(kPlainLoginText));
        }
    }
    void note_tls() noexcept { m_tls_seen = true; }

    bool stop_requested() const noexcept { return m_stop.stop_requested(); }
    int last_reply() const noexcept { return m_last_reply; }

private:
    static int reply_code(std::string_view line) noexcept
    {
        if (line.size() < 3) {
            return 0;
        }
        int code = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            if (line[i] < '0' || line[i] > '9') {
                return 0;
            }
            code = code * 10 + (line[i] - '0');
        }
        return code;
    }

    void report_line(std::string line) noexcept
    {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.pop_back();
        }
        if (line.empty()) {
            return;
        }
        const int code = reply_code(line);
        if (code != 0 && code != kClosingReply) {
            m_last_reply = code;
        }
        emit(code >= 400 ? MailEventKind::SmtpError : MailEventKind::ServerLine, std::move(line));
    }

    const MailEventHandler& m_on_event;
    std::stop_token m_stop;
    std::string m_pending;
    int m_last_reply = 0;
    bool m_tls_seen = false;
    bool m_plain_login_noted = false;
};

// Only what the server sent is looked at: the program's own commands (AUTH with the encoded
// password among them) and libcurl's remarks are dropped here.
int on_debug(CURL*, curl_infotype type, char* data, std::size_t size, void* user)
{
    auto* conversation = static_cast<Conversation*>(user);
    if (type == CURLINFO_HEADER_IN && data != nullptr) {
        conversation->take_server_bytes(std::string_view(data, size));
    } else if (type == CURLINFO_HEADER_OUT && data != nullptr) {
        conversation->take_own_bytes(std::string_view(data, size));
    } else if (type == CURLINFO_SSL_DATA_IN || type == CURLINFO_SSL_DATA_OUT) {
        conversation->note_tls();
    }
    return 0;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Conversation*>(user)->stop_requested() ? 1 : 0;
}

bool readable_file(const std::filesystem::path& file)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        return false;
    }
    std::ifstream probe(file, std::ios::binary);
    return probe.good();
}

long whole_seconds(std::chrono::milliseconds duration)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    return static_cast<long>(seconds < 1 ? 1 : seconds);
}

// Why a preparation step failed, or empty.
class Preparation final
{
public:
    void check(CURLcode code, std::string_view what)
    {
        if (code != CURLE_OK && m_problem.empty()) {
            m_problem = std::string(what) + ": " + curl_easy_strerror(code);
        }
    }
    void fail(std::string problem)
    {
        if (m_problem.empty()) {
            m_problem = std::move(problem);
        }
    }
    const std::string& problem() const { return m_problem; }

private:
    std::string m_problem;
};

// The body as the first part, then every attachment that can be read.
MimeHandle build_mime(CURL* easy, const MailMessage& message, Conversation& conversation, Preparation& prep)
{
    MimeHandle mime(curl_mime_init(easy));
    if (!mime) {
        prep.fail("the message cannot be built");
        return mime;
    }
    curl_mimepart* body = curl_mime_addpart(mime.get());
    if (body == nullptr) {
        prep.fail("the message cannot be built");
        return mime;
    }
    prep.check(curl_mime_data(body, message.body.data(), message.body.size()), "message body");
    prep.check(curl_mime_type(body, "text/plain; charset=utf-8"), "message body");
    prep.check(curl_mime_encoder(body, "quoted-printable"), "message body");
    for (const auto& file : message.attachments) {
        if (!readable_file(file)) {
            conversation.emit(MailEventKind::CannotAttach, std::string(kCannotAttachPrefix) + file.string());
            continue;
        }
        curl_mimepart* part = curl_mime_addpart(mime.get());
        if (part == nullptr) {
            prep.fail("the message cannot be built");
            break;
        }
        prep.check(curl_mime_filedata(part, file.c_str()), "attachment");
        prep.check(curl_mime_type(part, std::string(content_type_for(file)).c_str()), "attachment");
        prep.check(curl_mime_encoder(part, "base64"), "attachment");
    }
    return mime;
}

void report_end(Conversation& conversation, SendOutcome outcome, const std::string& detail)
{
    switch (outcome) {
    case SendOutcome::Sent:
        conversation.emit(MailEventKind::Sent, std::string(kSentText));
        return;
    case SendOutcome::Aborted:
        conversation.emit(MailEventKind::Aborted, std::string(kAbortedText));
        return;
    case SendOutcome::HostUnreachable:
        conversation.emit(MailEventKind::HostUnreachable, std::string(kHostUnreachableText));
        return;
    case SendOutcome::ConnectionLost:
        conversation.emit(MailEventKind::ConnectionLost, std::string(kConnectionLostText));
        return;
    case SendOutcome::Refused:
    case SendOutcome::Failed:
        break;
    }
    conversation.emit(MailEventKind::Failed, std::string(kFailedText));
    if (!detail.empty()) {
        conversation.emit(MailEventKind::Detail, detail);
    }
}

SendOutcome fail_before_sending(Conversation& conversation, const std::string& problem)
{
    report_end(conversation, SendOutcome::Failed, problem);
    return SendOutcome::Failed;
}

// The handle and its MIME tree: the tree is unbound from the handle and freed before the handle
// goes, as the handle keeps a link to it.
struct MailTransfer final
{
    MailTransfer() = default;
    MailTransfer(const MailTransfer&) = delete;
    MailTransfer& operator=(const MailTransfer&) = delete;
    ~MailTransfer()
    {
        if (easy && mime) {
            (void)curl_easy_setopt(easy.get(), CURLOPT_MIMEPOST, static_cast<curl_mime*>(nullptr));
        }
    }

    EasyHandle easy;
    MimeHandle mime;
};

SendOutcome run_transfer(const SmtpServer& server, const MailMessage& message, Conversation& conversation)
{
    const detail::CurlGlobal global;
    if (!global.ok()) {
        return fail_before_sending(conversation,
                                   std::string("the mail library cannot start: ") + curl_easy_strerror(global.code()));
    }
    // Everything the handle points to is declared before it, so it outlives the handle.
    Preparation prep;
    StringList recipients;
    if (!detail::append(recipients, "<" + message.to.address + ">")) {
        prep.fail("out of memory");
    }
    for (const auto& copy : message.cc) {
        if (!detail::append(recipients, "<" + copy.address + ">")) {
            prep.fail("out of memory");
        }
    }
    StringList headers;
    for (const auto& line : message_headers(message, std::chrono::system_clock::now())) {
        if (!detail::append(headers, line)) {
            prep.fail("out of memory");
        }
    }
    std::array<char, CURL_ERROR_SIZE> error_text{};
    const std::string url = smtp_url(server.host, server.port);
    const std::string from = "<" + message.from.address + ">";

    MailTransfer transfer;
    transfer.easy.reset(curl_easy_init());
    if (!transfer.easy) {
        return fail_before_sending(conversation, "the mail library cannot start");
    }
    CURL* h = transfer.easy.get();
    transfer.mime = build_mime(h, message, conversation, prep);

    prep.check(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text.data()), "error buffer");
    prep.check(curl_easy_setopt(h, CURLOPT_URL, url.c_str()), "server address");
    prep.check(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps"), "protocols");
    // A proxy from the environment must not carry the mail elsewhere.
    prep.check(curl_easy_setopt(h, CURLOPT_PROXY, ""), "proxy");
    prep.check(curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str()), "sender");
    prep.check(curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get()), "recipient");
    prep.check(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()), "headers");
    if (transfer.mime) {
        prep.check(curl_easy_setopt(h, CURLOPT_MIMEPOST, transfer.mime.get()), "message");
    }
    // A login needs TLS unless plain logins were allowed; even then STARTTLS is used when offered.
    const bool needs_tls = server.require_tls || (server.login && !server.allow_plain_login);
    if (needs_tls && server.port != kImplicitTlsPort) {
        prep.check(curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL)), "TLS");
    } else if (server.login && server.port != kImplicitTlsPort) {
        prep.check(curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY)), "TLS");
    }
    if (server.login) {
        prep.check(curl_easy_setopt(h, CURLOPT_USERNAME, server.login->user.c_str()), "user name");
        prep.check(curl_easy_setopt(h, CURLOPT_PASSWORD, server.login->password.reveal().c_str()), "password");
    }
    prep.check(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(server.connect_timeout.count())),
               "time-out");
    prep.check(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(server.total_timeout.count())), "time-out");
    prep.check(curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, whole_seconds(server.response_timeout)),
               "time-out");
    prep.check(curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L), "time-out");
    prep.check(curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, whole_seconds(server.response_timeout)), "time-out");
    prep.check(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L), "signals");
    // QUIT and its answer belong to this sending, not to a later cleanup.
    prep.check(curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L), "connection");
    prep.check(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L), "progress");
    prep.check(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress), "progress");
    prep.check(curl_easy_setopt(h, CURLOPT_XFERINFODATA, &conversation), "progress");
    prep.check(curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &on_debug), "server lines");
    prep.check(curl_easy_setopt(h, CURLOPT_DEBUGDATA, &conversation), "server lines");
    prep.check(curl_easy_setopt(h, CURLOPT_VERBOSE, 1L), "server lines");
    if (!prep.problem().empty()) {
        return fail_before_sending(conversation, prep.problem());
    }

    const CURLcode code = curl_easy_perform(h);
    conversation.flush();
    const SendOutcome outcome = detail::classify_transfer({code, conversation.last_reply()});
    std::string detail_text = error_text[0] != '\0' ? std::string(error_text.data()) : curl_easy_strerror(code);
    if (code == CURLE_USE_SSL_FAILED && server.login && !server.require_tls) {
        detail_text = std::string(kLoginNeedsTlsText) + " (" + detail_text + ")";
    }
    report_end(conversation, outcome, detail_text);
    return outcome;
}

} // namespace

SendOutcome send_mail(const SmtpServer& server, const MailMessage& message, const MailEventHandler& on_event,
                      std::stop_token stop)
{
    Conversation conversation(on_event, std::move(stop));
    try {
        if (conversation.stop_requested()) {
            report_end(conversation, SendOutcome::Aborted, {});
            return SendOutcome::Aborted;
        }
        if (platform::trim(server.host).empty()) {
            return fail_before_sending(conversation, "no mail server is set");
        }
        if (server.port < 1 || server.port > 65535) {
            return fail_before_sending(conversation, "the mail server port " + std::to_string(server.port) +
                                                         " is not between 1 and 65535");
        }
        if (const std::string problem = address_problem(message.to.address); !problem.empty()) {
            return fail_before_sending(conversation, "recipient: " + problem);
        }
        if (const std::string problem = address_problem(message.from.address); !problem.empty()) {
            return fail_before_sending(conversation, "sender: " + problem);
        }
        return run_transfer(server, message, conversation);
    } catch (...) {
        // Out of memory while building texts: the sending ends as failed.
        report_end(conversation, SendOutcome::Failed, "the message cannot be built");
        return SendOutcome::Failed;
    }
}

} // namespace tarvolo::mail
