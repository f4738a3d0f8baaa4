// The web view host tells the page how a course download goes: a 4 MB download from a loopback server, with
// the host's Update running as the lobby runs it, reaches the page as "setCourseDownloadProgress(%d)" once
// per whole percent that changed, rising to 100 once the course catalogue lists the downloaded course, and
// its outcome reaches the online log. A download ends with the page that asked for it.

#include "game/online/WebView.h"

#include "engine/core/File.h"
#include "engine/core/Platform.h"
#include "game/online/DownloadWorker.h"
#include "game/online/OnlineClient.h"
#include "game/online/WebKitHeadless.h"
#include "game/screens/CourseCatalog.h"
#include "tests/game/online/CourseArchive.h"
#include "tests/game/online/CourseServers.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A working folder (whose "courses/" the catalogue reads), a user and a common data folder of the test's own,
// the online log in the user's, the download worker running with no result left over.
class WebViewProgressPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(mCwd.Enter("zel_webview_cwd_"));
        Zek::SetDataPaths("", (mUser.Path() + "/").c_str());
        Platform_SetCommonDataFolder((mCommon.Path() + "/").c_str());
        gOnlineClient.OnlineLog().Open(mLogPath.c_str());
        DownloadWorker_Start();
        DownloadWorker_TakeResult(nullptr);
    }
    void TearDown() override
    {
        DownloadWorker_Stop();
        CourseCatalog_Finish();
        gCourseCatalog.Clear();
        gOnlineClient.OnlineLog().Open("/dev/null");
        Platform_SetCommonDataFolder("");
        TestReset_DataPaths();
        ASSERT_NO_FATAL_FAILURE(mCwd.Leave());
    }

    // The host updated as the lobby updates it until the online log has the line.
    bool UpdateUntilLogged(CWebViewHost& host, const std::string& line)
    {
        return WaitFor(
            [&]
            {
                host.Update(0.016f);
                return ReadText(mLogPath).find(line) != std::string::npos;
            },
            std::chrono::seconds(30));
    }

    ScratchCwd mCwd;
    ScratchDir mUser{"zel_webview_user_"};
    ScratchDir mCommon{"zel_webview_common_"};
    std::string mLogPath = mUser.File("online.log");
};
}  // namespace

TEST_F(WebViewProgressPeerTest, DownloadProgressReachesThePageOncePerPercent)
{
    HttpTestServer server;
    const std::string body = CourseArchive(42, "2", 4 * 1024 * 1024);
    const std::string header = "Content-Disposition: attachment; filename=green_hills.qpk\r\n";
    server.AnswerFile(body, header);
    server.AnswerFile(body, header);

    CWebViewHost host;
    host.SetKit(new CWebKitHeadless());
    host.Start("http://127.0.0.1:9/lobby", nullptr);
    host.Update(0.016f);  // nothing downloaded yet: nothing told
    ASSERT_TRUE(DownloadWorker_Request((server.Url() + "/files/42").c_str()));
    ASSERT_TRUE(UpdateUntilLogged(host, "Course download complete: green_hills.qpk \n"));
    host.Update(0.016f);  // the last progress, in case the result came first
    host.Stop();
    DownloadWorker_Stop();

    const std::string text = ReadText(mLogPath);
    std::vector<int> told;
    const std::regex call("JS Call: setCourseDownloadProgress\\((\\d+)\\) \n");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it)
        told.push_back(std::stoi((*it)[1].str()));
    ASSERT_FALSE(told.empty()) << text;
    for (size_t i = 1; i < told.size(); ++i)
        EXPECT_GT(told[i], told[i - 1]) << "each whole percent is told once, rising";
    EXPECT_EQ(told.back(), 100);
    EXPECT_LE(told.size(), 100u);
}

// A download that fails (here: an answer over the size limit) is told to the page through the same call, with
// -1, after which nothing more is told.
TEST_F(WebViewProgressPeerTest, AFailedDownloadIsToldToThePage)
{
    DownloadWorker_SetMaxMB(1);

    HttpTestServer server;
    server.AnswerFile(std::string(2 * 1024 * 1024, 'x'), "Content-Disposition: attachment; filename=big.qpk\r\n");

    CWebViewHost host;
    host.SetKit(new CWebKitHeadless());
    host.Start("http://127.0.0.1:9/lobby", nullptr);
    host.Update(0.016f);
    ASSERT_TRUE(DownloadWorker_Request((server.Url() + "/files/43").c_str()));
    ASSERT_TRUE(UpdateUntilLogged(host, "Course download failed \n"));
    for (int frame = 0; frame < 3; ++frame)
        host.Update(0.016f);
    host.Stop();
    DownloadWorker_Stop();
    DownloadWorker_SetMaxMB(kDownloadDefaultMaxMB);

    const std::string text = ReadText(mLogPath);
    const size_t told = text.find("JS Call: setCourseDownloadProgress(-1) \n");
    EXPECT_NE(told, std::string::npos) << text;
    EXPECT_EQ(text.find("JS Call: setCourseDownloadProgress", told + 1), std::string::npos) << text;
    EXPECT_EQ(std::filesystem::exists(mCommon.Path() + "/Halvek/Golf/download/big.qpk"), false);
}

// Each download that succeeds tells the page 100, also when the one before it ended at 100 and the page saw
// none of the second one's progress (the host updated only once it had ended); two asked at once are told in
// turn, each end on a call of its own.
TEST_F(WebViewProgressPeerTest, EveryDownloadThatSucceedsTellsThePage100)
{
    HttpTestServer server;
    int id = 0;
    for (const char* name : {"one.qpk", "two.qpk", "three.qpk", "four.qpk"})
    {
        const std::string header = std::string("Content-Disposition: attachment; filename=") + name + "\r\n";
        server.AnswerFile(CourseArchive(++id, "2", 100000), header);
        server.AnswerFile(CourseArchive(id, "2", 100000), header);
    }

    CWebViewHost host;
    host.SetKit(new CWebKitHeadless());
    host.Start("http://127.0.0.1:9/lobby", nullptr);
    host.Update(0.016f);
    for (const char* path : {"/files/1", "/files/2"})
    {
        ASSERT_TRUE(DownloadWorker_Request((server.Url() + path).c_str()));
        ASSERT_TRUE(WaitFor([] { return DownloadWorker_Waiting() == 0; }, std::chrono::seconds(30)));
    }
    ASSERT_TRUE(UpdateUntilLogged(host, "Course download complete: two.qpk \n"));
    ASSERT_TRUE(DownloadWorker_Request((server.Url() + "/files/3").c_str()));
    ASSERT_TRUE(DownloadWorker_Request((server.Url() + "/files/4").c_str()));
    ASSERT_TRUE(UpdateUntilLogged(host, "Course download complete: four.qpk \n"));
    for (int frame = 0; frame < 3; ++frame)
        host.Update(0.016f);
    host.Stop();
    DownloadWorker_Stop();

    const std::string text = ReadText(mLogPath);
    std::vector<int> told;
    const std::regex call("JS Call: setCourseDownloadProgress\\((-?\\d+)\\) \n");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it)
        told.push_back(std::stoi((*it)[1].str()));
    EXPECT_EQ(std::count(told.begin(), told.end(), 100), 4) << text;
    EXPECT_EQ(std::count(told.begin(), told.end(), -1), 0) << text;
    // The ends in the order of the asks.
    size_t at = 0;
    for (const char* name : {"one.qpk", "two.qpk", "three.qpk", "four.qpk"})
    {
        const size_t next = text.find(std::string("Course download complete: ") + name, at);
        EXPECT_NE(next, std::string::npos) << name;
        at = next;
    }
}

// A download belongs to the page that asked for it: the player going offline (the host closes the page), the
// page loaded again, or another page loaded in its place ends the download under way, removes its part, and the
// page shown next hears nothing of it, however long its frames go on; its own download is told to it.
TEST_F(WebViewProgressPeerTest, ADownloadEndsWithThePageThatAskedForIt)
{
    DownloadWorker_SetMinRate(1, 600);  // the dripping server is not broken off as too slow here
    const std::string lobby = "http://127.0.0.1:9/lobby";
    enum Way
    {
        GOES_OFFLINE,  // closed, then the lobby opened again
        LOADED_AGAIN,  // loaded again in place (a failed page, at the next healthy answer)
        ANOTHER_PAGE,  // the host loads another address in its place (a new region's page)
    };
    const struct
    {
        const char* what;
        Way way;
    } rows[] = {
        {"the player goes offline", GOES_OFFLINE},
        {"the page is loaded again", LOADED_AGAIN},
        {"another page takes its place", ANOTHER_PAGE},
    };
    const std::string download = mCommon.Path() + "/Halvek/Golf/download/";
    const std::string told = "JS Call: setCourseDownloadProgress(";
    int id = 50;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        CWebViewHost host;
        host.SetKit(new CWebKitHeadless());
        host.Start(lobby.c_str(), nullptr);
        PacedServer server("dripping.qpk", std::string(10000, 'd'), 10);
        ASSERT_TRUE(DownloadWorker_Request((server.Url() + "/files/dripping").c_str()));
        // The page that asked hears it go.
        const size_t start = ReadText(mLogPath).size();
        ASSERT_TRUE(WaitFor(
            [&]
            {
                host.Update(0.016f);
                return ReadText(mLogPath).find(told, start) != std::string::npos;
            },
            std::chrono::seconds(30)));
        ASSERT_TRUE(std::filesystem::exists(download + "dripping.qpk.part"));

        switch (row.way)
        {
        case GOES_OFFLINE:
            host.Close("the game went to \"MainMenu\"");
            host.Start(lobby.c_str(), nullptr);
            break;
        case LOADED_AGAIN:
            host.Reopen(lobby.c_str());
            break;
        case ANOTHER_PAGE:
            host.Start("http://127.0.0.1:9/region-two/lobby", nullptr);
            break;
        }
        const size_t gone = ReadText(mLogPath).size();
        EXPECT_EQ(DownloadWorker_Waiting(), 0);
        ASSERT_TRUE(WaitFor([&] { return !std::filesystem::exists(download + "dripping.qpk.part"); },
                            std::chrono::seconds(20)));
        const size_t sent = server.Sent();
        EXPECT_LT(sent, size_t(10000));
        // The next page's frames: nothing of the download that went.
        for (int frame = 0; frame < 50; ++frame)
        {
            host.Update(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(ReadText(mLogPath).find(told, gone), std::string::npos) << ReadText(mLogPath).substr(gone);
        EXPECT_TRUE(std::filesystem::is_empty(download));

        // Its own download is told to it, to the end.
        HttpTestServer own;
        const std::string name = "own" + std::to_string(id) + ".qpk";
        own.AnswerFile(CourseArchive(id), "Content-Disposition: attachment; filename=" + name + "\r\n");
        own.AnswerFile(CourseArchive(id), "Content-Disposition: attachment; filename=" + name + "\r\n");
        ASSERT_TRUE(DownloadWorker_Request((own.Url() + "/files/own").c_str()));
        ASSERT_TRUE(UpdateUntilLogged(host, "Course download complete: " + name + " \n"));
        host.Update(0.016f);
        EXPECT_NE(ReadText(mLogPath).find(told + "100) \n", gone), std::string::npos);
        host.Stop();
        std::filesystem::remove(download + name);
        ++id;
    }
    DownloadWorker_SetMinRate(0, 0);
}
