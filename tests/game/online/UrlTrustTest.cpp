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

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace
{

struct AddressCase
{
    const char* url;
    UrlVerdict verdict;
    const char* origin;   // as the trusted origins hold it; "" when refused
    const char* address;  // the address every caller then uses; "" when refused
};

// The addresses of the table, with libcurl's reading of each. Spellings that two readers could take for
// different hosts become one address; the engine reports a page of it with the same origin.
const AddressCase kAddresses[] = {
    {"https://x", URL_TRUSTED, "https://x:443", "https://x"},
    {"https://x/", URL_TRUSTED, "https://x:443", "https://x"},
    {"https://x?q", URL_TRUSTED, "https://x:443", "https://x/?q"},
    {"http://127.0.0.1:9", URL_TRUSTED, "http://127.0.0.1:9", "http://127.0.0.1:9"},
    {"http://[::1]:9", URL_TRUSTED, "http://[::1]:9", "http://[::1]:9"},
    {"http://LOCALHOST:8080/lobby", URL_TRUSTED, "http://localhost:8080", "http://localhost:8080/lobby"},
    {"HTTPS://Game.Example.Test/a/b?c#d", URL_TRUSTED, "https://game.example.test:443",
     "https://game.example.test/a/b?c#d"},
    // One slash after the scheme: libcurl reads the host all the same, and the address used says so.
    {"http:/127.0.0.1:8701", URL_TRUSTED, "http://127.0.0.1:8701", "http://127.0.0.1:8701"},
    {"https:/game.example.test/lobby", URL_TRUSTED, "https://game.example.test:443", "https://game.example.test/lobby"},
    {"http:///127.0.0.1:9/", URL_TRUSTED, "http://127.0.0.1:9", "http://127.0.0.1:9"},
    // Backslashes, which a browser reads as slashes: no address to libcurl, so none to the game.
    {"http:\\\\127.0.0.1:8701", URL_UNPARSABLE, "", ""},
    {"http:\\127.0.0.1:8701/", URL_UNPARSABLE, "", ""},
    {"https:\\\\game.example.test\\lobby", URL_UNPARSABLE, "", ""},
    // Numeric forms of the loopback address are written out in full.
    {"http://127.1:8701", URL_TRUSTED, "http://127.0.0.1:8701", "http://127.0.0.1:8701"},
    {"http://2130706433:9/a", URL_TRUSTED, "http://127.0.0.1:9", "http://127.0.0.1:9/a"},
    {"http://0x7f.1:9/", URL_TRUSTED, "http://127.0.0.1:9", "http://127.0.0.1:9"},
    {"http://0177.0.0.1:9/", URL_TRUSTED, "http://127.0.0.1:9", "http://127.0.0.1:9"},
    {"http://%31%32%37.0.0.1:9/", URL_TRUSTED, "http://127.0.0.1:9", "http://127.0.0.1:9"},
    {"http://[0:0::1]:9/", URL_TRUSTED, "http://[::1]:9", "http://[::1]:9"},
    // Default ports go from the address and stay in the origin.
    {"https://game.example.test:443/", URL_TRUSTED, "https://game.example.test:443", "https://game.example.test"},
    {"http://localhost:80/", URL_TRUSTED, "http://localhost:80", "http://localhost"},
    {"https://game.example.test:0443/", URL_TRUSTED, "https://game.example.test:443", "https://game.example.test"},
    {"https://game.example.test:8443/", URL_TRUSTED, "https://game.example.test:8443",
     "https://game.example.test:8443"},
    // A trailing dot names another origin to the engine: kept, and no loopback name with it.
    {"https://game.example.test./", URL_TRUSTED, "https://game.example.test.:443", "https://game.example.test."},
    {"http://localhost.:9/", URL_CLEARTEXT, "", ""},
    {"http://127.0.0.1.:9/", URL_CLEARTEXT, "", ""},
    {"http://[::ffff:127.0.0.1]:9/", URL_CLEARTEXT, "", ""},
    // An international name only in its ASCII form, as the engine spells a page's origin.
    {"https://xn--bcher-kva.example/", URL_TRUSTED, "https://xn--bcher-kva.example:443",
     "https://xn--bcher-kva.example"},
    {"https://bücher.example/", URL_UNPARSABLE, "", ""},
    {"https://b%C3%BCcher.example/", URL_UNPARSABLE, "", ""},
    {"https://game.example.test/a/../b/./c", URL_TRUSTED, "https://game.example.test:443",
     "https://game.example.test/b/c"},
    // The text before '@' is user info: libcurl connects to 10.9.9.9.
    {"http://localhost:1@10.9.9.9:8080/", URL_USER_INFO, "", ""},
    {"https://evil.test\\@game.example.test/", URL_USER_INFO, "", ""},
    {"http://127.0.0.1.nip.io/", URL_CLEARTEXT, "", ""},
    {"http://127.0.0.1%2eevil.test/", URL_CLEARTEXT, "", ""},
    {"http://127.0.0.1:9@nip.io/", URL_USER_INFO, "", ""},
    {"http://10.9.8.7/", URL_CLEARTEXT, "", ""},
    {"http://[::2]:9/", URL_CLEARTEXT, "", ""},
    {"http://localhost.example.test/", URL_CLEARTEXT, "", ""},
    {"file:///etc/passwd", URL_NOT_WEB, "", ""},
    {"javascript:alert(document.cookie)", URL_UNPARSABLE, "", ""},
    {"ftp://127.0.0.1/a.qpk", URL_NOT_WEB, "", ""},
    {"https://user:pw@x/", URL_USER_INFO, "", ""},
    {"https://user@x/", URL_USER_INFO, "", ""},
    {"https://:pw@x/", URL_USER_INFO, "", ""},
    {"game.example.test/lobby", URL_UNPARSABLE, "", ""},
    {"null", URL_UNPARSABLE, "", ""},
    {"", URL_UNPARSABLE, "", ""},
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
        cJSON* command = cJSON_CreateObject();
        cJSON_AddStringToObject(command, "action", "setRegion");
        cJSON* settings = cJSON_AddObjectToObject(command, "settings");
        cJSON_AddStringToObject(settings, "gameUrl", gameUrl.c_str());
        cJSON_AddStringToObject(settings, "apiUrl", apiUrl.c_str());
        char* printed = cJSON_PrintUnformatted(command);
        const std::string json = printed;
        cJSON_free(printed);
        cJSON_Delete(command);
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
        Zek::CStrL origin, address;
        EXPECT_EQ(UrlTrust_Judge(c.url, &origin, &address), c.verdict) << c.url;
        EXPECT_STREQ(origin.GetBuffer(), c.origin) << c.url;
        EXPECT_STREQ(address.GetBuffer(), c.address) << c.url;
        EXPECT_STREQ(UrlTrust_Address(c.url).GetBuffer(), c.address) << c.url;
        EXPECT_EQ(UrlTrust_IsTrusted(c.url), c.verdict == URL_TRUSTED) << c.url;
        EXPECT_EQ(UrlTrust_Reason(c.verdict)[0] == 0, c.verdict == URL_TRUSTED) << c.url;
        if (c.verdict != URL_TRUSTED)
            continue;
        // The address used is judged as it was: the same verdict, origin and address again.
        Zek::CStrL again, originAgain;
        EXPECT_EQ(UrlTrust_Judge(address.GetBuffer(), &originAgain, &again), URL_TRUSTED) << c.url;
        EXPECT_STREQ(again.GetBuffer(), c.address) << c.url;
        EXPECT_STREQ(originAgain.GetBuffer(), c.origin) << c.url;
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
        const Zek::CStrL origin = UrlTrust_Origin(c.url);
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
            EXPECT_STREQ(gOnlineStore.gameUrl.GetBuffer(), c.address);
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

        // The client reads a text without a scheme as a host over https, which it would connect to.
        if (trusted || UrlTrust_Judge(c.url, nullptr, nullptr, URL_BARE_HOST_HTTPS) == URL_TRUSTED)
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

// Each spelling of this machine's address is used as the judge read it, by every place that takes one: the
// client's requests and health, a download, the game site of the settings (whose pages the engine reports
// at the rebuilt address), and a region the page stores (kept, loaded and connected to as rebuilt). A
// spelling the judge cannot read reaches nothing.
TEST_F(UrlTrustTest, EachSpellingOfALoopbackAddressIsUsedAsItWasJudged)
{
    HttpTestServer server;
    const std::string port = std::to_string(server.Port());
    const std::string spellings[] = {
        "http:/127.0.0.1:" + port,   "http:///127.0.0.1:" + port, "http://127.1:" + port,
        "http://2130706433:" + port, "http://0x7f.1:" + port,     "HTTP://LOCALHOST:" + port,
    };
    DownloadWorker_Start();
    for (const std::string& spelling : spellings)
    {
        SCOPED_TRACE(spelling);
        const std::string address = UrlTrust_Address(spelling.c_str()).GetBuffer();
        EXPECT_EQ(address.rfind("http://", 0), 0u) << address;
        EXPECT_EQ(address.find('/', 7), std::string::npos) << address;
        const std::string site = address;
        server.Clear();

        // The client: the endpoint is the rebuilt address, and its requests arrive.
        gOnlineClient.Connect(spelling.c_str());
        EXPECT_STREQ(gOnlineClient.GetUrl().GetBuffer(), site.c_str());
        Zek::CStr response;
        server.Answer("{}");
        EXPECT_TRUE(gOnlineClient.Request("/storage/health.json", "", response, "token", ONLINE_GET, true));
        // A download from the same spelling.
        const std::string header = "Content-Disposition: attachment; filename=spelled.qpk\r\n";
        server.AnswerFile("course", header);
        server.AnswerFile("course", header);
        ASSERT_TRUE(DownloadWorker_Request((spelling + "/files/7").c_str()));
        DownloadResult result = DOWNLOAD_NONE;
        ASSERT_TRUE(WaitFor([&] { return (result = DownloadWorker_TakeResult(nullptr)) != DOWNLOAD_NONE; },
                            std::chrono::seconds(20)));
        EXPECT_EQ(result, DOWNLOAD_COMPLETE);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].path, "/storage/health.json");
        EXPECT_EQ(requests[1].path, "/files/7");
        EXPECT_EQ(requests[2].path, "/files/7");

        // The game site of the settings: kept rebuilt, and its pages (as the engine reports them) may call.
        Zek::CXmlDocument doc;
        Zek::CXmlNode* root = doc.Parse(Zek::CStr(("<root OnlineServiceUrl=\"" + spelling + "\"/>").c_str()));
        ASSERT_NE(root, nullptr);
        OnlineSettings_Read(root);
        EXPECT_STREQ(gOnlineServiceUrl.GetBuffer(), site.c_str());
        JsBridge_RunPending();
        const std::string picker = address + "/region-picker";
        EXPECT_TRUE(JsBridge_IsAllowedPage(picker.c_str()));

        // A region the page stores: saved, loaded and connected to as rebuilt.
        const std::string json = "{\"action\": \"setRegion\", \"settings\": {\"gameUrl\": \"" + spelling +
                                 "/lobby\", \"apiUrl\": \"" + spelling + "\"}}";
        const char* args[] = {json.c_str()};
        Zek::CStrL answer;
        EXPECT_TRUE(JsBridge_Call(picker.c_str(), "GameCommand", 1, args, answer));
        EXPECT_STREQ(gOnlineStore.gameUrl.GetBuffer(), (address + "/lobby").c_str());
        EXPECT_STREQ(gOnlineStore.apiUrl.GetBuffer(), address.c_str());
        gOnlineStore = COnlineStore();
        RegionStore_Load();
        EXPECT_STREQ(gOnlineStore.apiUrl.GetBuffer(), address.c_str());
        // A region stored in the given spelling (as an earlier version kept it) loads rebuilt too.
        RegionStore_Save((spelling + "/lobby").c_str(), spelling.c_str());
        RegionStore_Load();
        EXPECT_STREQ(gOnlineStore.gameUrl.GetBuffer(), (address + "/lobby").c_str());
        EXPECT_STREQ(gOnlineStore.apiUrl.GetBuffer(), address.c_str());
        gOnlineClient.Connect(gOnlineStore.apiUrl.GetBuffer());
        server.Clear();
        server.Answer(R"({"success": true})");
        EXPECT_TRUE(gOnlineClient.Request("/v1/rounds/1/pending-strokes", "{}", response, "token", ONLINE_POST, true));
        EXPECT_EQ(server.Requests().size(), 1u);
        gOnlineStore = COnlineStore();
        gOnlineServiceUrl = "http://127.0.0.1:9";
        JsBridge_RunPending();
    }

    // Backslashes, which a browser reads as slashes, are no address to the judge: nothing is sent anywhere.
    server.Clear();
    for (const std::string& spelling : {"http:\\\\127.0.0.1:" + port, "http:\\127.0.0.1:" + port})
    {
        SCOPED_TRACE(spelling);
        gOnlineClient.Connect(spelling.c_str());
        Zek::CStr response;
        EXPECT_FALSE(gOnlineClient.Request("/storage/health.json", "", response, "token", ONLINE_GET, true));
        ASSERT_TRUE(DownloadWorker_Request((spelling + "/files/7").c_str()));
        DownloadResult result = DOWNLOAD_NONE;
        ASSERT_TRUE(WaitFor([&] { return (result = DownloadWorker_TakeResult(nullptr)) != DOWNLOAD_NONE; },
                            std::chrono::seconds(20)));
        EXPECT_EQ(result, DOWNLOAD_FAILED);
        SetRegion(spelling + "/lobby", spelling);
        EXPECT_FALSE(gOnlineStore.regionChanged);
    }
    EXPECT_TRUE(server.Requests().empty());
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
