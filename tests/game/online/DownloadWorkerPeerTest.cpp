// The download worker against the loopback test server: the file lands in the download folder under the
// name the answer gives, progress rises to 1, names that would leave the folder or are no course archive
// are refused, and a transfer that breaks off leaves no file under the final name. The page hears a download's
// 100 once the course catalogue lists its course.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "engine/core/File.h"
#include "engine/core/Platform.h"
#include "engine/core/Xml.h"
#include "game/online/DownloadWorker.h"
#include "game/online/JsBridge.h"
#include "game/online/OnlineClient.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/GameGlobals.h"
#include "game/screens/StateBase.h"
#include "tests/game/online/CourseArchive.h"
#include "tests/game/online/CourseServers.h"
#include "tests/game/online/PageCall.h"
#include "tests/support/FullDisk.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

namespace
{
// A course server of its own on 127.0.0.1 whose answers may leave their length out: the headers name the
// file; the body of `size` bytes goes in chunks ("Transfer-Encoding: chunked") unless announced is set, when
// it goes with its "Content-Length". A HEAD request gets the headers alone, without a length.
class ChunkedServer : public LoopbackServer
{
public:
    ChunkedServer(size_t size, bool announced) : mSize(size), mAnnounced(announced) { Start([this] { Serve(); }); }
    ~ChunkedServer() { Stop(); }
    // Body bytes sent before the client went away.
    size_t Sent() const { return mSent.load(); }

private:
    void Serve()
    {
        while (!mStop)
        {
            std::string request;
            const int fd = AcceptRequest(mListen, mStop, request);
            if (fd < 0)
                continue;
            const bool head = request.rfind("HEAD ", 0) == 0;
            std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                 "Content-Disposition: attachment; filename=big.qpk\r\nConnection: close\r\n";
            if (head)
                answer += "\r\n";
            else if (mAnnounced)
                answer += "Content-Length: " + std::to_string(mSize) + "\r\n\r\n";
            else
                answer += "Transfer-Encoding: chunked\r\n\r\n";
            bool open = send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) == ssize_t(answer.size());
            const std::string piece(65536, 'z');
            char size[32];
            std::snprintf(size, sizeof(size), "%zx\r\n", piece.size());
            for (size_t sent = 0; !head && open && !mStop && sent < mSize; sent += piece.size())
            {
                if (!mAnnounced)
                    open = send(fd, size, std::strlen(size), MSG_NOSIGNAL) > 0;
                open = open && send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) == ssize_t(piece.size());
                if (!mAnnounced)
                    open = open && send(fd, "\r\n", 2, MSG_NOSIGNAL) == 2;
                if (open)
                    mSent += piece.size();
            }
            if (!head && open && !mAnnounced)
                send(fd, "0\r\n\r\n", 5, MSG_NOSIGNAL);
            close(fd);
        }
    }

    size_t mSize;
    bool mAnnounced;
    std::atomic<size_t> mSent{0};
};

// What the page is told, as the web view host asks the news every frame (its calls always taken at once),
// after the frame has taken a finished scan of the course folders.
struct PageNews
{
    CDownloadNews news;
    std::vector<int> told;                 // every call, in order
    std::vector<DownloadResult> outcomes;  // every end and refusal, in order
    std::vector<std::string> names;        // the stored files' names, in order

    void Frame()
    {
        PageFrame();
        CDownloadNews::Item item;
        while (news.Next(item))
        {
            if (item.outcome != DOWNLOAD_NONE)
                outcomes.push_back(item.outcome);
            if (item.outcome == DOWNLOAD_COMPLETE)
                names.push_back(item.fileName.GetBuffer());
            if (item.tell)
                told.push_back(item.percent);
        }
    }
    // Frames until count outcomes have been told, at most the cap.
    bool Until(size_t count)
    {
        return WaitFor(
            [&]
            {
                Frame();
                return outcomes.size() >= count;
            },
            std::chrono::seconds(60));
    }
    int Told(int percent) const { return int(std::count(told.begin(), told.end(), percent)); }
};

class DownloadWorkerPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The course catalogue reads "courses/" of the working folder.
        ASSERT_NO_FATAL_FAILURE(mCwd.Enter("zel_dl_cwd_"));
        Zek::SetDataPaths("", (mUser.Path() + "/").c_str());
        Platform_SetCommonDataFolder((mCommon.Path() + "/").c_str());
        gDebugLogs = true;
        gOnlineClient.Reset();
        gOnlineClient.Connect(mServer.Url().c_str());
        DownloadWorker_Start();
        DownloadWorker_TakeResult(nullptr);
        mLog.Start();
    }
    void TearDown() override
    {
        DownloadWorker_Stop();
        CourseCatalog_Finish();
        gCourseCatalog.Clear();
        gCourseIndex = -1;
        JsBridge_Reset();
        DownloadWorker_SetMaxMB(kDownloadDefaultMaxMB);
        DownloadWorker_SetFolderMaxMB(kDownloadDefaultFolderMaxMB);
        DownloadWorker_SetKeepFreeMB(kDownloadDefaultKeepFreeMB);
        DownloadWorker_SetMinRate(0, 0);
        mLog.Stop();
        gOnlineClient.Reset();
        gDebugLogs = false;
        Platform_SetCommonDataFolder("");
        TestReset_DataPaths();
        ASSERT_NO_FATAL_FAILURE(mCwd.Leave());
    }

    std::string Folder() const { return mCommon.Path() + "/Halvek/Golf/download/"; }

    // Asks for the address and waits for the worker to finish it.
    DownloadResult Download(const std::string& address, Zek::CStr* name = nullptr)
    {
        EXPECT_TRUE(DownloadWorker_Request(address.c_str()));
        DownloadResult result = DOWNLOAD_NONE;
        EXPECT_TRUE(WaitFor([&] { return (result = DownloadWorker_TakeResult(name)) != DOWNLOAD_NONE; },
                            std::chrono::seconds(30)));
        return result;
    }

    std::string DownloadLog() const
    {
        std::ifstream in(mUser.File("curl.log"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::vector<std::string> FilesInFolder() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(Folder(), error))
            names.push_back(entry.path().filename().string());
        return names;
    }

    ScratchCwd mCwd;
    ScratchDir mUser{"zel_dl_user_"};
    ScratchDir mCommon{"zel_dl_common_"};
    HttpTestServer mServer;
    LogCapture mLog;
};

std::string Body(size_t size)
{
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i)
        body[i] = char('A' + i * 7 % 26);
    return body;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

TEST_F(DownloadWorkerPeerTest, SavesUnderTheNameOfTheHeaderWithProgressToOne)
{
    const std::string body = Body(4 * 1024 * 1024);
    const std::string header = "Content-Disposition: attachment; filename=green_hills.qpk\r\n";
    mServer.AnswerFile(body, header);
    mServer.AnswerFile(body, header);
    ASSERT_TRUE(DownloadWorker_Request((mServer.Url() + "/files/42?signature=s3cret").c_str()));

    // The page is told each whole percentage once (the web view's rule): watch them as it would.
    std::set<int> percentages;
    DownloadResult result = DOWNLOAD_NONE;
    Zek::CStr name;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            percentages.insert(int(DownloadWorker_GetProgress() * 100.0f));
            return (result = DownloadWorker_TakeResult(&name)) != DOWNLOAD_NONE;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(result, DOWNLOAD_COMPLETE);
    EXPECT_STREQ(name.GetBuffer(), "green_hills.qpk");
    EXPECT_FLOAT_EQ(DownloadWorker_GetProgress(), 1.0f);
    percentages.insert(int(DownloadWorker_GetProgress() * 100.0f));
    EXPECT_LE(percentages.size(), 101u);
    EXPECT_EQ(*percentages.rbegin(), 100);

    EXPECT_EQ(ReadFile(Folder() + "green_hills.qpk"), body);
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"green_hills.qpk"});

    // The name is learnt from the headers alone: nothing is fetched twice.
    const auto requests = mServer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].verb, "HEAD");
    EXPECT_EQ(requests[0].path, "/files/42?signature=s3cret");
    EXPECT_EQ(requests[1].verb, "GET");

    const std::string log = DownloadLog();
    // The address's query (a signed address's credentials) stays out of the trace.
    EXPECT_NE(log.find("Start download " + mServer.Url() + "/files/42?**** \n"), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
    EXPECT_NE(log.find("File name green_hills.qpk \n"), std::string::npos) << log;
    EXPECT_NE(log.find("File length 4194304.000000 \n"), std::string::npos) << log;
    EXPECT_NE(log.find("Download complete \n"), std::string::npos) << log;
}

TEST_F(DownloadWorkerPeerTest, NamesFromTheServerAreChecked)
{
    const struct
    {
        const char* line;
        const char* name;  // empty: refused
    } cases[] = {
        {"Content-Disposition: attachment; filename=plain.qpk\r\n", "plain.qpk"},
        {"Content-Disposition: attachment; filename=\"quoted name.qpk\"\r\n", "quoted name.qpk"},
        {"Content-Disposition: attachment; filename=\"q.qpk\"; size=12\r\n", "q.qpk"},
        {"Content-Disposition: attachment; filename=upper.QPK\n", "upper.QPK"},
        {"Content-Disposition: attachment; filename=../../escape.qpk\r\n", ""},
        {"Content-Disposition: attachment; filename=\"..\\\\escape.qpk\"\r\n", ""},
        {"Content-Disposition: attachment; filename=/etc/evil.qpk\r\n", ""},
        {"Content-Disposition: attachment; filename=sub/dir.qpk\r\n", ""},
        {"Content-Disposition: attachment; filename=C:evil.qpk\r\n", ""},
        {"Content-Disposition: attachment; filename=notes.txt\r\n", ""},
        {"Content-Disposition: attachment; filename=.qpk\r\n", ""},
        {"Content-Disposition: attachment; filename=.hidden.qpk\r\n", ""},
        {"Content-Disposition: attachment; filename=\"\"\r\n", ""},
        {"Content-Disposition: attachment; filename=a\x01.qpk\r\n", ""},
        {"content-disposition: attachment; filename=lower.qpk\r\n", ""},
    };
    for (const auto& c : cases)
    {
        const Zek::CStr name = Download_FileNameFromHeader(c.line, int(std::strlen(c.line)));
        EXPECT_STREQ(name.GetBuffer(), c.name) << c.line;
    }

    // End to end: a traversal writes nothing, in the folder or above it.
    const std::string body = Body(1000);
    const std::string evil = "Content-Disposition: attachment; filename=\"../../escape.qpk\"\r\n";
    mServer.AnswerFile(body, evil);
    mServer.AnswerFile(body, evil);
    EXPECT_EQ(Download(mServer.Url() + "/evil"), DOWNLOAD_FAILED);
    EXPECT_TRUE(FilesInFolder().empty());
    EXPECT_FALSE(std::filesystem::exists(mCommon.Path() + "/Halvek/escape.qpk"));
    EXPECT_FALSE(std::filesystem::exists(mCommon.Path() + "/Halvek/Golf/escape.qpk"));
    EXPECT_TRUE(mLog.Has("the file name the server gave is refused"));
    // The body was never asked for.
    EXPECT_EQ(mServer.Requests().size(), 1u);

    // A quoted name is stored without its quotes.
    mServer.Clear();
    const std::string quoted = "Content-Disposition: attachment; filename=\"my course.qpk\"\r\n";
    mServer.AnswerFile(body, quoted);
    mServer.AnswerFile(body, quoted);
    EXPECT_EQ(Download(mServer.Url() + "/q"), DOWNLOAD_COMPLETE);
    EXPECT_EQ(ReadFile(Folder() + "my course.qpk"), body);

    // An answer without the header names nothing: the earlier name is not reused.
    mServer.Clear();
    mServer.AnswerFile(body, "");
    EXPECT_EQ(Download(mServer.Url() + "/anonymous"), DOWNLOAD_FAILED);
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"my course.qpk"});
    EXPECT_NE(DownloadLog().find("Download failed \n"), std::string::npos);
}

TEST_F(DownloadWorkerPeerTest, BrokenTransfersLeaveNoFile)
{
    const std::string body = Body(200000);
    const std::string header = "Content-Disposition: attachment; filename=half.qpk\r\n";
    const struct
    {
        const char* name;
        int status;
        size_t sent;
    } cases[] = {
        {"the server closes halfway", 200, 100000},
        {"the server closes before the body", 200, 0},
        {"an error status with a full body", 500, std::string::npos},
        {"not found", 404, std::string::npos},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mServer.Clear();
        mServer.AnswerFile(body, header);
        mServer.AnswerFile(body, header, c.status, c.sent);
        EXPECT_EQ(Download(mServer.Url() + "/half"), DOWNLOAD_FAILED);
        EXPECT_TRUE(FilesInFolder().empty()) << FilesInFolder().size();
    }
    // A refused first answer stops before the body.
    mServer.Clear();
    mServer.AnswerFile(body, header, 403);
    EXPECT_EQ(Download(mServer.Url() + "/forbidden"), DOWNLOAD_FAILED);
    EXPECT_EQ(mServer.Requests().size(), 1u);
    EXPECT_EQ(DownloadLog().find("Download complete"), std::string::npos);
    // No server at all.
    EXPECT_EQ(Download("http://127.0.0.1:1/none"), DOWNLOAD_FAILED);
    EXPECT_TRUE(FilesInFolder().empty());
}

TEST_F(DownloadWorkerPeerTest, AddressesAreChecked)
{
    const std::string longAddress = mServer.Url() + "/" + std::string(300, 'a');
    EXPECT_FALSE(DownloadWorker_Request(longAddress.substr(0, 256).c_str()));
    EXPECT_FALSE(DownloadWorker_Request(""));
    EXPECT_FALSE(DownloadWorker_Request(nullptr));
    EXPECT_TRUE(mLog.Has("Download refused: the address has 256 characters"));
    // The page hears of the refusals as of one failed download.
    EXPECT_EQ(DownloadWorker_TakeResult(nullptr), DOWNLOAD_FAILED);
    EXPECT_EQ(DownloadWorker_TakeResult(nullptr), DOWNLOAD_NONE);
    // 255 characters are fine (the server answers 404: nothing is stored).
    EXPECT_EQ(Download(longAddress.substr(0, 255)), DOWNLOAD_FAILED);
    // Plain http goes to this machine only; other schemes never.
    for (const char* address : {"http://example.org/a.qpk", "file:///etc/passwd", "ftp://127.0.0.1/a.qpk"})
    {
        EXPECT_EQ(Download(address), DOWNLOAD_FAILED) << address;
    }
    EXPECT_TRUE(mLog.Has("the address is neither https nor this machine's http"));
}

// Run under ThreadSanitizer in the sanitizer build: the worker starts, serves two requests one after the
// other and stops; it can be started again and stopped while idle.
TEST_F(DownloadWorkerPeerTest, StartsServesTwoAndStops)
{
    ASSERT_TRUE(DownloadWorker_IsRunning());
    for (const char* name : {"one.qpk", "two.qpk"})
    {
        const std::string header = std::string("Content-Disposition: attachment; filename=") + name + "\r\n";
        mServer.AnswerFile(Body(50000), header);
        mServer.AnswerFile(Body(50000), header);
        EXPECT_EQ(Download(mServer.Url() + "/" + name), DOWNLOAD_COMPLETE) << name;
    }
    EXPECT_EQ(FilesInFolder().size(), 2u);
    DownloadWorker_Stop();
    EXPECT_FALSE(DownloadWorker_IsRunning());
    DownloadWorker_Start();
    DownloadWorker_Start();
    EXPECT_TRUE(DownloadWorker_IsRunning());
    DownloadWorker_Stop();
    // A stop breaks off a download that never ends: with a slow line's window of an hour the download
    // itself would last that long, so a stop that waited for it would not return (the case's time-out).
    DownloadWorker_SetMinRate(1, 3600);
    DownloadWorker_Start();
    mServer.Clear();
    mServer.Hang();
    ASSERT_TRUE(DownloadWorker_Request((mServer.Url() + "/hang").c_str()));
    ASSERT_TRUE(WaitFor([&] { return mServer.Requests().size() == 1u; }, std::chrono::seconds(60)));
    DownloadWorker_Stop();
    EXPECT_FALSE(DownloadWorker_IsRunning());
}

// The size limit: an answer over it leaves no file, whether its length is announced before the body, only
// with the body, or never (a chunked body that is stopped as it passes the limit).
TEST_F(DownloadWorkerPeerTest, AnswersOverTheSizeLimitLeaveNoFile)
{
    EXPECT_EQ(DownloadWorker_GetMaxMB(), 2048);
    DownloadWorker_SetMaxMB(1);
    const size_t over = 3 * 1024 * 1024;

    // Announced in the headers: refused before the body is asked for.
    mServer.AnswerFile(Body(over), "Content-Disposition: attachment; filename=big.qpk\r\n");
    EXPECT_EQ(Download(mServer.Url() + "/big"), DOWNLOAD_FAILED);
    EXPECT_EQ(mServer.Requests().size(), 1u);
    EXPECT_TRUE(mLog.Has("Download refused: the answer's 3145728 bytes are over the limit of 1 MB"));
    EXPECT_TRUE(FilesInFolder().empty());

    const struct
    {
        const char* name;
        bool announced;  // the body's answer has a length (the headers' answer never)
    } cases[] = {{"a length with the body only", true}, {"no length at all", false}};
    // Far more than the socket buffers hold, so a transfer that goes on to its end shows in what was sent.
    const size_t huge = 256 * 1024 * 1024;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChunkedServer server(huge, c.announced);
        EXPECT_EQ(Download(server.Url() + "/big"), DOWNLOAD_FAILED);
        EXPECT_TRUE(FilesInFolder().empty()) << FilesInFolder().front();
        EXPECT_LT(server.Sent(), huge / 4);
    }
    EXPECT_TRUE(mLog.Has("Download of \"big.qpk\" stopped: the answer passed the limit of 1 MB"));

    // Under the limit the same answer is stored.
    DownloadWorker_SetMaxMB(4);
    ChunkedServer fits(over, false);
    EXPECT_EQ(Download(fits.Url() + "/big"), DOWNLOAD_COMPLETE);
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"big.qpk"});
}

// The three limits are settings: each read from the settings root (missing keeps the value, anything but a
// whole number in its range gives its default with a warning) and written back.
TEST_F(DownloadWorkerPeerTest, TheLimitsAreSettings)
{
    const struct
    {
        const char* name;
        int (*get)();
        int fallback;
        int least;
    } settings[] = {
        {"OnlineDownloadMaxMB", DownloadWorker_GetMaxMB, kDownloadDefaultMaxMB, 1},
        {"OnlineDownloadFolderMaxMB", DownloadWorker_GetFolderMaxMB, kDownloadDefaultFolderMaxMB, 1},
        {"OnlineDownloadKeepFreeMB", DownloadWorker_GetKeepFreeMB, kDownloadDefaultKeepFreeMB, 0},
    };
    const struct
    {
        const char* value;  // null: the attribute is missing
        int megabytes;      // -1: the default; -2: the value before
    } cases[] = {
        {"100", 100}, {nullptr, -2}, {"-5", -1}, {"12x", -1}, {"", -1}, {"4096", 4096}, {"1048577", -1},
    };
    for (const auto& setting : settings)
    {
        int before = setting.get();
        for (const auto& c : cases)
        {
            const std::string xml =
                c.value ? std::string("<root ") + setting.name + "=\"" + c.value + "\"/>" : "<root/>";
            Zek::CXmlDocument doc;
            Zek::CXmlNode* root = doc.Parse(Zek::CStr(xml.c_str()));
            ASSERT_NE(root, nullptr);
            DownloadSettings_Read(root);
            const int expected = c.megabytes == -1 ? setting.fallback : c.megabytes == -2 ? before : c.megabytes;
            EXPECT_EQ(setting.get(), expected) << xml;
            before = setting.get();
        }
        // The least value is taken; one below it is not.
        const std::string least = std::string("<root ") + setting.name + "=\"" + std::to_string(setting.least) + "\"/>";
        Zek::CXmlDocument doc;
        DownloadSettings_Read(doc.Parse(Zek::CStr(least.c_str())));
        EXPECT_EQ(setting.get(), setting.least) << least;
        EXPECT_TRUE(mLog.Has(std::string("Setting '") + setting.name + "' is not a whole number")) << setting.name;
    }
    DownloadWorker_SetMaxMB(4096);
    DownloadWorker_SetFolderMaxMB(300);
    DownloadWorker_SetKeepFreeMB(7);
    Zek::CXmlDocument out(false);
    Zek::CXmlNode* written = out.NewElement("root");
    out.SetRoot(written);
    DownloadSettings_Write(written);
    EXPECT_STREQ(written->GetAttribute("OnlineDownloadMaxMB", ""), "4096");
    EXPECT_STREQ(written->GetAttribute("OnlineDownloadFolderMaxMB", ""), "300");
    EXPECT_STREQ(written->GetAttribute("OnlineDownloadKeepFreeMB", ""), "7");
}

// Downloads that each fit their own limit but together pass what the download folder may hold: every file in
// the folder counts (a user's own too), a file that replaces one of its name counts in its place. One whose
// length is announced is refused before its body; one whose length is not is stopped as it passes. Each with a
// line, the page hearing it failed, and nothing of it left.
TEST_F(DownloadWorkerPeerTest, TheDownloadFolderHoldsNoMoreThanItsTotal)
{
    const size_t mb = 1024 * 1024;
    std::filesystem::create_directories(Folder());
    {
        std::ofstream own(Folder() + "notes.bin", std::ios::binary);
        own << Body(mb);
    }
    const struct
    {
        const char* row;
        const char* name;  // null: a body without a length (ChunkedServer's "big.qpk")
        size_t size;
        int folderMaxMB;
        bool stored;
        const char* line;  // the refusal's line
    } rows[] = {
        {"the first fits", "a.qpk", mb, 3, true, nullptr},
        {"the second fills the folder to its total", "b.qpk", mb, 3, true, nullptr},
        {"a third does not fit", "c.qpk", mb, 3, false,
         "Download refused: the download folder holds 3 MB, and the answer's 1048576 bytes would take it over its 3 MB "
         "(OnlineDownloadFolderMaxMB)"},
        {"a smaller one does not fit either", "d.qpk", 1000, 3, false, "would take it over its 3 MB"},
        {"a file that replaces one of its name counts in its place", "a.qpk", mb, 3, true, nullptr},
        {"no length, no room at all", nullptr, mb, 3, false,
         "Download refused: the download folder holds 3 MB, and an answer of unknown length would take it over"},
        {"no length, room for a part of it", nullptr, 2 * mb, 4, false,
         "Download of \"big.qpk\" stopped: the download folder would pass its 4 MB (OnlineDownloadFolderMaxMB); "
         "nothing is kept"},
    };
    const std::vector<std::string> kept = {"a.qpk", "b.qpk", "notes.bin"};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.row);
        DownloadWorker_SetFolderMaxMB(r.folderMaxMB);
        DownloadResult result = DOWNLOAD_NONE;
        if (r.name)
        {
            const std::string header = std::string("Content-Disposition: attachment; filename=") + r.name + "\r\n";
            mServer.Clear();
            mServer.AnswerFile(Body(r.size), header);
            mServer.AnswerFile(Body(r.size), header);
            result = Download(mServer.Url() + "/files/" + r.name);
            // A refusal comes before the body is asked for.
            EXPECT_EQ(mServer.Requests().size(), r.stored ? 2u : 1u);
        }
        else
        {
            ChunkedServer server(r.size, false);
            result = Download(server.Url() + "/big");
        }
        EXPECT_EQ(result, r.stored ? DOWNLOAD_COMPLETE : DOWNLOAD_FAILED);
        if (r.line)
        {
            EXPECT_TRUE(mLog.Has(r.line)) << mLog.Text();
        }
        std::vector<std::string> files = FilesInFolder();
        std::sort(files.begin(), files.end());
        if (r.stored)
            EXPECT_TRUE(std::find(files.begin(), files.end(), r.name) != files.end());
        else
            EXPECT_EQ(files, kept) << "nothing of a refused file is left";
    }
    EXPECT_EQ(ReadFile(Folder() + "notes.bin"), Body(mb));
}

// A download the game did not end (it was killed, the power went) leaves its temporary file: the next download
// removes it before it counts the folder, so it neither fills the folder nor counts against its total. A
// temporary file another game writes (its lock held) stays, and a download of the same name waits for none:
// it fails, leaving the other's file whole.
TEST_F(DownloadWorkerPeerTest, WhatADownloadEndedHalfwayLeftIsRemovedAndOneBeingWrittenStays)
{
    const size_t mb = 1024 * 1024;
    std::filesystem::create_directories(Folder());
    {
        std::ofstream dead(Folder() + "dead.qpk.part", std::ios::binary);
        dead << Body(mb);
    }
    FILE* live = Platform_OpenLockedWriteFile((Folder() + "live.qpk.part").c_str(), nullptr);
    ASSERT_NE(live, nullptr);
    ASSERT_EQ(std::fwrite(Body(mb / 2).data(), 1, mb / 2, live), mb / 2);
    std::fflush(live);
    DownloadWorker_SetFolderMaxMB(2);

    const struct
    {
        const char* name;
        DownloadResult result;
        const char* line;
    } rows[] = {
        {"a.qpk", DOWNLOAD_COMPLETE, nullptr},
        {"live.qpk", DOWNLOAD_FAILED, "live.qpk.part\" cannot be written (another download writes it)"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        const std::string header = std::string("Content-Disposition: attachment; filename=") + r.name + "\r\n";
        mServer.Clear();
        mServer.AnswerFile(Body(mb), header);
        mServer.AnswerFile(Body(mb), header);
        EXPECT_EQ(Download(mServer.Url() + "/files/" + r.name), r.result);
        if (r.line)
        {
            EXPECT_TRUE(mLog.Has(r.line)) << mLog.Text();
        }
    }
    std::vector<std::string> files = FilesInFolder();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"a.qpk", "live.qpk.part"}));
    EXPECT_EQ(ReadFile(Folder() + "live.qpk.part"), Body(mb / 2));
    EXPECT_NE(DownloadLog().find("Removed 1 unfinished download(s) of an earlier run"), std::string::npos)
        << DownloadLog();
    std::fclose(live);
}

// The free room the game keeps on the disc for its saves and logs ("OnlineDownloadKeepFreeMB"), on a small disc
// of its own: downloads that each fit their own limit but together would take the disc below it are refused
// (the length announced) or stopped (not announced), with a line, and nothing of them is left; the disc keeps
// the room, and a log line still fits.
TEST_F(DownloadWorkerPeerTest, DownloadsLeaveTheFreeRoomTheGameKeeps)
{
    const size_t mb = 1024 * 1024;
    // The worker is the child's alone: a thread does not cross the fork.
    DownloadWorker_Stop();
    for (const char* name : {"one.qpk", "two.qpk", "three.qpk"})
    {
        const std::string header = std::string("Content-Disposition: attachment; filename=") + name + "\r\n";
        mServer.AnswerFile(Body(3 * mb), header);
        mServer.AnswerFile(Body(3 * mb), header);
    }
    ChunkedServer unannounced(3 * mb, false);
    const std::string service = mServer.Url();
    const std::string chunked = unannounced.Url();
    const FullDiskRun run = RunOnSmallDisc(
        "12m",
        [&](const std::string& folder, const std::function<void()>&, FullDiskChecks& checks)
        {
            Platform_SetCommonDataFolder((folder + "/").c_str());
            DownloadWorker_SetKeepFreeMB(4);
            DownloadWorker_Start();
            const auto download = [&](const std::string& address)
            {
                DownloadResult result = DOWNLOAD_NONE;
                checks.Expect(DownloadWorker_Request(address.c_str()), "the request is taken: " + address);
                const bool ended =
                    WaitFor([&] { return (result = DownloadWorker_TakeResult(nullptr)) != DOWNLOAD_NONE; },
                            std::chrono::seconds(30));
                checks.Expect(ended, "the download ends: " + address);
                return result;
            };
            const std::string downloads = folder + "/Halvek/Golf/download/";
            checks.Expect(download(service + "/one") == DOWNLOAD_COMPLETE, "the first 3 MB are stored");
            checks.Expect(download(service + "/two") == DOWNLOAD_COMPLETE, "the second 3 MB are stored");
            checks.Expect(download(service + "/three") == DOWNLOAD_FAILED, "the third would take the disc below 4 MB");
            checks.Expect(download(chunked + "/big") == DOWNLOAD_FAILED, "a body without a length stops at the floor");
            DownloadWorker_Stop();
            std::vector<std::string> files;
            for (const auto& entry : std::filesystem::directory_iterator(downloads))
                files.push_back(entry.path().filename().string());
            std::sort(files.begin(), files.end());
            checks.Expect(files == std::vector<std::string>{"one.qpk", "two.qpk"},
                          "nothing of the refused files is left: " + ::testing::PrintToString(files));
            const std::filesystem::space_info space = std::filesystem::space(folder);
            checks.Expect(space.available >= 4 * mb, "the disc keeps its floor: " + std::to_string(space.available));
            std::ofstream log(folder + "/game.log");
            log << std::string(64 * 1024, 'l');
            log.close();
            checks.Expect(bool(log), "a log line still fits");
        });
    FULL_DISK_REPORT(run);
    EXPECT_TRUE(mLog.Has("Download refused: the answer's 3145728 bytes would leave less than the 4 MB of free room "
                         "the game keeps on the disc for its saves and logs (OnlineDownloadKeepFreeMB"))
        << mLog.Text();
    EXPECT_TRUE(mLog.Has("Download of \"big.qpk\" stopped: the disc came down to the 4 MB of free room the game "
                         "keeps for its saves and logs (OnlineDownloadKeepFreeMB); nothing is kept"))
        << mLog.Text();
}

// A page that asks for a second course while one downloads: the second waits its turn and is fetched, and the
// page hears each one's end. An address already under way or waiting, asked again in another spelling, is
// fetched once.
TEST_F(DownloadWorkerPeerTest, ASecondDownloadAskedWhileOneRunsIsFetchedInItsTurn)
{
    PageNews page;
    PacedServer first("first.qpk", CourseArchive(1), 0);
    ASSERT_TRUE(DownloadWorker_Request((first.Url() + "/files/1").c_str()));
    ASSERT_TRUE(WaitFor([&] { return first.Gets() == 1; }, std::chrono::seconds(20)));

    // While the first one's body is held back.
    const std::string header = "Content-Disposition: attachment; filename=second.qpk\r\n";
    mServer.AnswerFile(CourseArchive(2), header);
    mServer.AnswerFile(CourseArchive(2), header);
    ASSERT_TRUE(DownloadWorker_Request((mServer.Url() + "/files/2").c_str()));
    const std::string port = std::to_string(first.Port());
    EXPECT_TRUE(DownloadWorker_Request(("http:/127.0.0.1:" + port + "/files/1").c_str()));
    EXPECT_TRUE(DownloadWorker_Request(("http://127.1:" + std::to_string(mServer.Port()) + "/files/2").c_str()));
    EXPECT_EQ(DownloadWorker_Waiting(), 2);
    EXPECT_TRUE(mLog.Has("Download of an address already asked for: it is fetched once"));
    page.Frame();
    first.Open();

    ASSERT_TRUE(page.Until(2));
    EXPECT_EQ(page.outcomes, (std::vector<DownloadResult>{DOWNLOAD_COMPLETE, DOWNLOAD_COMPLETE}));
    EXPECT_EQ(page.names, (std::vector<std::string>{"first.qpk", "second.qpk"}));
    EXPECT_EQ(ReadFile(Folder() + "first.qpk"), CourseArchive(1));
    EXPECT_EQ(ReadFile(Folder() + "second.qpk"), CourseArchive(2));
    EXPECT_EQ(first.Gets(), 1);
    EXPECT_EQ(mServer.Requests().size(), 2u);
    EXPECT_EQ(page.Told(100), 2) << ::testing::PrintToString(page.told);
    EXPECT_EQ(page.Told(-1), 0);
    EXPECT_EQ(page.told.back(), 100);
    EXPECT_EQ(DownloadWorker_Waiting(), 0);
}

// Requests wait up to the queue's room; one more is refused, and the page hears -1 for it. A third asked
// while others wait is queued behind them.
TEST_F(DownloadWorkerPeerTest, RequestsPastTheQueuesRoomAreRefusedAndThePageHearsIt)
{
    DownloadWorker_Stop();  // nothing is taken while the queue fills
    PageNews page;
    for (int i = 0; i < kDownloadQueueMax; ++i)
        EXPECT_TRUE(DownloadWorker_Request(("http://127.0.0.1:1/course" + std::to_string(i) + ".qpk").c_str())) << i;
    EXPECT_EQ(DownloadWorker_Waiting(), kDownloadQueueMax);
    page.Frame();
    EXPECT_TRUE(page.told.empty());
    EXPECT_FALSE(DownloadWorker_Request("http://127.0.0.1:1/one-too-many.qpk"));
    EXPECT_FALSE(DownloadWorker_Request("http://127.0.0.1:1/two-too-many.qpk"));
    EXPECT_TRUE(mLog.Has("Download refused: 8 downloads wait already"));
    EXPECT_EQ(DownloadWorker_Waiting(), kDownloadQueueMax);
    page.Frame();
    // A run of refusals is one -1.
    EXPECT_EQ(page.told, std::vector<int>{-1});
    EXPECT_EQ(page.outcomes, std::vector<DownloadResult>{DOWNLOAD_FAILED});

    // The queue is served in order once the worker runs.
    DownloadWorker_Start();
    ASSERT_TRUE(page.Until(1 + kDownloadQueueMax));
    EXPECT_EQ(page.Told(-1), 1 + kDownloadQueueMax);
    const std::string trace = DownloadLog();
    size_t at = 0;
    for (int i = 0; i < kDownloadQueueMax; ++i)
    {
        const size_t next = trace.find("Start download http://127.0.0.1:1/course" + std::to_string(i) + ".qpk", at);
        ASSERT_NE(next, std::string::npos) << i << "\n" << trace;
        at = next;
    }
    EXPECT_EQ(trace.find("too-many"), std::string::npos);
}

// A server that drips its file a byte a second, or says nothing after taking the request, is left once the
// transfer has stayed below the slowest rate for the window: the page hears -1 and the worker goes on to the
// next download, which completes. A stop during a dripping download is prompt.
TEST_F(DownloadWorkerPeerTest, ASlowOrSilentServerIsLeftAndTheWorkerGoesOn)
{
    DownloadWorker_SetMinRate(1024, 1);
    PageNews page;
    PacedServer slow("slow.qpk", Body(5000), 1000);
    const std::string header = "Content-Disposition: attachment; filename=after.qpk\r\n";
    mServer.Hang();  // the headers' request is taken and never answered
    mServer.AnswerFile(CourseArchive(3), header);
    mServer.AnswerFile(CourseArchive(3), header);
    ASSERT_TRUE(DownloadWorker_Request((slow.Url() + "/files/slow").c_str()));
    ASSERT_TRUE(DownloadWorker_Request((mServer.Url() + "/files/silent").c_str()));
    ASSERT_TRUE(DownloadWorker_Request((mServer.Url() + "/files/after").c_str()));

    ASSERT_TRUE(page.Until(3));
    EXPECT_EQ(page.outcomes, (std::vector<DownloadResult>{DOWNLOAD_FAILED, DOWNLOAD_FAILED, DOWNLOAD_COMPLETE}));
    EXPECT_EQ(page.Told(-1), 2) << ::testing::PrintToString(page.told);
    EXPECT_EQ(page.told.back(), 100);
    EXPECT_LT(slow.Sent(), size_t(5000));
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"after.qpk"});
    EXPECT_TRUE(mLog.Has("Download of \"slow.qpk\" failed"));
    EXPECT_TRUE(mLog.Has("Download failed: the server named no file to store"));

    // A stop breaks a dripping download off at once: at a byte a second, within a slow line's window of an
    // hour, its 5,000 bytes would take well over an hour, so a stop that waited for it would not return (the
    // case's time-out), and the body is not all sent when it does.
    DownloadWorker_SetMinRate(1, 3600);
    PacedServer dripping("dripping.qpk", Body(5000), 1000);
    ASSERT_TRUE(DownloadWorker_Request((dripping.Url() + "/files/drip").c_str()));
    ASSERT_TRUE(WaitFor([&] { return dripping.Sent() > 0; }, std::chrono::seconds(60)));
    DownloadWorker_Stop();
    EXPECT_LT(dripping.Sent(), size_t(5000));
    EXPECT_TRUE(FilesInFolder() == std::vector<std::string>{"after.qpk"});
}

// A download is told done (100) only once the course catalogue, read again for it, lists a course from it:
// its own record, or the copy of its course that stays (an older build beside a newer one). A stored file
// the catalogue lists nothing from is told -1, with a line. While a download runs the page never hears 100.
// The page that asks for the course list and a hole's length on hearing 100 finds the course at the first
// ask: its calls wait for the catalogue's scan while the frames go on.
TEST_F(DownloadWorkerPeerTest, ADownloadIsToldDoneOnceTheCatalogueListsItsCourse)
{
    gOnlineServiceUrl = "https://game.example.test";
    JsBridge_Reset();
    JsBridge_RunPending();  // this thread is the game's main thread; the game's pages may call
    const char* const page = "https://game.example.test/lobby/index.html";
    const std::string notListed =
        "the file is stored, but the catalogue lists no course from it: the page hears it failed";
    const struct
    {
        const char* name;
        std::string body;
        int told;
    } cases[] = {
        {"dunes.qpk", CourseArchive(43), 100},
        {"older.qpk", CourseArchive(43, "1"), 100},  // the newer "dunes.qpk" stays listed for it
        {"notacourse.qpk", Body(300000), -1},        // stored, but no archive at all
        {"LOUD.QPK", CourseArchive(44), -1},         // stored under a name the catalogue does not open
        {"hills.qpk", CourseArchive(45), 100},
    };
    PageNews news;
    size_t ends = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string header = std::string("Content-Disposition: attachment; filename=") + c.name + "\r\n";
        mServer.Clear();
        mServer.AnswerFile(c.body, header);
        mServer.AnswerFile(c.body, header);
        const size_t before = news.told.size();
        ASSERT_TRUE(DownloadWorker_Request((mServer.Url() + "/files/" + c.name).c_str()));
        ASSERT_TRUE(news.Until(++ends));
        ASSERT_GT(news.told.size(), before);
        EXPECT_EQ(news.told.back(), c.told) << ::testing::PrintToString(news.told);
        for (size_t i = before; i + 1 < news.told.size(); ++i)
            EXPECT_TRUE(news.told[i] >= 0 && news.told[i] < 100) << news.told[i];
        EXPECT_EQ(mLog.Has("Download of \"" + std::string(c.name) + "\": " + notListed), c.told == -1) << mLog.Text();
        // A file the page heard had failed is removed; one it heard was stored stays.
        if (c.told == 100)
            EXPECT_TRUE(std::filesystem::exists(Folder() + c.name));
        else
            EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(Folder() + c.name); }, std::chrono::seconds(30)));
    }

    // On hearing 100 the page asks; the last download is in the answers at the first ask.
    PageCall list(page, "getAvailableCourses", {});
    PageCall length(page, "GameCommand",
                    {R"({"action": "getHoleLengthFromCourse", "courseId": 45, "hole": 1, "tee": 10})"});
    ASSERT_TRUE(WaitFor(
        [&]
        {
            PageFrame();
            return list.Done() && length.Done();
        },
        std::chrono::seconds(60)));
    ASSERT_TRUE(list.Answer());
    const std::string courses = *list.Answer();
    for (const char* id : {"\"43\"", "\"45\""})
        EXPECT_NE(courses.find(id), std::string::npos) << id << courses;
    EXPECT_EQ(courses.find("\"44\""), std::string::npos) << courses;
    EXPECT_EQ(length.Answer(), std::string("{\n\t\"distance\":\t16400\n}"));
}

// A download belongs to the page that asked for it. When that page goes (the player goes offline, the page is
// loaded again), the download under way is broken off whatever its server does (drips its body, holds it back),
// its part is removed, the ones waiting behind it are never asked for, and the page that comes next hears
// nothing of any of them; that page's own download is fetched and told.
TEST_F(DownloadWorkerPeerTest, ADownloadEndsWithThePageThatAskedForIt)
{
    DownloadWorker_SetMinRate(1, 600);  // the dripping server is not broken off as too slow here
    struct Row
    {
        const char* what;
        int intervalMs;  // the server's pace: 0 holds the body back
    };
    const Row rows[] = {
        {"its server drips the body", 10},
        {"its server holds the body back", 0},
    };
    int id = 10;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        mLog.Start();
        mServer.Clear();
        PageNews asking;
        PacedServer server("big.qpk", Body(10000), row.intervalMs);
        ASSERT_TRUE(DownloadWorker_Request((server.Url() + "/files/big").c_str()));
        ASSERT_TRUE(DownloadWorker_Request((mServer.Url() + "/files/behind").c_str()));
        ASSERT_TRUE(WaitFor([&] { return server.Gets() == 1 && std::filesystem::exists(Folder() + "big.qpk.part"); },
                            std::chrono::seconds(20)));
        if (row.intervalMs > 0)
        {
            // The page that asked hears it go.
            ASSERT_TRUE(WaitFor(
                [&]
                {
                    asking.Frame();
                    return !asking.told.empty() && asking.told.back() > 0;
                },
                std::chrono::seconds(30)));
        }

        DownloadWorker_EndAll("the player went offline");
        EXPECT_EQ(DownloadWorker_Waiting(), 0);
        EXPECT_TRUE(mLog.Has("Course downloads ended (2): the player went offline")) << mLog.Text();
        ASSERT_TRUE(WaitFor([&] { return mLog.Has("the page that asked for it is gone; its part is removed"); },
                            std::chrono::seconds(20)))
            << mLog.Text();
        EXPECT_FALSE(std::filesystem::exists(Folder() + "big.qpk.part"));
        EXPECT_TRUE(FilesInFolder().empty());
        EXPECT_LT(server.Sent(), size_t(10000));

        // The next page hears nothing of them, and its own download is fetched and told.
        PageNews next;
        for (int frame = 0; frame < 5; ++frame)
            next.Frame();
        EXPECT_TRUE(next.told.empty()) << ::testing::PrintToString(next.told);
        const std::string header = "Content-Disposition: attachment; filename=own" + std::to_string(id) + ".qpk\r\n";
        mServer.AnswerFile(CourseArchive(id), header);
        mServer.AnswerFile(CourseArchive(id), header);
        ASSERT_TRUE(DownloadWorker_Request((mServer.Url() + "/files/own").c_str()));
        ASSERT_TRUE(next.Until(1));
        EXPECT_EQ(next.told.back(), 100) << ::testing::PrintToString(next.told);
        EXPECT_EQ(next.outcomes, std::vector<DownloadResult>{DOWNLOAD_COMPLETE});
        for (const auto& request : mServer.Requests())
            EXPECT_EQ(request.path.find("behind"), std::string::npos) << "a download of the page that went was fetched";
        std::filesystem::remove(Folder() + "own" + std::to_string(id) + ".qpk");
        ++id;
    }
}
