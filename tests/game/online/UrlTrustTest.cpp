// The one rule for the addresses the game trusts, judged by the host libcurl itself would use, and each place
// that applies it: the service client's requests, the pages that may call the game, the region a page
// stores, course downloads and the game sites of the settings. Judging only: no address here is connected to
// except a dead one on this machine.

#include "game/online/UrlTrust.h"

#include "engine/core/File.h"
#include "engine/core/Platform.h"
#include "engine/core/Xml.h"
#include "game/online/DownloadWorker.h"
#include "game/online/JsBridge.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineStore.h"
#include "game/screens/GameGlobals.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace
{

struct AddressCase
{
    const char* url;
    UrlVerdict verdict;
    const char* origin;  // as the trusted origins hold it; "" when refused
};

// The addresses of the table, with libcurl's reading of each.
const AddressCase kAddresses[] = {
    {"https://x", URL_TRUSTED, "https://x:443"},
    {"http://127.0.0.1:9", URL_TRUSTED, "http://127.0.0.1:9"},
    {"http://[::1]:9", URL_TRUSTED, "http://[::1]:9"},
    {"http://LOCALHOST:8080/lobby", URL_TRUSTED, "http://localhost:8080"},
    {"HTTPS://Game.Example.Test/a/b?c#d", URL_TRUSTED, "https://game.example.test:443"},
    // The text before '@' is user info: libcurl connects to 10.9.9.9.
    {"http://localhost:1@10.9.9.9:8080/", URL_USER_INFO, ""},
    {"http://127.0.0.1.nip.io/", URL_CLEARTEXT, ""},
    {"http://127.0.0.1:9@nip.io/", URL_USER_INFO, ""},
    {"http://10.9.8.7/", URL_CLEARTEXT, ""},
    {"http://[::2]:9/", URL_CLEARTEXT, ""},
    {"http://localhost.example.test/", URL_CLEARTEXT, ""},
    {"file:///etc/passwd", URL_NOT_WEB, ""},
    {"javascript:alert(document.cookie)", URL_UNPARSABLE, ""},
    {"ftp://127.0.0.1/a.qpk", URL_NOT_WEB, ""},
    {"https://user:pw@x/", URL_USER_INFO, ""},
    {"https://user@x/", URL_USER_INFO, ""},
    {"https://:pw@x/", URL_USER_INFO, ""},
    {"", URL_UNPARSABLE, ""},
};

class UrlTrustTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestReset_DataPaths();
        Zek::SetDataPaths("", mWrite.Path().c_str());
        Platform_SetCommonDataFolder((mCommon.Path() + "/").c_str());
        OnlineStore_SetKey(OnlineStore_DefaultKey());
        gOnlineStore = COnlineStore();
        mService = gOnlineServiceUrl;
        mStaging = gOnlineStagingUrl;
        gOnlineServiceUrl = "http://127.0.0.1:9";
        gDebugStaging = false;
        mLog.Start();
        JsBridge_Reset();
        JsBridge_RunPending();  // this thread is the main thread
    }
    void TearDown() override
    {
        mLog.Stop();
        DownloadWorker_Stop();
        JsBridge_Reset();
        gOnlineClient.Reset();
        gOnlineStore = COnlineStore();
        gOnlineServiceUrl = mService;
        gOnlineStagingUrl = mStaging;
        Platform_SetCommonDataFolder("");
        TestReset_DataPaths();
    }

    // GameCommand as the game's own site calls it.
    static void SetRegion(const std::string& gameUrl, const std::string& apiUrl)
    {
        const std::string json = "{\"action\": \"setRegion\", \"settings\": {\"gameUrl\": \"" + gameUrl +
                                  "\", \"apiUrl\": \"" + apiUrl + "\"}}";
        const char* args[] = {json.c_str()};
        Zek::CStrL result;
        EXPECT_TRUE(JsBridge_Call("http://127.0.0.1:9/region-picker", "GameCommand", 1, args, result));
    }

    ScratchDir mWrite{"zel_urltrust_write_"};
    ScratchDir mCommon{"zel_urltrust_common_"};
    LogCapture mLog;
    Zek::CStr mService, mStaging;
};

TEST_F(UrlTrustTest, TheJudgeReadsTheAddressAsLibcurlDoes)
{
    for (const AddressCase& c : kAddresses)
    {
        Zek::CStrL origin;
        EXPECT_EQ(UrlTrust_Judge(c.url, &origin), c.verdict) << c.url;
        EXPECT_STREQ(origin.GetBuffer(), c.origin) << c.url;
        EXPECT_EQ(UrlTrust_IsTrusted(c.url), c.verdict == URL_TRUSTED) << c.url;
        EXPECT_EQ(UrlTrust_Reason(c.verdict)[0] == 0, c.verdict == URL_TRUSTED) << c.url;
    }
    EXPECT_EQ(UrlTrust_Judge(nullptr), URL_UNPARSABLE);

    const struct
    {
        const char* host;
        bool loopback;
    } hosts[] = {
        {"localhost", true},   {"127.0.0.1", true},      {"127.255.1.2", true},       {"[::1]", true},
        {"[0:0:0:0:0:0:0:1]", true}, {"128.0.0.1", false}, {"127.0.0.1.nip.io", false}, {"[::2]", false},
        {"10.9.8.7", false},   {"localhost.", false},    {"", false},                 {"[::1", false},
    };
    for (const auto& h : hosts)
        EXPECT_EQ(UrlTrust_IsLoopbackHost(h.host), h.loopback) << h.host;
}

// The verdict of each place for every address of the table. The client and the download worker are asked only
// with the addresses they refuse (those never leave the judge); the trusted ones would be connected to.
TEST_F(UrlTrustTest, EveryPlaceThatTrustsAnAddressUsesTheJudge)
{
    DownloadWorker_Start();
    DownloadWorker_TakeResult(nullptr);
    for (const AddressCase& c : kAddresses)
    {
        SCOPED_TRACE(c.url);
        const bool trusted = c.verdict == URL_TRUSTED;

        // The view's trusted origins: the game site of the settings, and the stored region's game page.
        gOnlineServiceUrl = c.url;
        gOnlineStore.gameUrl.Clear();
        JsBridge_RunPending();
        const Zek::CStrL origin = Url_Origin(c.url);
        if (!origin.IsEmpty())
        {
            EXPECT_EQ(JsBridge_IsAllowedPage(c.url), trusted);
            gOnlineServiceUrl = "https://service.example.test";
            gOnlineStore.gameUrl = c.url;
            JsBridge_RunPending();
            EXPECT_EQ(JsBridge_IsAllowedPage(c.url), trusted);
        }
        gOnlineServiceUrl = "http://127.0.0.1:9";
        gOnlineStore = COnlineStore();
        JsBridge_RunPending();

        // setRegion: saved, or refused with a log line and nothing changed.
        const std::string lineBefore = mLog.Text();
        SetRegion(c.url, "https://api.example.test");
        if (c.url[0])
        {
            EXPECT_EQ(gOnlineStore.regionChanged, trusted);
            EXPECT_EQ(gOnlineStore.gameUrl == c.url, trusted);
            EXPECT_EQ(mLog.Text().size() > lineBefore.size() &&
                          mLog.Text().find("The page's region is refused: its gameUrl", lineBefore.size()) !=
                              std::string::npos,
                      !trusted);
        }
        gOnlineStore = COnlineStore();
        SetRegion("https://game.example.test", c.url);
        if (c.url[0])
        {
            EXPECT_EQ(gOnlineStore.regionChanged, trusted);
        }
        gOnlineStore = COnlineStore();

        if (trusted)
            continue;
        // The client: refused before anything is sent.
        gOnlineClient.Connect(c.url);
        Zek::CStr response;
        EXPECT_FALSE(gOnlineClient.Request("/storage/health.json", "", response, "token", ONLINE_GET, true));
        EXPECT_TRUE(mLog.Has("Online request /storage/health.json refused: the service address is neither https nor "
                             "loopback"));
        // Downloads.
        if (c.url[0])
        {
            ASSERT_TRUE(DownloadWorker_Request(c.url));
            DownloadResult result = DOWNLOAD_NONE;
            ASSERT_TRUE(WaitFor([&] { return (result = DownloadWorker_TakeResult(nullptr)) != DOWNLOAD_NONE; },
                                std::chrono::seconds(10)));
            EXPECT_EQ(result, DOWNLOAD_FAILED);
        }
    }
    EXPECT_TRUE(mLog.Has("Download refused: the address is neither https nor this machine's http"));
}

// A loopback address the judge trusts reaches the client's transfer (a dead port answers nothing).
TEST_F(UrlTrustTest, TheClientSendsToATrustedLoopbackAddress)
{
    gOnlineClient.Connect(HttpTestServer::DeadUrl().c_str());
    Zek::CStr response;
    EXPECT_FALSE(gOnlineClient.Request("/storage/health.json", "", response, "token", ONLINE_GET, true));
    EXPECT_FALSE(mLog.Has("refused"));
    EXPECT_TRUE(mLog.Has("Online request GET /storage/health.json failed"));
}

TEST_F(UrlTrustTest, SitesOfTheSettingsThatBreakTheRuleFallBackToTheDefaults)
{
    const struct
    {
        const char* value;
        const char* service;  // what the service site becomes
    } cases[] = {
        {"https://prod.example.test/", "https://prod.example.test"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://10.9.8.7", "https://api.zelclub.net"},
        {"http://localhost:1@10.9.9.9:8080", "https://api.zelclub.net"},
        {"https://user:pw@prod.example.test", "https://api.zelclub.net"},
        {"file:///etc/passwd", "https://api.zelclub.net"},
    };
    for (const auto& c : cases)
    {
        Zek::CXmlDocument doc;
        const std::string xml = std::string("<root OnlineServiceUrl=\"") + c.value + "\" OnlineStagingUrl=\"" +
                                c.value + "\"/>";
        Zek::CXmlNode* root = doc.Parse(Zek::CStr(xml.c_str()));
        ASSERT_NE(root, nullptr);
        OnlineSettings_Read(root);
        EXPECT_STREQ(gOnlineServiceUrl.GetBuffer(), c.service) << c.value;
        const bool fellBack = std::string(c.service) == "https://api.zelclub.net";
        EXPECT_STREQ(gOnlineStagingUrl.GetBuffer(), fellBack ? "https://staging.zelclub.net" : c.service) << c.value;
    }
    EXPECT_TRUE(mLog.Has("Setting 'OnlineServiceUrl' is refused (plain http goes to this machine only), using "
                         "'https://api.zelclub.net'"));
    EXPECT_TRUE(mLog.Has("Setting 'OnlineStagingUrl' is refused (it holds a user name or password)"));
}

// A region stored before its addresses were judged is not used; the file stays.
TEST_F(UrlTrustTest, AStoredRegionThatBreaksTheRuleIsNotUsed)
{
    RegionStore_Save("http://10.9.8.7/lobby", "https://api.example.test");
    gOnlineStore = COnlineStore();
    RegionStore_Load();
    EXPECT_TRUE(gOnlineStore.gameUrl.IsEmpty());
    EXPECT_TRUE(gOnlineStore.apiUrl.IsEmpty());
    EXPECT_TRUE(mLog.Has("The stored region is not used"));
    EXPECT_TRUE(Zek::FileExists(mWrite.File("datec.dat").c_str()));

    RegionStore_Save("http://127.0.0.1:9/lobby", "https://api.example.test");
    gOnlineStore = COnlineStore();
    RegionStore_Load();
    EXPECT_STREQ(gOnlineStore.gameUrl.GetBuffer(), "http://127.0.0.1:9/lobby");
}

}  // namespace
