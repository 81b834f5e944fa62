#pragma once
// The settings window's "Test Email": one message without body or attachment, from the program
// to "Tarvolo User" <Recipient Address>, over the server of the current e-mail settings, with a
// connection time-out of 5 seconds. The same sender as the result mail reports to `on_event`.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string_view>

#include "mail/mail_event.h"
#include "settings/options.h"

namespace tarvolo::mail {

inline constexpr std::string_view kTestSubject = "Test Email from Tarvolo";
inline constexpr std::string_view kTestRecipientName = "Tarvolo User";
inline constexpr std::chrono::milliseconds kTestConnectTimeout{5000};

// nullopt, and nothing sent, when the recipient address is empty: the window warns instead.
std::optional<SendOutcome> send_test_mail(const settings::Options& options, const MailEventHandler& on_event,
                                          std::stop_token stop = {});

} // namespace tarvolo::mail
