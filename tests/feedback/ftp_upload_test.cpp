// Uploads to a loopback FTP server: active and passive mode, a refused login, a full disk, a
// missing report folder and a missing upload name.

#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "feedback/ftp_upload.h"
#include "feedback/guid.h"
#include "feedback/report_files.h"
#include "ftp_server.h"
#include "support/lab_builder.h"

namespace tarvolo::feedback::test {
namespace {

// The account created on the test server. The cases send either this password or a wrong one.
constexpr const char* kUser = "reports";
constexpr const char* kPassword = "Ftp-Secret-42";

// One upload scenario. ok is the expected result, and the error text must be empty exactly when ok
// is true.
struct UploadCase
{
    const char* name;
    bool passive;
    const char* password;      // what the console sends
    std::optional<long> quota; // the server's disk
    bool make_folder;          // "/tarvolo" exists on the server
    bool use_guid;             // false: the upload name is empty
    bool ok;
};

void PrintTo(const UploadCase& c, std::ostream* os)
{
    *os << c.name;
}

class UploadTest : public ::testing::TestWithParam<UploadCase>
{
protected:
    // Each test gets its own temporary folder, which holds both the server root and the local
    // file.
    testsupport::TempDir m_dir;
};

TEST_P(UploadTest, StoresTheFileUnderItsGuidOrSaysWhyNot)
{
    const UploadCase& c = GetParam();
    const auto root = m_dir.path() / "server";
    std::filesystem::create_directories(root);
    if (c.make_folder) {
        std::filesystem::create_directories(root / "tarvolo");
    }
    // The server is started per case and rooted in this case's folder, so no files are shared
    // between cases.
    FtpServer server(root, kUser, kPassword, c.quota);
    // The assertion fails when the helper could not start the server, for instance when its
    // environment variables are unset.
    ASSERT_NE(server.port(), 0) << "the FTP test server did not start";

    // The content is at least 4000 bytes, well above the 1024 quota that the DiskFull case passes
    // to the server.
    const std::string content = false_positive_text("Trojan.Qhost") + std::string(4000, 'x');
    const auto file = m_dir.path() / "report.txt";
    ASSERT_TRUE(write_text_file(file, content));

    FtpAccount account;
    account.host = "127.0.0.1";
    account.port = server.port();
    account.user = kUser;
    account.password = settings::Secret(c.password);
    account.passive = c.passive;
    account.total_timeout = std::chrono::seconds(30);
    // When use_guid is false, the upload name is empty and the call is expected to fail.
    const std::string guid = c.use_guid ? CreateGUID() : std::string();

    const UploadResult result = upload_file(account, kFalsePositiveFolder, guid, ".txt", file);
    EXPECT_EQ(result.ok, c.ok) << result.error;
    EXPECT_EQ(result.error.empty(), c.ok) << result.error;
    // Every case sends a non-empty password, so this search cannot succeed by matching an empty
    // string.
    EXPECT_EQ(result.error.find(c.password), std::string::npos) << "the password stays out of the error";
    // The test expects the upload at "tarvolo/<guid>.txt" under the server root.
    const auto stored = root / "tarvolo" / (guid + ".txt");
    if (c.ok) {
        EXPECT_EQ(read_text_file(stored), content);
    } else {
        // With an empty name, the path would reduce to a bare ".txt". The test checks that no such
        // file was created.
        EXPECT_FALSE(std::filesystem::exists(root / "tarvolo" / ".txt")) << "nothing stored under an empty name";
    }
}

// Two successful modes, then one case per failure: a wrong password, the quota, the missing folder
// and the empty name.
INSTANTIATE_TEST_SUITE_P(Cases, UploadTest,
                         ::testing::Values(UploadCase{"Active", false, kPassword, std::nullopt, true, true, true},
                                           UploadCase{"Passive", true, kPassword, std::nullopt, true, true, true},
                                           UploadCase{"RefusedLogin", false, "wrong", std::nullopt, true, true, false},
                                           UploadCase{"DiskFull", true, kPassword, 1024L, true, true, false},
                                           UploadCase{"NoReportFolder", true, kPassword, std::nullopt, false, true,
                                                      false},
                                           UploadCase{"EmptyGuid", true, kPassword, std::nullopt, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Port 1 is taken to have no listener, so the connection is refused at once. total_timeout keeps
// its default value here.
TEST(UploadWithoutServer, FailsWithoutHanging)
{
    testsupport::TempDir dir;
    const auto file = dir.path() / "r.txt";
    ASSERT_TRUE(write_text_file(file, "x"));
    FtpAccount account;
    account.host = "127.0.0.1";
    account.port = 1; // nothing listens there
    account.user = kUser;
    const UploadResult result = upload_file(account, kFalsePositiveFolder, CreateGUID(), ".txt", file);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
}

} // namespace
} // namespace tarvolo::feedback::test
