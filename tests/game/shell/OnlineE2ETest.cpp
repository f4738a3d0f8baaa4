// The built program with its online side wired: the two site addresses of "settings.xml" are read at the
// start and saved at the end, and an offline game ("legacy" start) sends nothing to the service.

#include "tests/game/shell/ZELClubE2E.h"
#include "tests/support/HttpTestServer.h"

namespace
{

TEST_F(ZELClubE2E, OnlineSitesTravelWithTheSettingsAndAnOfflineStartStaysSilent)
{
    HttpTestServer service;
    const std::string staging = "http://127.0.0.1:" + std::to_string(service.Port()) + "/staging";
    WriteSettings("OnlineServiceUrl=\"" + service.Url() + "/\" OnlineStagingUrl=\"" + staging + "\"");
    const pid_t pid = StartProgram({"./ZELClub", "-legacy", "-pc", "-debuglog"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return Log().find("Created window: <") != std::string::npos; }, 120000ms)) << Log();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitFor([&] { return Entered("Splash") > 0; }, 60000ms)) << GameLog() << Log();

    CloseWindow(window);
    EXPECT_EQ(WaitExit(pid, 120000ms), 0);
    mPrograms.clear();
    const std::string settings = ReadWholeFile(mUserFolder + "settings.xml");
    // The trailing '/' of the production site is dropped; both are saved.
    EXPECT_NE(settings.find("OnlineServiceUrl=\"" + service.Url() + "\""), std::string::npos) << settings;
    EXPECT_NE(settings.find("OnlineStagingUrl=\"" + staging + "\""), std::string::npos) << settings;
    EXPECT_TRUE(service.Requests().empty());
    EXPECT_EQ(service.Connections(), 0);
    EXPECT_EQ(Log().find("was not released"), std::string::npos) << Log();
}

}  // namespace
