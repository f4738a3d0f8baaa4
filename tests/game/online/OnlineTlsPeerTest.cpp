// The service client over TLS against a loopback server whose certificate is made for the test: the
// certificate is always verified, so only a server the client's authority file vouches for is reached.
#include <gtest/gtest.h>

#include "game/online/OnlineClient.h"
#include "tests/game/online/OnlineTestSupport.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

namespace
{
class OnlineTlsPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakeTestCertificate(mDir.Path(), "served")) << "openssl could not make a certificate";
        ASSERT_TRUE(MakeTestCertificate(mDir.Path(), "other"));
        mServer.emplace(mDir.File("served.pem"), mDir.File("served.key"));
        ASSERT_TRUE(mServer->Ready());
        gOnlineClient.Reset();
    }
    void TearDown() override
    {
        gOnlineClient.Reset();
        mServer.reset();
    }

    ScratchDir mDir{"zel_online_tls_"};
    std::optional<HttpsTestServer> mServer;
};
}  // namespace

TEST_F(OnlineTlsPeerTest, TrustedCertificateConnects)
{
    gOnlineClient.SetCaFile(mDir.File("served.pem").c_str());
    gOnlineClient.Connect(mServer->Url().c_str());
    mServer->Answer(R"({"success": true})");
    mServer->Answer(R"({"checkResults":[{"name":"game","status":"ok"}]})");
    Zek::CStr response;
    ASSERT_TRUE(
        gOnlineClient.Request("/v1/rounds/1/pending-strokes", R"({"data":{}})", response, "tok", ONLINE_POST, true));
    EXPECT_STREQ(response.GetBuffer(), R"({"success": true})");
    const auto requests = mServer->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].verb, "POST");
    EXPECT_EQ(requests[0].token, "tok");
    EXPECT_EQ(requests[0].body, R"({"data":{}})");

    gHealthChecksOn = true;
    gOnlineHealthy = false;
    EXPECT_TRUE(CheckHealthAndSettle(0.016f));
    EXPECT_TRUE(gOnlineHealthy);
    gHealthChecksOn = false;
    gOnlineHealthy = false;
}

TEST_F(OnlineTlsPeerTest, UntrustedCertificateIsRefused)
{
    // Another authority, and the system's, which knows nothing of the test's certificate.
    for (const std::string& authority : {mDir.File("other.pem"), std::string()})
    {
        SCOPED_TRACE(authority.empty() ? "system authorities" : authority);
        LogCapture log;
        log.Start();
        gOnlineClient.SetCaFile(authority.c_str());
        gOnlineClient.Connect(mServer->Url().c_str());
        mServer->Clear();
        mServer->Answer(R"({"success": true})");
        const int failedBefore = mServer->FailedHandshakes();
        Zek::CStr response;
        EXPECT_FALSE(gOnlineClient.Request("/v1/x", "{}", response, "secret-token", ONLINE_POST, true));
        EXPECT_TRUE(response.IsEmpty());
        EXPECT_TRUE(mServer->Requests().empty());  // nothing, the token least of all, went over
        EXPECT_TRUE(WaitFor([&] { return mServer->FailedHandshakes() > failedBefore; }, std::chrono::seconds(10)));
        EXPECT_TRUE(log.Has("Online request POST /v1/x failed"));
        EXPECT_FALSE(log.Has("secret-token"));
    }
}

// The certificate is verified for the address the request goes to, which is the one the judge read: other
// spellings of the loopback address reach the server and pass the check made for 127.0.0.1 and "localhost".
TEST_F(OnlineTlsPeerTest, OtherSpellingsOfTheAddressAreVerifiedAsTheyAreUsed)
{
    const std::string port = std::to_string(mServer->Port());
    gOnlineClient.SetCaFile(mDir.File("served.pem").c_str());
    for (const std::string& spelling :
         {"HTTPS:/127.1:" + port, "https://2130706433:" + port + "/", "https://LocalHost:" + port, "127.0.0.1:" + port})
    {
        SCOPED_TRACE(spelling);
        gOnlineClient.Connect(spelling.c_str());
        mServer->Clear();
        mServer->Answer(R"({"success": true})");
        Zek::CStr response;
        EXPECT_TRUE(gOnlineClient.Request("/v1/x", "{}", response, "tok", ONLINE_POST, true));
        EXPECT_STREQ(response.GetBuffer(), R"({"success": true})");
        EXPECT_EQ(mServer->Requests().size(), 1u);
    }
}
