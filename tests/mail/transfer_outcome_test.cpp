// How a finished transfer's error code and the server's last reply become the log's ending.

#include <ostream>

#include <gtest/gtest.h>

#include "mail/transfer_outcome.h"

namespace tarvolo::mail::test {
namespace {

struct OutcomeCase
{
    const char* name;
    CURLcode code;
    int last_reply;
    SendOutcome outcome;
};

void PrintTo(const OutcomeCase& c, std::ostream* os)
{
    *os << c.name;
}

class TransferOutcomeTest : public ::testing::TestWithParam<OutcomeCase>
{};

TEST_P(TransferOutcomeTest, Classifies)
{
    EXPECT_EQ(detail::classify_transfer({GetParam().code, GetParam().last_reply}), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransferOutcomeTest,
    ::testing::Values(OutcomeCase{"Done", CURLE_OK, 250, SendOutcome::Sent},
                      OutcomeCase{"StopRequested", CURLE_ABORTED_BY_CALLBACK, 250, SendOutcome::Aborted},
                      OutcomeCase{"StopWhileRefused", CURLE_ABORTED_BY_CALLBACK, 550, SendOutcome::Aborted},
                      OutcomeCase{"RecipientRefused", CURLE_SEND_ERROR, 550, SendOutcome::Refused},
                      OutcomeCase{"LoginDenied", CURLE_LOGIN_DENIED, 535, SendOutcome::Refused},
                      OutcomeCase{"Busy", CURLE_WEIRD_SERVER_REPLY, 421, SendOutcome::Refused},
                      OutcomeCase{"NoSuchHost", CURLE_COULDNT_RESOLVE_HOST, 0, SendOutcome::HostUnreachable},
                      OutcomeCase{"PortClosed", CURLE_COULDNT_CONNECT, 0, SendOutcome::HostUnreachable},
                      OutcomeCase{"NoGreeting", CURLE_OPERATION_TIMEDOUT, 0, SendOutcome::HostUnreachable},
                      OutcomeCase{"StalledLater", CURLE_OPERATION_TIMEDOUT, 354, SendOutcome::ConnectionLost},
                      OutcomeCase{"DroppedWhileSending", CURLE_SEND_ERROR, 354, SendOutcome::ConnectionLost},
                      OutcomeCase{"DroppedWhileWaiting", CURLE_RECV_ERROR, 354, SendOutcome::ConnectionLost},
                      OutcomeCase{"ClosedAtOnce", CURLE_GOT_NOTHING, 0, SendOutcome::ConnectionLost},
                      OutcomeCase{"NoStartTls", CURLE_USE_SSL_FAILED, 250, SendOutcome::Failed},
                      OutcomeCase{"BadCertificate", CURLE_PEER_FAILED_VERIFICATION, 220, SendOutcome::Failed}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvolo::mail::test
