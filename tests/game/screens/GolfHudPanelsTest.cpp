// The HUD's killbox (file, marker, status look and panel), its confirmation dialog and small message panels,
// and the texts of the shot-data panels.
#include "game/golf/play/GameMode.h"
#include "game/screens/GolfHud.h"
#include "game/screens/GolfHudDialogs.h"
#include "game/screens/GolfHudKillbox.h"
#include "game/screens/GolfHudShotData.h"
#include "game/screens/GolfHudStatsPage.h"
#include "game/screens/GolfSettings.h"

#include "engine/core/Localization.h"
#include "engine/gui/GuiFrameControls.h"
#include "engine/gui/GuiFrameList.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/Texture.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/course/GolfContent.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/WebGui.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider_PC.h"
#include "tests/game/screens/MenuTestSupport.h"
#include "tests/support/Built.h"

#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>

namespace
{

// The range's statistics page: its list of rows of eight columns, the averages, the header with its filter.
std::vector<MenuNode> StatsPageFrames()
{
    std::vector<MenuNode> row, averages, header;
    for (int c = 0; c <= 7; ++c)
    {
        std::vector<MenuNode> texts = {MText("Text")};
        if (c == 6)
            texts.push_back(MText("TextI"));
        row.push_back(MFrame("Frame" + std::to_string(c), texts, c * 200, 0, 190, 36));
        if (c > 0)
        {
            averages.push_back(MFrame("Frame" + std::to_string(c), {MText("_Label")}, c * 200, 0));
            header.push_back(MFrame("Frame" + std::to_string(c), {MText("_Label")}, c * 200, 0));
        }
    }
    header.push_back(MenuNode{"ComboBox",
                              "StatsComboBox",
                              0,
                              0,
                              200,
                              50,
                              {MText("_Label"), MenuNode{"List", "_List", 0, -400, 200, 400, {MFrame("Item", {MText("Label")})}}}});
    return {MFrame("ShowStats"),
            MFrame("StatsPage",
                   {MenuNode{"List", "StatsList", 100, 200, 1600, 720, {MFrame("Row", row, 0, 0, 1600, 36)}},
                    MFrame("FrameStatsAvg", averages, 100, 150, 1600, 36), MFrame("FrameStatsRemove"),
                    MFrame("StatsPageSelect", {MText("Text")}), MFrame("StatsHeader", header, 100, 950, 1600, 50)},
                   0, 0, 1920, 1080)};
}

// A game mode whose ball lies as far from the pin as a test says.
struct PinLogic : CGolfLogic
{
    void GameStep(float) override {}
};

// A HUD bound to a small game GUI of the frames the panels use, with the user folder in a scratch folder.
class HudPanelsFixture : public GuiFixture
{
protected:
    void SetUp() override
    {
        char folder[4096] = {};
        ASSERT_NE(getcwd(folder, sizeof(folder)), nullptr);
        mRunDir = folder;
        GuiFixture::SetUp();
        Zek::SetDataPaths("", (mUser.Path() + "/").c_str());
        gSettings = GameSettings();
        GameState_InstallSettings();
        Killbox_Reset();
        gShotDataLayout = 0;
        killbox_test.SetBool(false);
        killbox_test_x.SetFloat(0.0f);
        killbox_test_y.SetFloat(0.0f);
        std::vector<MenuNode> frames = {
            MFrame("Killbox", {MFrame("BallIndicator"), MFrame("Status"), MText("Text")}),
            MFrame("HitButton"),
            MText("StatusMobileText"),
            MFrame("ConnectionStatus"),
            MFrame("Frame_Confirm", {MText("Text"), MFrame("Confirm_Ok"), MFrame("Confirm_Cancel")}),
            MFrame("Mulligan", {MText("TextLeft"), MText("TextWho")}),
            MFrame("Error", {MText("Text")}),
            MFrame("ButtonErrorOk", {MText("Text")}),
            MText("TextClubName"),
            MCheck("CheckBoxGreenView"),
            MText("CTPNumShots"),
            MFrame("ShotStats", {MText("Title1"), MText("Info1"), MText("Title2"), MText("Info2")}),
            MFrame("HelpPage"),
            MFrame("ShotInfo", {MText("BallSpeed"), MText("LaunchAngle"), MText("Azimuth"), MText("BackSpin"),
                                MText("SideSpin"), MText("BallCarry"), MText("SI_Apex"), MText("SI_TotalDist")}),
            MText("HitPercent"),
            MText("PowerMarker"),
            MText("HitClickPercent"),
            MText("SpinText"),
            MFrame("CTP_Shots", {MText("First"), MText("Second"), MText("Third")}),
            MFrame("Toplist", {MText("Title"), MFrame("Row0", {MText("Name"), MText("Dist")})}),
            MFrame("HitZone", {MText("Text")}),
        };
        for (MenuNode& node : StatsPageFrames())
            frames.push_back(node);
        ASSERT_TRUE(LoadText(mGui, MenuGui(frames), "game.gui"));
        mHud.mGui = &mGui;
        mHud.mHitButton = Find("HitButton");
        mHud.mStatusMobileText = Find("StatusMobileText");
        for (const char* name : {"Killbox", "Frame_Confirm", "Error", "HelpPage", "HitPercent"})
            Find(name)->SetVisible(false);

        // The shot-data GUI: every cell of the four-row table and the classic frames under one centre panel.
        std::vector<MenuNode> centre = {MText("Header"), MText("TextAzimuth"), MText("TextFaceAngle"),
                                        MText("TextClubPath"), MFrame("SwingFrame", {MText("Hit_position_text")})};
        for (const char* name : {"BallSpeed", "LaunchAngle", "BackSpin", "Azimuth", "ClubSpeed", "SmashFactor",
                                 "Distance", "Carry", "DistanceHole"})
            centre.push_back(MText(name));
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 3; ++column)
                centre.push_back(MFrame("C" + std::to_string(row) + std::to_string(column),
                                        {MText("Title"), MText("Value"), MFrame("Measured")}));
        ASSERT_TRUE(
            LoadText(mShotGui, MenuGui({MFrame("Desktop", {MFrame("ShotInfoCenter", centre)})}), "shotdata.gui"));
        mHud.mShotInfoCenter = mShotGui.FindFrame("ShotInfoCenter", Zek::GUI_ANY, false);
    }
    void TearDown() override
    {
        mHud.mGui = nullptr;
        Killbox_Reset();
        gSettings = GameSettings();
        gShotDataLayout = 0;
        killbox_test.SetBool(false);
        Zek::SetDataPaths("", "");
        GuiFixture::TearDown();
    }

    Zek::CGuiFrame* Find(const char* name) { return mGui.FindFrame(name, Zek::GUI_ANY, false); }
    Zek::CGuiFrame* Find(const char* parent, const char* child)
    {
        Zek::CGuiFrame* frame = Find(parent);
        return frame ? frame->FindChild(child, Zek::GUI_ANY) : nullptr;
    }
    std::string Text(const char* parent, const char* child = nullptr)
    {
        Zek::CGuiFrame* frame = child ? Find(parent, child) : Find(parent);
        return frame && frame->GetText() ? frame->GetText() : "";
    }
    std::string KillboxFile() const { return mUser.Path() + "/killbox_v2.xml"; }

    std::string Cell(const char* cell, const char* child)
    {
        Zek::CGuiFrame* frame = mHud.mShotInfoCenter->FindChild(cell, Zek::GUI_ANY);
        frame = frame ? frame->FindChild(child, Zek::GUI_ANY) : nullptr;
        return frame && frame->GetText() ? frame->GetText() : "";
    }
    std::string Centre(const char* name)
    {
        Zek::CGuiFrame* frame = mHud.mShotInfoCenter->FindChild(name, Zek::GUI_ANY);
        return frame && frame->GetText() ? frame->GetText() : "";
    }

    // A document the game ships, or null when it is not generated yet or lacks the frame.
    // The generated document loaded, with the frame; a failure that says what is wrong otherwise.
    ::testing::AssertionResult LoadGenerated(Zek::CGui& gui, const char* file, const char* frame)
    {
        const std::string path = mRunDir + "/content_parvane/guis/HV/" + file;
        if (::testing::AssertionResult built = Built(path); !built)
            return built;
        if (!gui.Load(path.c_str()))
            return ::testing::AssertionFailure() << path << " does not load";
        if (!gui.FindFrame(frame, Zek::GUI_ANY, false))
            return ::testing::AssertionFailure() << path << " has no frame " << frame;
        return ::testing::AssertionSuccess();
    }
    // Triangles the document sends to the batcher's recording stand-in in one frame.
    static int TrianglesDrawn(Zek::CGui& gui)
    {
        gui.Update(1.0f / 60.0f);
        const int before = gRenderer->GetStats().triangles;
        gui.Render();
        return gRenderer->GetStats().triangles - before;
    }

    std::string mRunDir;
    ScratchDir mUser{"zel_hudpanels_user_"};
    Zek::CGui mGui;
    Zek::CGui mShotGui;
    CGolfHudScreen mHud;
};

bool Same(const Zek::Color& a, const Zek::Color& b)
{
    return a == b;
}

// ---- Killbox file ----

TEST_F(HudPanelsFixture, MissingKillboxFileIsWrittenWithDefaultsWhileMemoryKeepsTheVaskArea)
{
    ASSERT_FALSE(std::filesystem::exists(KillboxFile()));
    Killbox_Load();
    EXPECT_TRUE(Killbox_IsLoaded());
    EXPECT_EQ(ReadWholeFile(KillboxFile()), "<KillBoxParams vask=\"0 0 12\" pomela=\"0 0 12\"/>");
    EXPECT_EQ(gKillboxVask.x, 0.0f);
    EXPECT_EQ(gKillboxVask.y, 13.0f);
    EXPECT_EQ(gKillboxVask.z, 12.0f);

    // The next run reads what this one wrote.
    Killbox_Reset();
    Killbox_Load();
    EXPECT_EQ(gKillboxVask.y, 0.0f);
    EXPECT_EQ(gKillboxVask.z, 12.0f);
    EXPECT_EQ(gKillboxPomela.z, 12.0f);
}

TEST_F(HudPanelsFixture, KillboxFileContents)
{
    struct Case
    {
        const char* text;
        Zek::Vector3 vask;
        Zek::Vector3 pomela;
        bool keptAside;  // the file cannot be read: kept as ".bad", the defaults written, memory unchanged
    };
    const Case cases[] = {
        {"<KillBoxParams vask=\"1.5 -2 10\"/>", {1.5f, -2.0f, 10.0f}, {0.0f, 0.0f, 12.0f}, false},
        {"<KillBoxParams vask=\"0 0 12\" pomela=\"3 4 8\"/>", {0.0f, 0.0f, 12.0f}, {3.0f, 4.0f, 8.0f}, false},
        {"<KillBoxParams vask=\"nan 1 2\" pomela=\"inf 0 1\"/>", {0.0f, 0.0f, 12.0f}, {0.0f, 0.0f, 12.0f}, false},
        {"<KillBoxParams vask=\"1 2", {0.0f, 13.0f, 12.0f}, {0.0f, 0.0f, 12.0f}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Killbox_Reset();
        std::filesystem::remove(KillboxFile());
        std::filesystem::remove(KillboxFile() + ".bad");
        WriteWholeFile(KillboxFile(), c.text);
        Killbox_Load();
        EXPECT_TRUE(Killbox_IsLoaded());
        EXPECT_EQ(gKillboxVask.x, c.vask.x);
        EXPECT_EQ(gKillboxVask.y, c.vask.y);
        EXPECT_EQ(gKillboxVask.z, c.vask.z);
        EXPECT_EQ(gKillboxPomela.x, c.pomela.x);
        EXPECT_EQ(gKillboxPomela.y, c.pomela.y);
        EXPECT_EQ(gKillboxPomela.z, c.pomela.z);
        if (c.keptAside)
        {
            EXPECT_EQ(ReadWholeFile(KillboxFile() + ".bad"), c.text);
            EXPECT_EQ(ReadWholeFile(KillboxFile()), "<KillBoxParams vask=\"0 0 12\" pomela=\"0 0 12\"/>");
        }
        else
        {
            EXPECT_EQ(ReadWholeFile(KillboxFile()), c.text);  // a readable file is never rewritten
        }
    }
}

TEST_F(HudPanelsFixture, KillboxPathThatIsAFolderIsNeitherReadNorReplaced)
{
    std::filesystem::create_directory(KillboxFile());
    Killbox_Load();
    EXPECT_TRUE(Killbox_IsLoaded());
    EXPECT_TRUE(std::filesystem::is_directory(KillboxFile()));
    EXPECT_EQ(gKillboxVask.y, 13.0f);
}

// ---- Killbox marker and status look ----

TEST(HudKillbox, MarkerPlacement)
{
    const Zek::Vector3 area(0.0f, 0.0f, 12.0f);
    KillboxMarker m = Killbox_PlaceMarker(0.0f, 0.0f, area, false);
    EXPECT_EQ(m.x, 0.0f);
    EXPECT_EQ(m.y, 0.0f);
    m = Killbox_PlaceMarker(0.1f, 0.0f, area, false);
    EXPECT_NEAR(m.distance, 0.0034f, 0.0001f);
    // Half the size from the centre is 0.205 away.
    m = Killbox_PlaceMarker(0.0f, 6.0f, area, false);
    EXPECT_NEAR(m.distance, 0.205f, 1e-5f);
    EXPECT_NEAR(m.y, 0.205f, 1e-5f);
    // x runs the other way; the Vask platform flips y.
    m = Killbox_PlaceMarker(6.0f, 6.0f, Zek::Vector3(0.0f, 0.0f, 12.0f), true);
    EXPECT_NEAR(m.x, -0.205f, 1e-5f);
    EXPECT_NEAR(m.y, -0.205f, 1e-5f);
    // The centre is taken off first.
    m = Killbox_PlaceMarker(0.0f, 13.0f, Zek::Vector3(0.0f, 13.0f, 12.0f), true);
    EXPECT_EQ(m.distance, 0.0f);
    // A size of 1 or less counts as 1.
    for (float size : {0.0f, -5.0f, 1.0f})
        EXPECT_NEAR(Killbox_PlaceMarker(1.0f, 0.0f, Zek::Vector3(0.0f, 0.0f, size), false).distance, 0.41f, 1e-5f);
}

TEST(HudKillbox, StatusLookTable)
{
    const Zek::Color white(255, 255, 255, 255), yellow(255, 255, 0, 255), red(255, 0, 0, 255), green(0, 255, 0, 255);
    struct Case
    {
        int status;
        bool colourButton;
        Zek::Color button;
        const char* text;
        Zek::Color textColour;
    };
    const Case cases[] = {
        {0, true, Zek::Color(128, 128, 128, 255), "No connection to hardware", white},
        {1, false, white, "No connection to hardware", white},
        {2, false, white, "No connection to hardware", white},
        {3, true, white, "Device not ready", yellow},
        {4, true, red, "No ball present", red},
        {5, true, green, "Ready to hit", green},
        {6, true, Zek::Color(255, 127, 0, 255), "Searching for ball", yellow},
        {7, true, Zek::Color(0, 0, 255, 255), "No connection to hardware", white},
        {8, true, Zek::Color(0, 255, 255, 255), "No connection to hardware", white},
        {9, false, white, "No connection to hardware", white},
        {-3, false, white, "No connection to hardware", white},
        {42, false, white, "No connection to hardware", white},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status);
        const KillboxStatusLook look = Killbox_GetStatusLook(c.status);
        EXPECT_EQ(look.colourButton, c.colourButton);
        if (c.colourButton)
        {
            EXPECT_TRUE(Same(look.button, c.button));
        }
        EXPECT_STREQ(look.text, c.text);
        EXPECT_TRUE(Same(look.textColour, c.textColour));
    }
}

// The hit button's caption against each status colour of the button: dark on the light ones.
TEST(HudKillbox, CaptionStandsOutOnEveryStatusColour)
{
    const Zek::Color dark = Killbox_CaptionColour(Zek::Color(255, 255, 255, 255));
    const Zek::Color white(255, 255, 255, 255);
    struct Case
    {
        int status;
        bool darkCaption;
    };
    const Case cases[] = {{0, false}, {3, true}, {4, false}, {5, true}, {6, true}, {7, false}, {8, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status);
        const Zek::Color caption = Killbox_CaptionColour(Killbox_GetStatusLook(c.status).button);
        EXPECT_TRUE(Same(caption, c.darkCaption ? dark : white));
    }
    EXPECT_LT(dark.r + dark.g + dark.b, 3 * 64);
}

// ---- Killbox panel ----

TEST_F(HudPanelsFixture, KillboxPanelFollowsTheBallAndStepsAsideAfterFiveSeconds)
{
    gSettings.Hardware = 4;
    gSettings.ShowKillbox = 2;
    mHud.mShotPhase = 2;
    const Zek::Vector3 nearCentre(0.1f, 0.0f, 0.0f);

    mHud.UpdateKillbox(5, nearCentre);
    EXPECT_TRUE(std::filesystem::exists(KillboxFile()));  // read (here: created) on first use
    EXPECT_TRUE(Find("Killbox")->IsVisible());
    EXPECT_TRUE(Same(Find("Killbox", "Status")->GetColor(1), Zek::Color(0, 255, 0, 255)));
    EXPECT_TRUE(Find("Killbox", "BallIndicator")->IsVisible());
    EXPECT_NEAR(Find("Killbox", "BallIndicator")->GetPosKey().x, -0.0034f, 0.0001f);
    EXPECT_EQ(Text("StatusMobileText"), "Ready to hit");
    EXPECT_TRUE(Same(mHud.mHitButton->GetColor(1), Zek::Color(0, 255, 0, 255)));
    EXPECT_TRUE(Same(mHud.mHitButton->GetColor(2), Zek::Color(0, 255, 0, 255)));

    // More than five seconds inside with "ShowKillbox" 2: the panel hides itself.
    mHud.mKillboxTimer = 5.5f;
    mHud.UpdateKillbox(5, nearCentre);
    EXPECT_FALSE(Find("Killbox")->IsVisible());

    // The ball leaves the area: shown again, the timer restarts.
    mHud.UpdateKillbox(5, Zek::Vector3(8.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Find("Killbox")->IsVisible());
    EXPECT_TRUE(Find("Killbox", "BallIndicator")->IsVisible());
    EXPECT_EQ(mHud.mKillboxTimer, 0.0f);
    EXPECT_TRUE(Same(Find("Killbox", "Status")->GetColor(1), Zek::Color(255, 0, 0, 255)));

    // Far away the marker is hidden; without a ball (status 4) too.
    mHud.UpdateKillbox(5, Zek::Vector3(20.0f, 0.0f, 0.0f));
    EXPECT_FALSE(Find("Killbox", "BallIndicator")->IsVisible());
    mHud.UpdateKillbox(5, Zek::Vector3(std::nanf(""), 0.0f, 0.0f));
    EXPECT_FALSE(Find("Killbox", "BallIndicator")->IsVisible());
    EXPECT_FALSE(std::isnan(Find("Killbox", "BallIndicator")->GetPosKey().x));
    mHud.UpdateKillbox(4, nearCentre);
    EXPECT_FALSE(Find("Killbox", "BallIndicator")->IsVisible());
    EXPECT_TRUE(Same(Find("Killbox", "Status")->GetColor(1), Zek::Color(255, 0, 0, 255)));
    EXPECT_EQ(Text("StatusMobileText"), "No ball present");

    // The test position stands in for the reported one.
    killbox_test.SetBool(true);
    killbox_test_x.SetFloat(0.0f);
    killbox_test_y.SetFloat(0.0f);
    mHud.UpdateKillbox(4, Zek::Vector3(20.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Find("Killbox", "BallIndicator")->IsVisible());
    EXPECT_TRUE(Same(Find("Killbox", "Status")->GetColor(1), Zek::Color(0, 255, 0, 255)));
}

TEST_F(HudPanelsFixture, KillboxPanelUsesTheVaskAreaInLayoutFour)
{
    gSettings.Hardware = 6;
    gSettings.ShowKillbox = 1;
    mHud.mShotPhase = 2;
    gShotDataLayout = 4;
    // The Vask area in memory stays (0, 13, 12) in the run that creates the file.
    mHud.UpdateKillbox(5, Zek::Vector3(0.0f, 13.0f, 0.0f));
    EXPECT_TRUE(Same(Find("Killbox", "Status")->GetColor(1), Zek::Color(0, 255, 0, 255)));
    mHud.UpdateKillbox(5, Zek::Vector3(0.0f, 14.0f, 0.0f));
    EXPECT_NEAR(Find("Killbox", "BallIndicator")->GetPosKey().y, -0.0342f, 0.0001f);
}

TEST_F(HudPanelsFixture, KillboxStatusFramesWithoutThePanel)
{
    // First call with the start status 6 changes nothing.
    mHud.mHitButton->SetColor(Zek::Color(1, 2, 3, 255), 3);
    mHud.mStatusMobileText->SetText("unchanged");
    gSettings.Hardware = 2;
    gSettings.ShowKillbox = 1;
    mHud.mShotPhase = 2;
    mHud.UpdateKillbox(6, Zek::Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Same(mHud.mHitButton->GetColor(1), Zek::Color(1, 2, 3, 255)));
    EXPECT_EQ(Text("StatusMobileText"), "unchanged");
    // Neither Pomela nor Vask: the panel stays hidden but the status frames follow.
    EXPECT_FALSE(Find("Killbox")->IsVisible());
    mHud.UpdateKillbox(0, Zek::Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(Find("Killbox")->IsVisible());
    EXPECT_TRUE(Find("ConnectionStatus")->IsVisible());
    EXPECT_TRUE(Same(mHud.mHitButton->GetColor(2), Zek::Color(128, 128, 128, 255)));
    EXPECT_EQ(Text("StatusMobileText"), "No connection to hardware");
    // Status 9 leaves the button's colour.
    mHud.UpdateKillbox(9, Zek::Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(Find("ConnectionStatus")->IsVisible());
    EXPECT_TRUE(Same(mHud.mHitButton->GetColor(1), Zek::Color(128, 128, 128, 255)));

    // "ShowKillbox" 0 hides the panel on the platform too, never reads the file, still updates the status.
    Killbox_Reset();
    std::filesystem::remove(KillboxFile());
    gSettings.Hardware = 4;
    gSettings.ShowKillbox = 0;
    Find("Killbox")->SetVisible(true);
    mHud.UpdateKillbox(3, Zek::Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(Find("Killbox")->IsVisible());
    EXPECT_FALSE(Killbox_IsLoaded());
    EXPECT_FALSE(std::filesystem::exists(KillboxFile()));
    EXPECT_EQ(Text("StatusMobileText"), "Device not ready");
    EXPECT_TRUE(Same(mHud.mStatusMobileText->GetColor(1), Zek::Color(255, 255, 0, 255)));
}

// ---- Confirmation dialog and message panels ----

TEST_F(HudPanelsFixture, ConfirmKindsAndTheirTexts)
{
    Find("Mulligan", "TextWho")->SetText("$$for Anna");
    const std::pair<const char*, const char*> cases[] = {
        {"exit", "$$c_ConfirmExit"},
        // What the hole counts, beside the question (no game, so no hole or par known here).
        {"concede", "$$c_ConfirmConcedeThisHole $$c_ConcedeStroke par + 5."},
        {"mulligan", "$$c_ConfirmMulligan $$for Anna?"},
        {"cleartop", "$$c_ReallyCleartoplists"},
        {"continuematch", "$$c_Playrestofholes"},
        {"dropplayer", "$$c_Dropcurrentplayer"},
    };
    for (const auto& [kind, text] : cases)
    {
        SCOPED_TRACE(kind);
        mHud.ShowConfirm(kind);
        EXPECT_TRUE(Find("Frame_Confirm")->IsVisible());
        EXPECT_EQ(Text("Frame_Confirm", "Text"), text);
        EXPECT_STREQ(mHud.GetConfirmKind(), kind);
        mHud.HideConfirm();
        EXPECT_FALSE(Find("Frame_Confirm")->IsVisible());
        EXPECT_STREQ(mHud.GetConfirmKind(), "");
    }
    // A match's conceded hole goes to the other player; a scramble's player picks up, the side's best counts.
    for (const auto& [kind, text] : {std::pair<int, const char*>{GAMEKIND_MATCH, " $$c_ConcedeMatch"},
                                     std::pair<int, const char*>{GAMEKIND_SCRAMBLE, " $$c_ConcedeScramble"}})
    {
        CGolfGameMode rules(kind);
        gGolfGameMode = &rules;
        mHud.ShowConfirm("concede");
        EXPECT_EQ(Text("Frame_Confirm", "Text"), std::string("$$c_ConfirmConcedeThisHole") + text);
        mHud.HideConfirm();
        gGolfGameMode = nullptr;
    }

    // Another kind is kept as pending but shows nothing.
    Find("Frame_Confirm", "Text")->SetText("before");
    mHud.ShowConfirm("whatever");
    EXPECT_FALSE(Find("Frame_Confirm")->IsVisible());
    EXPECT_EQ(Text("Frame_Confirm", "Text"), "before");
    EXPECT_STREQ(mHud.GetConfirmKind(), "whatever");
    // A second confirmation replaces the first.
    mHud.ShowConfirm("exit");
    EXPECT_STREQ(mHud.GetConfirmKind(), "exit");
    mHud.HideConfirm();
    EXPECT_STREQ(mHud.GetConfirmKind(), "");
    mHud.ShowConfirm(nullptr);
    EXPECT_STREQ(mHud.GetConfirmKind(), "");
}

// Every question the HUD asks, in English as the player reads it, is one question that ends with its mark and
// names what it asks about: the round, practice or contest "Exit" leaves in every mode, the hole conceded,
// the player the mulligan is for or who is dropped, the lists cleared, the holes left to play. What the
// answer does may follow the question.
TEST_F(HudPanelsFixture, EveryQuestionEndsWithItsMarkAndNamesWhatItAsksAbout)
{
    if (Localization_Expand("$$c_ConfirmExit").IsEmpty())
    {
        ASSERT_TRUE(Localization_Load((mRunDir + "/content_parvane/localization/eng.xml").c_str()));
    }
    PinLogic round;
    round.mHole = 5;
    CGolfLogicRange range;
    Find("Mulligan", "TextWho")->SetText("$$for Anna");
    gPlayerRoster.Load("<s><players><p name=\"Bea Lind\"/><p name=\"Cy\"/></players></s>");
    struct Case
    {
        const char* what;
        const char* kind;
        int mode;
        CGolfLogic* logic;
        std::function<void()> ready;
        const char* names;  // what the question must name
    };
    const Case cases[] = {
        {"leaving a round", "exit", GAMEMODE_COURSE, &round, nullptr, "round"},
        {"leaving the driving range", "exit", GAMEMODE_RANGE, &range, [&] { range.mKind = RANGE_DRIVING; },
         "driving range"},
        {"leaving a practice ground", "exit", GAMEMODE_RANGE, &range, [&] { range.mCourseHoleRange = true; },
         "practice area"},
        {"leaving the putting green", "exit", GAMEMODE_RANGE, &range,
         [&]
         {
             range.mCourseHoleRange = false;
             range.mKind = RANGE_PUTTING;
         },
         "practice area"},
        {"leaving the long drive", "exit", GAMEMODE_RANGE, &range, [&] { range.mLongDrive = true; }, "long drive"},
        {"leaving the closest-to-the-pin contest", "exit", GAMEMODE_CTP, &round, [&] { round.mLongDriveList = false; },
         "closest-to-the-pin contest"},
        {"leaving the long-drive contest", "exit", GAMEMODE_CTP, &round, [&] { round.mLongDriveList = true; },
         "long-drive contest"},
        {"leaving an arcade game", "exit", GAMEMODE_ARCADE, &round, nullptr, "arcade game"},
        {"conceding hole 5", "concede", GAMEMODE_COURSE, &round, nullptr, "hole 5"},
        {"conceding with no hole known", "concede", GAMEMODE_COURSE, nullptr, nullptr, "hole"},
        {"a mulligan for Anna", "mulligan", GAMEMODE_COURSE, &round, nullptr, "mulligan for Anna"},
        {"a mulligan for nobody named", "mulligan", GAMEMODE_COURSE, &round,
         [&] { Find("Mulligan", "TextWho")->SetText(""); }, "mulligan"},
        {"dropping the player whose turn it is", "dropplayer", GAMEMODE_COURSE, &round, nullptr, "Drop Bea Lind"},
        {"clearing the top lists", "cleartop", GAMEMODE_CTP, &round, nullptr, "top lists"},
        {"playing the holes left of a decided match", "continuematch", GAMEMODE_COURSE, &round, nullptr,
         "remaining holes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameMode = c.mode;
        gGolfLogic = c.logic;
        if (c.ready)
            c.ready();
        mHud.ShowConfirm(c.kind);
        const std::string shown = Localization_Expand(Text("Frame_Confirm", "Text").c_str()).GetBuffer();
        const size_t mark = shown.find('?');
        ASSERT_NE(mark, std::string::npos) << shown;
        EXPECT_EQ(shown.find('?', mark + 1), std::string::npos) << "one question: " << shown;
        const std::string question = shown.substr(0, mark + 1);
        EXPECT_NE(question.find(c.names), std::string::npos) << question;
        EXPECT_EQ(question.find("  "), std::string::npos) << question;
        EXPECT_EQ(question.find(" ?"), std::string::npos) << question;
        // What follows the question is a sentence of its own.
        if (mark + 1 < shown.size())
        {
            EXPECT_EQ(shown[mark + 1], ' ') << shown;
        }
        mHud.HideConfirm();
    }
    gGolfLogic = nullptr;
    GameMode = GAMEMODE_COURSE;
    gPlayerRoster.Clear();
    Golf_UnloadContent();
}

TEST_F(HudPanelsFixture, OnlineErrorTexts)
{
    const char* const texts[] = {"Shot report fail, server not reached", "Server connection lost, retrying...",
                                 "Shot report fail, unsuccesful", "Shot report fail, unknown error",
                                 "Shot report fail, the service kept an earlier try of this stroke"};
    for (int kind = 1; kind <= 5; ++kind)
    {
        mHud.ShowOnlineError(true, kind);
        EXPECT_TRUE(Find("Error")->IsVisible());
        EXPECT_EQ(Text("Error", "Text"), texts[kind - 1]);
        EXPECT_EQ(Text("ButtonErrorOk", "Text"), "Exit");
    }
    // An unknown kind shows the box with its previous text.
    mHud.ShowOnlineError(false, 3);
    EXPECT_FALSE(Find("Error")->IsVisible());
    mHud.ShowOnlineError(true, 7);
    EXPECT_TRUE(Find("Error")->IsVisible());
    EXPECT_EQ(Text("Error", "Text"), "Shot report fail, unsuccesful");
    EXPECT_EQ(Hud_GetOnlineErrorText(0), nullptr);
}

TEST_F(HudPanelsFixture, MulliganCounter)
{
    Zek::CGuiFrame* left = Find("Mulligan", "TextLeft");
    Zek::CGuiFrame* who = Find("Mulligan", "TextWho");
    mHud.ShowMulligans(2, "Anna");
    EXPECT_EQ(Text("Mulligan", "TextLeft"), "$$MullLeft: 2");
    EXPECT_EQ(Text("Mulligan", "TextWho"), "$$for Anna");
    EXPECT_TRUE(left->IsVisible());
    EXPECT_TRUE(who->IsVisible());

    mHud.ShowMulligans(0, "Bo");
    EXPECT_FALSE(left->IsVisible());
    EXPECT_FALSE(who->IsVisible());
    EXPECT_EQ(Text("Mulligan", "TextWho"), "$$for Bo");

    // Holed out: the count says so and "TextWho" keeps its visibility.
    mHud.ShowMulligans(-1, "Cy");
    EXPECT_TRUE(left->IsVisible());
    EXPECT_EQ(Text("Mulligan", "TextLeft"), "$$MullHoledOut");
    EXPECT_FALSE(who->IsVisible());
    EXPECT_EQ(Text("Mulligan", "TextWho"), "$$for Cy");

    // No shot to take back, or only one played before the resume: the reason, and no name.
    const struct
    {
        int left;
        const char* reason;
    } reasons[] = {{kMulligansNoShot, "$$MullNoShot"}, {kMulligansBeforeResume, "$$MullBeforeResume"}};
    for (const auto& r : reasons)
    {
        SCOPED_TRACE(r.reason);
        mHud.ShowMulligans(2, "Anna");
        mHud.ShowMulligans(r.left, "");
        EXPECT_TRUE(left->IsVisible());
        EXPECT_EQ(Text("Mulligan", "TextLeft"), r.reason);
        EXPECT_FALSE(who->IsVisible());
        EXPECT_EQ(Text("Mulligan", "TextWho"), "");
    }
}

TEST_F(HudPanelsFixture, SmallPanels)
{
    mHud.ShowShotStats(0, "Carry", "150");
    mHud.ShowShotStats(1, "Total", "170");
    mHud.ShowShotStats(2, "Never", "shown");
    EXPECT_EQ(Text("ShotStats", "Title1"), "Carry");
    EXPECT_EQ(Text("ShotStats", "Info1"), "150");
    EXPECT_EQ(Text("ShotStats", "Title2"), "Total");
    EXPECT_EQ(Text("ShotStats", "Info2"), "170");

    mHud.ShowClubName("I 7");
    EXPECT_EQ(Text("TextClubName"), "I 7");
    mHud.ShowCtpShotsLeft(3);
    EXPECT_EQ(Text("CTPNumShots"), "3");

    mHud.SetGreenViewChecked(true);
    EXPECT_TRUE(Find("CheckBoxGreenView")->IsChecked());
    EXPECT_TRUE(mHud.IsGreenViewChecked());
    static_cast<Zek::CGuiFrame_CheckBox*>(Find("CheckBoxGreenView"))->SetChecked(false);  // the player's click
    EXPECT_FALSE(mHud.IsGreenViewChecked());

    mHud.ShowFrame("HelpPage");
    EXPECT_TRUE(Find("HelpPage")->IsVisible());
    mHud.HideFrame("HelpPage");
    EXPECT_FALSE(Find("HelpPage")->IsVisible());
    mHud.ShowFrame("NoSuchFrame");  // nothing, no warning

    mHud.ResetTipTimer();
    EXPECT_EQ(mHud.mTipTimer, 5.0f);

    CWebGuiRecorder web;
    WebGui_Set(&web);
    mHud.WebShowHud();
    mHud.WebReload();
    WebGui_Set(nullptr);
    ASSERT_EQ(web.mCommands.Count(), 2);
    EXPECT_EQ(web.mCommands[0], 3);
    EXPECT_EQ(web.mCommands[1], 2);
}

// ---- Shot-data panels ----

CShotData Shot();

TEST_F(HudPanelsFixture, ThreeRowTableTreatsAClubSpeedOfZeroOrLessAsMissing)
{
    gShotDataLayout = 3;
    gSettings.Hardware = 7;
    for (float clubSpeed : {0.0f, -9999.0f})
    {
        CShotData shot = Shot();
        shot.launch.clubSpeed = clubSpeed;
        shot.club.faceContact = 2;
        mHud.ShowShotData(shot);
        EXPECT_EQ(Cell("C00", "Title"), "$$Clubspeed *") << clubSpeed;
        EXPECT_EQ(Cell("C00", "Value"), "-") << clubSpeed;
        EXPECT_EQ(Cell("C02", "Value"), "-") << clubSpeed;
    }
    EXPECT_EQ(Cell("C01", "Value"), "134.2 mph");
    EXPECT_FALSE(
        mHud.mShotInfoCenter->FindChild("C01", Zek::GUI_ANY)->FindChild("Measured", Zek::GUI_ANY)->IsVisible());
    EXPECT_EQ(Cell("C30", "Title"), "");  // three rows only
    EXPECT_EQ(Centre("TextAzimuth"), "Azimuth: 2.0");
    EXPECT_EQ(Text("SwingFrame", "Hit_position_text"), "");  // not in the game GUI
    EXPECT_EQ(std::string(mShotGui.FindFrame("Hit_position_text", Zek::GUI_ANY, false)->GetText()),
              "Face Contact: Toe Hit");
    EXPECT_EQ(mHud.GetLastShot().club.faceContact, 2);

    // The side panel.
    EXPECT_EQ(Text("ShotInfo", "BallSpeed"), "134.2 mph");
    EXPECT_EQ(Text("ShotInfo", "SideSpin"), "350 rpm L");
    EXPECT_EQ(Text("ShotInfo", "Azimuth"), "2.0 deg R");
    EXPECT_EQ(Text("ShotInfo", "LaunchAngle"), "12.3 deg");
    EXPECT_EQ(Text("ShotInfo", "BackSpin"), "5000 rpm");
    EXPECT_EQ(Text("ShotInfo", "BallCarry"), "-");

    // Carry and total go to the three-row cells with the unit.
    mHud.ShowBallCarry(100.0f);
    mHud.ShowTotalDistance(110.0f, 100.0f, 20.0f);
    EXPECT_EQ(Cell("C21", "Value"), "109.4 yd");
    EXPECT_EQ(Cell("C22", "Value"), "120.3 yd");
    EXPECT_EQ(Text("ShotInfo", "SI_TotalDist"), "120.3 yd");
    EXPECT_EQ(Text("ShotInfo", "BallCarry"), "109.4 yd");
}

TEST_F(HudPanelsFixture, FourRowTableAndTheOtherPanels)
{
    gShotDataLayout = 2;
    gSettings.Hardware = 3;
    CShotData shot = Shot();
    shot.launch.spinEstimated = 1;
    shot.club.clubPath = -0.45f;
    shot.club.faceOffset = 0.02f;
    mHud.ShowShotData(shot);
    EXPECT_EQ(Centre("Header"), "Revorurudu 2.0 Shot Data");
    EXPECT_EQ(Cell("C31", "Value"), "0.4 deg Out-In");
    EXPECT_EQ(Cell("C21", "Value"), "$$c_Toe");
    EXPECT_EQ(Cell("C11", "Title"), "$$Backspin (rpm) *");
    EXPECT_EQ(Text("ShotInfo", "BackSpin"), "5000 rpm*");
    EXPECT_EQ(Text("ShotInfo", "SideSpin"), "350 rpm L*");
    mHud.ShowBallCarry(100.0f);
    mHud.ShowTotalDistance(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(Cell("C01", "Value"), "109.4");              // the unit is in the title
    EXPECT_EQ(Text("ShotInfo", "BallCarry"), "109.4 yd");  // the side panel's title has none
    EXPECT_EQ(Cell("C02", "Value"), "-");                  // a total of 0 is none, in both panels
    EXPECT_EQ(Text("ShotInfo", "SI_TotalDist"), "-");

    // Offline or to the pin: only layout 4 shows it; without a game the pin is at the ball.
    mHud.ShowOfflineOrToPin(3.0f);
    EXPECT_EQ(mHud.mOfflineDistance, 3.0f);
    EXPECT_EQ(Cell("C22", "Title"), "$$c_HorizontalBallAngle (deg)");
    gShotDataLayout = 4;
    mHud.ShowOfflineOrToPin(3.0f);
    EXPECT_EQ(Cell("C22", "Title"), "$$c_ToPin (yd)");
    EXPECT_EQ(Cell("C22", "Value"), "0.0");

    // The classic panel (layout 0).
    gShotDataLayout = 0;
    gSettings.Hardware = 0;
    mHud.ShowShotData(Shot());
    EXPECT_EQ(Centre("Header"), "$$sd_header - $$c_KeyboardTestMode");
    EXPECT_EQ(Centre("ClubSpeed"), "89.5 mph");
    EXPECT_EQ(Centre("SmashFactor"), "1.50");
    EXPECT_EQ(Centre("BackSpin"), "5000.0");
    shot = Shot();
    shot.launch.clubSpeed = -9999.0f;
    mHud.ShowShotData(shot);
    EXPECT_EQ(Centre("ClubSpeed"), "-");
    EXPECT_EQ(Centre("SmashFactor"), "-");
    mHud.ShowTotalDistance(110.0f, 100.0f, 20.0f);
    EXPECT_EQ(Centre("Distance"), "120.3 yd");
    EXPECT_EQ(Centre("Carry"), "109.4 yd");
    EXPECT_EQ(Centre("DistanceHole"), "21.9 yd");

    // The keyboard test mode's hit strength and swing meter.
    mHud.ShowHitPercent(0.75f);
    EXPECT_TRUE(Find("HitPercent")->IsVisible());
    EXPECT_EQ(Text("HitPercent"), "75%");
    mHud.ShowSwingMeter(0.5f, 0.0f, 1, 0.0f);
    EXPECT_NEAR(Find("PowerMarker")->GetPosKey().x, 0.49f, 1e-5f);
    EXPECT_NEAR(Find("HitClickPercent")->GetPosKey().y, 0.05f, 1e-5f);
    // The meter reads the swing's power as a share of its range, up to the top power at 100 %.
    EXPECT_EQ(Text("HitClickPercent"), "45%");
    mHud.ShowSwingMeter(1.2f, 0.0f, 1, 0.0f);
    EXPECT_EQ(Text("HitClickPercent"), "98%");
    mHud.ShowSwingMeter(1.25f, 0.0f, 1, 0.0f);
    EXPECT_EQ(Text("HitClickPercent"), "100%");
    mHud.ShowSwingMeter(1.2f, 0.0f, 1, 0.0f);
    EXPECT_NEAR(Find("PowerMarker")->GetPosKey().x, 0.912f, 1e-4f);
    // At rest the meter shows the start of a swing, whatever value the last swing left.
    mHud.ShowSwingMeter(1.2f, 0.0f, 0, 0.0f);
    EXPECT_NEAR(Find("PowerMarker")->GetPosKey().x, 0.24f, 1e-5f);
    mHud.ShowSwingMeter(1.0f, 0.8f, 2, 0.0f);
    EXPECT_EQ(Text("HitClickPercent"), "73%");
    // The strike's side shows from the shot it played, once the round shows that shot.
    mHud.ShowSwingMeter(1.0f, 0.8f, 3, 0.1f);
    EXPECT_EQ(Text("HitClickPercent"), "");
    EXPECT_EQ(Text("SpinText"), "");
    // After the swing the meter waits for Space before the next: the button says so until it is pressed.
    EXPECT_EQ(Text("HitZone", "Text"), "$$hud_swing");
    mHud.ShowSwingMeter(1.0f, 0.8f, 4, 0.1f);
    EXPECT_EQ(Text("HitZone", "Text"), "$$hud_swing_space");
    mHud.ShowSwingMeter(0.0f, 0.8f, 0, 0.1f);
    EXPECT_EQ(Text("HitZone", "Text"), "$$hud_swing");
    // The turn goes to another player: the side read-outs and the meter show nothing of the last shot.
    mHud.ShowShotData(Shot());
    mHud.ShowSwingMeter(1.0f, 0.8f, 3, 0.1f);
    mHud.ClearShotData();
    for (const char* name :
         {"BallSpeed", "LaunchAngle", "Azimuth", "BackSpin", "SideSpin", "BallCarry", "SI_Apex", "SI_TotalDist"})
        EXPECT_EQ(Text(name), "-") << name;
    EXPECT_EQ(Text("SpinText"), "");
    EXPECT_EQ(Text("HitClickPercent"), "0%");
    EXPECT_NEAR(Find("PowerMarker")->GetPosKey().x, 0.24f, 1e-5f);
    gSettings.Hardware = 2;
    Find("HitPercent")->SetVisible(false);
    mHud.ShowHitPercent(0.5f);
    EXPECT_FALSE(Find("HitPercent")->IsVisible());
}

// Every screen that shows a shot's values, given a shot the game knows only in part: no club speed was
// measured (so no smash factor either), and the ball went into the water (no carry, no total, no offset from
// the aim line, no best in the contest, no distance in the top list). Each unknown reads "-"; an average
// counts only the shots that have the value.
TEST_F(HudPanelsFixture, EveryScreenShowsWhatTheGameDoesNotKnowAsADash)
{
    PinLogic logic;
    logic.mDistanceToPin = 120.0f;  // far enough for the offset rather than the way to the pin
    gGolfLogic = &logic;
    StatsPage_Reset();
    CShotData partial = Shot();
    partial.launch.clubSpeed = -9999.0f;

    // The shot as the game modes hand it over, in every layout of the shot-data panel.
    auto shotInWater = [&](int layout, int hardware)
    {
        gShotDataLayout = layout;
        gSettings.Hardware = hardware;
        mHud.ShowShotData(partial);
        mHud.ShowBallCarry(0.0f);
        mHud.ShowApex(0.0f);
        mHud.ShowOfflineOrToPin(kUnknownValue);
        mHud.ShowTotalDistance(kUnknownValue, 0.0f, 30.0f);
    };
    // Range shots on the statistics page: one measured in full, one without club speed that went in the water.
    Zek::TArray<RangeShotRecord> shots;
    RangeShotRecord full;
    full.clubIndex = 17;
    full.carry = 100.0f;
    full.launch = Shot().launch;
    RangeShotRecord water = full;
    water.carry = 0.0f;
    water.launch.clubSpeed = -9999.0f;
    shots.Add(water);
    shots.Add(full);
    // A putt (a record that holds a launch angle and spins all the same), and a putt and a swing on the
    // statistics page.
    auto putt = [&](int layout, int hardware)
    {
        gShotDataLayout = layout;
        gSettings.Hardware = hardware;
        logic.SetClub(kClubPutter);
        mHud.ShowShotData(Shot());
        logic.SetClub(17);
    };
    Zek::TArray<RangeShotRecord> putts;
    RangeShotRecord putted = full;
    putted.clubIndex = kClubPutter;
    putts.Add(putted);
    putts.Add(full);
    auto stats = [&](int row, const char* column, const char* child) -> std::string
    {
        auto* list = static_cast<Zek::CGuiFrame_List*>(Find("StatsList"));
        Zek::CGuiFrame* frame = row >= 0 ? list->GetItem(row) : Find("FrameStatsAvg");
        frame = frame ? frame->FindChild(column, Zek::GUI_ANY) : nullptr;
        frame = frame ? frame->FindChild(child, Zek::GUI_ANY) : nullptr;
        return frame && frame->GetText() ? frame->GetText() : "(none)";
    };

    struct Case
    {
        const char* screen;
        std::function<void()> show;
        std::function<std::string()> read;
        const char* expected;
    };
    const Case cases[] = {
        {"side panel carry", [&] { shotInWater(4, 6); }, [&] { return Text("ShotInfo", "BallCarry"); }, "-"},
        {"side panel total", [&] { shotInWater(4, 6); }, [&] { return Text("ShotInfo", "SI_TotalDist"); }, "-"},
        {"side panel apex", [&] { shotInWater(4, 6); }, [&] { return Text("ShotInfo", "SI_Apex"); }, "-"},
        {"side panel ball speed", [&] { shotInWater(4, 6); }, [&] { return Text("ShotInfo", "BallSpeed"); },
         "134.2 mph"},
        {"classic club speed", [&] { shotInWater(0, 0); }, [&] { return Centre("ClubSpeed"); }, "-"},
        {"classic smash", [&] { shotInWater(0, 0); }, [&] { return Centre("SmashFactor"); }, "-"},
        {"classic total", [&] { shotInWater(0, 0); }, [&] { return Centre("Distance"); }, "-"},
        {"classic carry", [&] { shotInWater(0, 0); }, [&] { return Centre("Carry"); }, "-"},
        {"classic to the hole", [&] { shotInWater(0, 0); }, [&] { return Centre("DistanceHole"); }, "32.8 yd"},
        {"four rows club speed", [&] { shotInWater(2, 3); }, [&] { return Cell("C20", "Value"); }, "-"},
        {"four rows carry", [&] { shotInWater(2, 3); }, [&] { return Cell("C01", "Value"); }, "-"},
        {"four rows total", [&] { shotInWater(2, 3); }, [&] { return Cell("C02", "Value"); }, "-"},
        {"three rows club speed", [&] { shotInWater(3, 7); }, [&] { return Cell("C00", "Value"); }, "-"},
        {"three rows smash", [&] { shotInWater(3, 7); }, [&] { return Cell("C02", "Value"); }, "-"},
        {"three rows carry", [&] { shotInWater(3, 7); }, [&] { return Cell("C21", "Value"); }, "-"},
        {"three rows total", [&] { shotInWater(3, 7); }, [&] { return Cell("C22", "Value"); }, "-"},
        {"three rows apex", [&] { shotInWater(3, 2); }, [&] { return Cell("C12", "Value"); }, "-"},
        {"Vask club speed", [&] { shotInWater(4, 6); }, [&] { return Cell("C10", "Value"); }, "-"},
        {"Vask carry", [&] { shotInWater(4, 6); }, [&] { return Cell("C01", "Value"); }, "-"},
        {"Vask total", [&] { shotInWater(4, 6); }, [&] { return Cell("C02", "Value"); }, "-"},
        {"Vask offline title", [&] { shotInWater(4, 6); }, [&] { return Cell("C22", "Title"); },
         "$$c_OfflineCenter (yd)"},
        {"Vask offline", [&] { shotInWater(4, 6); }, [&] { return Cell("C22", "Value"); }, "-"},
        // Near the pin the cell gives the way to it, but not in a contest measured by it: there it keeps the
        // offset, which is not known here.
        {"Vask near the pin", [&] {
             logic.mDistanceToPin = 10.0f;
             shotInWater(4, 6);
         }, [&] { return Cell("C22", "Title"); }, "$$c_ToPin (yd)"},
        {"Vask near the pin in a contest", [&] {
             logic.mDistanceToPin = 10.0f;
             mHud.SetCtpFlag(true);
             shotInWater(4, 6);
             mHud.SetCtpFlag(false);
             logic.mDistanceToPin = 120.0f;
         }, [&] { return Cell("C22", "Title") + " " + Cell("C22", "Value"); }, "$$c_OfflineCenter (yd) -"},
        // The panel as it opens on a new shot, before the ball has landed: the last shot's offset is gone.
        {"Vask offline of the shot before", [&] {
             gShotDataLayout = 4;
             mHud.ShowOfflineOrToPin(-0.3f);
             mHud.ShowShotData(Shot());
         }, [&] { return Cell("C22", "Value"); }, "-"},
        // Club data that completes the shot once it has rested keeps the offset it has.
        {"Vask offline after the shot's club data", [&] {
             gShotDataLayout = 4;
             mHud.ShowShotData(Shot());
             mHud.ShowOfflineOrToPin(3.0f);
             CShotData clubData = Shot();
             clubData.clubDataOnly = 1;
             mHud.ShowShotData(clubData);
         }, [&] { return Cell("C22", "Value"); }, "3.3 R"},
        // A putt's launch angle and spins are no swing's: "-" on the side panel and in every layout of the
        // centre panel alike, whatever the record holds, as on the statistics page.
        {"putt: side panel launch", [&] { putt(4, 6); }, [&] { return Text("ShotInfo", "LaunchAngle"); }, "-"},
        {"putt: side panel back spin", [&] { putt(4, 6); }, [&] { return Text("ShotInfo", "BackSpin"); }, "-"},
        {"putt: side panel side spin", [&] { putt(4, 6); }, [&] { return Text("ShotInfo", "SideSpin"); }, "-"},
        {"putt: side panel ball speed", [&] { putt(4, 6); }, [&] { return Text("ShotInfo", "BallSpeed"); },
         "134.2 mph"},
        {"putt: Vask launch", [&] { putt(4, 6); }, [&] { return Cell("C20", "Value"); }, "-"},
        {"putt: Vask back spin", [&] { putt(4, 6); }, [&] { return Cell("C11", "Value"); }, "-"},
        {"putt: Vask side spin", [&] { putt(4, 6); }, [&] { return Cell("C12", "Value"); }, "-"},
        {"putt: four rows launch", [&] { putt(2, 3); }, [&] { return Cell("C10", "Value"); }, "-"},
        {"putt: three rows back spin", [&] { putt(3, 7); }, [&] { return Cell("C11", "Value"); }, "-"},
        {"putt: three rows side spin", [&] { putt(3, 7); }, [&] { return Cell("C12", "Value"); }, "-"},
        {"putt: three rows launch", [&] { putt(3, 7); }, [&] { return Cell("C20", "Value"); }, "-"},
        {"putt: Sarvo spin", [&] { putt(3, 2); }, [&] { return Cell("C20", "Value"); }, "-"},
        {"putt: classic launch", [&] { putt(0, 0); }, [&] { return Centre("LaunchAngle"); }, "-"},
        {"putt: classic back spin", [&] { putt(0, 0); }, [&] { return Centre("BackSpin"); }, "-"},
        {"putt: statistics back spin", [&] { mHud.BuildStatsPage(&putts); },
         [&] { return stats(0, "Frame5", "Text"); }, "-"},
        {"putt: statistics launch", [&] { mHud.BuildStatsPage(&putts); }, [&] { return stats(0, "Frame4", "Text"); },
         "-"},
        {"putt: statistics average launch", [&] { mHud.BuildStatsPage(&putts); },
         [&] { return stats(-1, "Frame4", "_Label"); }, "12.3"},
        {"statistics club speed", [&] { mHud.BuildStatsPage(&shots); }, [&] { return stats(0, "Frame2", "Text"); },
         "-"},
        {"statistics carry", [&] { mHud.BuildStatsPage(&shots); }, [&] { return stats(0, "Frame1", "Text"); }, "-"},
        {"statistics measured club speed", [&] { mHud.BuildStatsPage(&shots); },
         [&] { return stats(1, "Frame2", "Text"); }, "89.5"},
        {"statistics average club speed", [&] { mHud.BuildStatsPage(&shots); },
         [&] { return stats(-1, "Frame2", "_Label"); }, "89.5"},
        {"statistics average carry", [&] { mHud.BuildStatsPage(&shots); },
         [&] { return stats(-1, "Frame1", "_Label"); }, "109.4"},
        {"statistics average ball speed", [&] { mHud.BuildStatsPage(&shots); },
         [&] { return stats(-1, "Frame3", "_Label"); }, "134.2"},
        {"statistics average of none known", [&] {
             Zek::TArray<RangeShotRecord> only;
             only.Add(water);
             mHud.BuildStatsPage(&only);
             mHud.ForgetStatsShots(&only);
         }, [&] { return stats(-1, "Frame2", "_Label"); }, "-"},
        {"contest's best before any", [&] { mHud.ShowCtpShots(-1.0f, 1, 3); },
         [&] { return Text("CTP_Shots", "Third"); }, "-"},
        {"contest's count before any", [&] { mHud.ShowCtpShots(-1.0f, 0, 3); },
         [&] { return Text("CTP_Shots", "First"); }, "Shots: 0 of 3"},
        {"top list entry without a distance", [&] {
             Zek::CXmlDocument doc;
             Zek::CXmlNode* root = doc.NewElement("toplist");
             doc.SetRoot(root);
             root->AddElement("p0")->AddAttribute("name", "Ann");
             mHud.SetTopList(root, true);
             mHud.mToplistFrame = Find("Toplist");
             mHud.ShowTopList(true);
         }, [&] { return Text("Row0", "Dist"); }, "-"},
    };
    for (const Case& c : cases)
    {
        c.show();
        EXPECT_EQ(c.read(), c.expected) << c.screen;
    }
    mHud.ForgetStatsShots(&shots);
    mHud.ForgetStatsShots(&putts);
    StatsPage_Reset();
    gGolfLogic = nullptr;
}

// ---- The swing pictures ----

// A 24-bit BMP of w x h pixels, every pixel of the one colour (blue, green, red as the file stores them).
void WriteBmp(const std::string& path, int w, int h, uint8_t b, uint8_t g, uint8_t r)
{
    const int stride = (w * 3 + 3) & ~3;
    const int size = 54 + stride * h;
    std::vector<uint8_t> file(static_cast<size_t>(size), 0);
    auto put32 = [&](int at, int v)
    {
        for (int i = 0; i < 4; ++i)
            file[static_cast<size_t>(at + i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    file[26] = 1;
    file[28] = 24;
    put32(34, stride * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = &file[static_cast<size_t>(54 + y * stride + x * 3)];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), size);
}

TEST(HudShotData, SwingPixelsBecomeBrightenedGrey)
{
    struct Case
    {
        int channels;
        uint8_t pixel[4];
        int brighten;
        uint8_t rgba[4];
    };
    const Case cases[] = {
        {1, {100, 0, 0, 0}, 32, {132, 132, 132, 255}},
        {3, {100, 7, 9, 0}, 32, {132, 132, 132, 255}},  // the first channel alone decides
        {4, {240, 0, 0, 77}, 32, {255, 255, 255, 77}},  // at most 255; alpha kept
        {3, {0, 255, 255, 0}, 0, {0, 0, 0, 255}},
        {1, {10, 0, 0, 0}, -20, {0, 0, 0, 255}},  // a darkening stops at black
    };
    for (const Case& c : cases)
    {
        uint8_t out[4] = {1, 1, 1, 1};
        ShotData_BrightenSwingPixels(c.pixel, c.channels, 1, c.brighten, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], c.rgba[i]) << "channels " << c.channels << ", byte " << i;
    }
}

TEST_F(HudPanelsFixture, SwingPicturesComeFromTheFolderInTheSettingsAfterTheShot)
{
    ScratchDir pictures("zel_swing_");
    WriteBmp(pictures.File("1C0001.bmp"), 4, 2, 10, 20, 30);
    WriteBmp(pictures.File("1C0003.bmp"), 4, 2, 10, 20, 30);
    std::ofstream(pictures.File("1C0002.bmp")) << "not a picture";
    WriteBmp(pictures.File("1C0021.bmp"), 4, 2, 10, 20, 30);  // past the twentieth: not played
    gSettings.SwingImageFolder = (pictures.Path() + "/").c_str();

    // The classic panel loads them when the ball has stopped; a picture that cannot be read is left out.
    gShotDataLayout = 0;
    mHud.ShowTotalDistance(100.0f, 90.0f, 20.0f);
    ASSERT_EQ(mHud.mSwingTextures.Count(), 2);
    EXPECT_EQ(mHud.mSwingTextures[0]->width, 4);
    EXPECT_EQ(mHud.mSwingTextures[1]->height, 2);
    // The next shot's pictures replace them.
    mHud.ShowTotalDistance(100.0f, 90.0f, 20.0f);
    EXPECT_EQ(mHud.mSwingTextures.Count(), 2);

    // The table layouts have no swing panel.
    std::filesystem::remove(pictures.File("1C0003.bmp"));
    gShotDataLayout = 3;
    mHud.ShowTotalDistance(100.0f, 90.0f, 20.0f);
    EXPECT_EQ(mHud.mSwingTextures.Count(), 2);

    // A folder without pictures (no camera program) leaves the panel empty.
    gShotDataLayout = 0;
    gSettings.SwingImageFolder = (pictures.Path() + "/none/").c_str();
    mHud.ShowTotalDistance(100.0f, 90.0f, 20.0f);
    EXPECT_EQ(mHud.mSwingTextures.Count(), 0);

    // The end of the game mode lets the pictures go.
    gSettings.SwingImageFolder = (pictures.Path() + "/").c_str();
    mHud.ShowTotalDistance(100.0f, 90.0f, 20.0f);
    EXPECT_EQ(mHud.mSwingTextures.Count(), 1);
    mHud.ClearDynamicFrames();
    EXPECT_EQ(mHud.mSwingTextures.Count(), 0);
    EXPECT_EQ(gResourceFactory.FindTexture((pictures.Path() + "/1C0001.bmp").c_str(), false), nullptr);
}

// The keyboard test mode has no device: the status line names the mode rather than "Device not ready",
// which that provider reports for every setting it has no use for.
TEST_F(HudPanelsFixture, TheTestModesStatusLineShowsTheProvidersWords)
{
    CDataProvider_PC provider;
    gDataProvider = &provider;
    struct Case
    {
        int hardware;
        int status;
        const char* text;
    };
    const Case cases[] = {
        {0, 3, "$$c_KeyboardTestMode"},
        {0, 4, "$$c_KeyboardTestMode"},
        {2, 3, "Device not ready"},
        {2, 5, "Ready to hit"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        gSettings.Hardware = c.hardware;
        mHud.UpdateKillbox(9, Zek::Vector3(0.0f, 0.0f, 0.0f));  // a change of status every time
        mHud.UpdateKillbox(c.status, Zek::Vector3(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(Text("StatusMobileText"), c.text);
    }
    gDataProvider = nullptr;
}

// A shot source that cannot reach its device at all (the smartphone app with no network up) says why on the
// status line, in white on the red of no connection, whatever status it pushed last and whether or not that
// changed; without a fault the line shows the status again, without the red.
TEST_F(HudPanelsFixture, ASourceCutOffFromItsDeviceSaysWhyOnTheStatusLine)
{
    class CutOffSource : public IDataProviderInterface
    {
    public:
        bool Init() override { return true; }
        void Update(float) override {}
        bool SetParam(const Zek::CStr&, const Zek::CStr&) override { return true; }
        void GetStatusText(Zek::CStr& text, int&, int&, int&) override { text = fault; }
        bool GetFaultText(Zek::CStr& text) override
        {
            text = fault;
            return !fault.IsEmpty();
        }
        Zek::CStr fault;
    };
    CutOffSource source;
    gDataProvider = &source;
    gSettings.Hardware = HARDWARE_KORMLUND;
    struct Case
    {
        const char* fault;
        int status;
        const char* text;
        Zek::Color colour;
        bool red;  // the line stands on the red of no connection
    };
    const Zek::Color white(255, 255, 255, 255);
    const Case cases[] = {
        {"No network is up", 0, "No network is up", white, true},  // the broadcast began
        {"No network is up", 0, "No network is up", white, true},  // the same status again
        {"No network is up", 6, "No network is up", white, true},
        {"Cannot listen on 127.0.0.1:12345", 6, "Cannot listen on 127.0.0.1:12345", white, true},
        {"", 5, "Ready to hit", Zek::Color(0, 255, 0, 255), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.fault) + " " + std::to_string(c.status));
        source.fault = c.fault;
        mHud.mStatusMobileText->SetText("");
        mHud.UpdateKillbox(c.status, Zek::Vector3(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(Text("StatusMobileText"), c.text);
        EXPECT_TRUE(Same(mHud.mStatusMobileText->GetColor(1), c.colour));
        EXPECT_EQ(Find("ConnectionStatus")->IsVisible(), c.red);
    }
    gDataProvider = nullptr;
}

// ---- The documents the game ships ----

TEST_F(HudPanelsFixture, TheGeneratedGameDocument)
{
    Zek::CGui game;
    ASSERT_TRUE(LoadGenerated(game, "game.gui", "Frame_Confirm"));
    ASSERT_NE(game.FindFrame("Error", Zek::GUI_ANY, false), nullptr) << "no error dialog in the generated game.gui";
    mHud.mGui = &game;
    mHud.mHitButton = game.FindFrame("HitButton", Zek::GUI_ANY, false);
    mHud.mStatusMobileText = game.FindFrame("StatusMobileText", Zek::GUI_ANY, false);
    Zek::CGuiFrame* confirm = game.FindFrame("Frame_Confirm", Zek::GUI_ANY, false);
    confirm->SetVisible(false);
    const int closed = TrianglesDrawn(game);
    mHud.ShowConfirm("exit");
    EXPECT_TRUE(confirm->IsVisible());
    EXPECT_STREQ(confirm->FindChild("Text", Zek::GUI_ANY)->GetText(), "$$c_ConfirmExit");
    EXPECT_NE(confirm->FindChild("Confirm_Ok", Zek::GUI_ANY), nullptr);
    EXPECT_NE(confirm->FindChild("Confirm_Cancel", Zek::GUI_ANY), nullptr);
    EXPECT_GT(TrianglesDrawn(game), closed);  // the open dialog reaches the batcher
    mHud.HideConfirm();
    EXPECT_EQ(TrianglesDrawn(game), closed);

    mHud.ShowOnlineError(true, 3);
    EXPECT_STREQ(game.FindFrame("Error", Zek::GUI_ANY, false)->FindChild("Text", Zek::GUI_ANY)->GetText(),
                 "Shot report fail, unsuccesful");
    mHud.ShowOnlineError(false, 0);

    if (mHud.mHitButton && game.FindFrame("Killbox", Zek::GUI_ANY, false))
    {
        gSettings.Hardware = 4;
        gSettings.ShowKillbox = 1;
        mHud.mShotPhase = 2;
        mHud.UpdateKillbox(5, Zek::Vector3(0.0f, 0.0f, 0.0f));
        EXPECT_TRUE(game.FindFrame("Killbox", Zek::GUI_ANY, false)->IsVisible());
        EXPECT_TRUE(Same(mHud.mHitButton->GetColor(1), Zek::Color(0, 255, 0, 255)));
        // A device that is not ready turns the button white: its caption turns dark to stay readable.
        mHud.UpdateKillbox(3, Zek::Vector3(0.0f, 0.0f, 0.0f));
        EXPECT_TRUE(Same(mHud.mHitButton->GetColor(1), Zek::Color(255, 255, 255, 255)));
        Zek::CGuiFrame* caption = mHud.mHitButton->FindChild("Text", Zek::GUI_ANY);
        ASSERT_NE(caption, nullptr);
        EXPECT_TRUE(Same(caption->GetColor(1), Killbox_CaptionColour(Zek::Color(255, 255, 255, 255))));
        EXPECT_LT(caption->GetColor(1).r, 128);
    }
    mHud.mGui = &mGui;
}

TEST_F(HudPanelsFixture, TheGeneratedShotDataDocuments)
{
    struct Case
    {
        const char* file;
        int layout;
        const char* cell;
        const char* title;
    };
    const Case cases[] = {
        {"shotdata_3x4.gui", 2, "C31", "$$c_ClubPath"},
        {"shotdata_3x3.gui", 3, "C00", "$$Clubspeed *"},
        {"shotdata_3x3.gui", 4, "C10", "$$Clubspeed (mph) *"},
        {"shotdata_zt3.gui", 1, "C02", "$$SmashFactor"},
    };
    // The HUD holds its own document's table again however the loop ends: each one below goes with its turn.
    struct OwnTable
    {
        CGolfHudScreen& hud;
        Zek::CGui& own;
        ~OwnTable() { hud.mShotInfoCenter = own.FindFrame("ShotInfoCenter", Zek::GUI_ANY, false); }
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        Zek::CGui doc;
        const OwnTable own{mHud, mShotGui};
        ASSERT_TRUE(LoadGenerated(doc, c.file, "ShotInfoCenter"));
        ASSERT_NE(doc.FindFrame(c.cell, Zek::GUI_ANY, false), nullptr) << c.cell;
        mHud.mShotInfoCenter = doc.FindFrame("ShotInfoCenter", Zek::GUI_ANY, false);
        gShotDataLayout = c.layout;
        gSettings.Hardware = 7;
        CShotData shot = Shot();
        shot.launch.clubSpeed = 0.0f;
        mHud.ShowShotData(shot);
        // Every cell of the layout exists and got its title.
        for (int row = 0; row < ShotData_TableRows(c.layout); ++row)
            for (int column = 0; column < 3; ++column)
            {
                const std::string name = "C" + std::to_string(row) + std::to_string(column);
                Zek::CGuiFrame* cell = mHud.mShotInfoCenter->FindChild(name.c_str(), Zek::GUI_ANY);
                ASSERT_NE(cell, nullptr) << name;
                ASSERT_NE(cell->FindChild("Title", Zek::GUI_ANY), nullptr) << name;
                ASSERT_NE(cell->FindChild("Value", Zek::GUI_ANY), nullptr) << name;
                ASSERT_NE(cell->FindChild("Measured", Zek::GUI_ANY), nullptr) << name;
                EXPECT_STRNE(cell->FindChild("Title", Zek::GUI_ANY)->GetText(), "") << name;
            }
        EXPECT_EQ(Cell(c.cell, "Title"), c.title);
    }
}

// ---- Shot-data texts ----

TEST(HudShotData, FormatLeftRight)
{
    struct Case
    {
        float value;
        bool oneDecimal;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, false, "0"},    {350.0f, false, "350 L"},  {-350.0f, false, "350 R"},
        {-0.3f, false, "0"},   {0.04f, true, "0.0"},      {-0.04f, true, "0.0"},
        {2.5f, true, "2.5 L"}, {-12.25f, true, "12.2 R"}, {0.6f, false, "1 L"},
    };
    for (const Case& c : cases)
    {
        Zek::CStr out;
        FormatLeftRight(out, c.value, c.oneDecimal);
        EXPECT_STREQ(out.GetBuffer(), c.text) << c.value;
    }
}

// The side panel's values carry their units, the side after the unit.
TEST(HudShotData, SideValuesCarryTheirUnits)
{
    struct Case
    {
        float value;
        bool oneDecimal;
        const char* unit;
        bool leftRight;
        const char* text;
    };
    const Case cases[] = {
        {12.34f, true, "deg", false, "12.3 deg"}, {4686.4f, false, "rpm", false, "4686 rpm"},
        {2.0f, true, "deg", true, "2.0 deg L"},   {-2.0f, true, "deg", true, "2.0 deg R"},
        {0.04f, true, "deg", true, "0.0 deg"},    {-350.0f, false, "rpm", true, "350 rpm R"},
        {-0.3f, false, "rpm", true, "0 rpm"},
    };
    for (const Case& c : cases)
    {
        Zek::CStr out;
        ShotData_FormatSideValue(out, c.value, c.oneDecimal, c.unit, c.leftRight);
        EXPECT_STREQ(out.GetBuffer(), c.text) << c.value;
    }
}

CShotData Shot()
{
    CShotData shot;
    shot.launch.ballSpeed = 60.0f;
    shot.launch.clubSpeed = 40.0f;
    shot.launch.launchAngle = 12.34f;
    shot.launch.azimuth = 2.0f;
    shot.launch.backSpin = 5000.0f;
    shot.launch.sideSpin = 350.0f;
    return shot;
}

struct CellCase
{
    const char* what;
    int layout;
    int key;
    int hardware;
    void (*change)(CShotData&);
    const char* title;
    const char* value;
};

TEST(HudShotData, TableCells)
{
    gSettings = GameSettings();
    GameState_InstallSettings();
    gSettings.DistUnit = 0;  // yards
    const CellCase cases[] = {
        // Four rows (layout 2).
        {"ball speed", 2, 0, 3, nullptr, "$$Ballspeed (mph)", "134.2"},
        {"ball speed estimated", 2, 0, 3, [](CShotData& s) { s.launch.ballSpeedEstimated = 1; }, "$$Ballspeed (mph) *",
         "134.2"},
        {"carry", 2, 1, 3, nullptr, "$$Carry (yd)", "-"},
        {"total", 2, 2, 3, nullptr, "$$TotalDistance (yd)", "-"},
        {"launch", 2, 10, 3, nullptr, "$$LaunchAngle (deg)", "12.3"},
        {"back spin", 2, 11, 3, [](CShotData& s) { s.launch.spinEstimated = 1; }, "$$Backspin (rpm) *", "5000"},
        {"side spin", 2, 12, 3, nullptr, "$$Sidespin (rpm)", "350 L"},
        {"club speed", 2, 20, 3, nullptr, "$$Clubspeed (mph)", "89.5"},
        {"club speed missing flag", 2, 20, 3, [](CShotData& s) { s.club.clubSpeedMissing = 1; }, "$$Clubspeed (mph) *",
         "89.5"},
        {"club speed measured on Pomela", 2, 20, 4, [](CShotData& s) { s.club.clubSpeedMissing = 1; },
         "$$Clubspeed (mph)", "89.5"},
        {"no club speed", 2, 20, 3, [](CShotData& s) { s.launch.clubSpeed = 0.0f; }, "$$Clubspeed (mph) *", "-"},
        {"face offset toe", 2, 21, 3, [](CShotData& s) { s.club.faceOffset = 0.02f; }, "$$c_FaceOffset", "$$c_Toe"},
        {"face offset centre", 2, 21, 3, [](CShotData& s) { s.club.faceOffset = -0.01f; }, "$$c_FaceOffset",
         "$$c_Center"},
        {"face offset heel", 2, 21, 3, [](CShotData& s) { s.club.faceOffset = -0.02f; }, "$$c_FaceOffset", "$$c_Heel"},
        {"face offset missing", 2, 21, 3, [](CShotData& s) { s.club.faceOffsetMissing = 1; }, "$$c_FaceOffset", "-"},
        {"horizontal angle", 2, 22, 3, nullptr, "$$c_HorizontalBallAngle (deg)", "2.0 R"},
        {"face flush", 2, 30, 3, [](CShotData& s) { s.club.faceAngle = 0.5f; }, "$$c_FaceAngle", "$$c_Flush"},
        {"face open", 2, 30, 3, [](CShotData& s) { s.club.faceAngle = 1.5f; }, "$$c_FaceAngle", "$$c_Open"},
        {"face closed", 2, 30, 3, [](CShotData& s) { s.club.faceAngle = -1.5f; }, "$$c_FaceAngle", "$$c_Closed"},
        {"path square", 2, 31, 3, [](CShotData& s) { s.club.clubPath = 0.3f; }, "$$c_ClubPath", "$$c_Square"},
        {"path in-out", 2, 31, 3, [](CShotData& s) { s.club.clubPath = 2.0f; }, "$$c_ClubPath", "2.0 deg In-Out"},
        {"path out-in", 2, 31, 3, [](CShotData& s) { s.club.clubPath = -1.2f; }, "$$c_ClubPath", "1.2 deg Out-In"},
        {"path -0.45", 2, 31, 3, [](CShotData& s) { s.club.clubPath = -0.45f; }, "$$c_ClubPath", "0.4 deg Out-In"},
        {"path missing", 2, 31, 3, [](CShotData& s) { s.club.clubPathMissing = 1; }, "$$c_ClubPath", "-"},
        {"attack down", 2, 32, 3, [](CShotData& s) { s.club.attackAngle = -3.0f; }, "$$c_VerticalAttack", "3.0 D"},
        {"attack up", 2, 32, 3, [](CShotData& s) { s.club.attackAngle = 2.0f; }, "$$c_VerticalAttack", "2.0 A"},
        // Vask (layout 4).
        {"vask club speed", 4, 10, 6, nullptr, "$$Clubspeed (mph)", "89.5"},
        {"vask no club speed", 4, 10, 6, [](CShotData& s) { s.launch.clubSpeed = -9999.0f; }, "$$Clubspeed (mph) *",
         "-"},
        {"vask launch", 4, 20, 6, nullptr, "$$LaunchAngle (deg)", "12.3"},
        {"vask horizontal", 4, 21, 6, nullptr, "$$c_HorizontalBallAngle (deg)", "2.0 R"},
        {"vask offline", 4, 22, 6, nullptr, "Offline center (yd)", "10.9 R"},
        // Three rows (layouts 1 and 3).
        {"club speed", 3, 0, 7, nullptr, "$$Clubspeed", "89.5 mph"},
        {"club speed 0", 3, 0, 7, [](CShotData& s) { s.launch.clubSpeed = 0.0f; }, "$$Clubspeed *", "-"},
        {"club speed below 0", 3, 0, 7, [](CShotData& s) { s.launch.clubSpeed = -9999.0f; }, "$$Clubspeed *", "-"},
        {"layout 1 club speed below 0", 1, 0, 0, [](CShotData& s) { s.launch.clubSpeed = -1.0f; }, "$$Clubspeed *",
         "-"},
        {"ball speed", 3, 1, 7, nullptr, "$$Ballspeed", "134.2 mph"},
        {"smash", 3, 2, 7, nullptr, "$$SmashFactor", "1.50"},
        {"smash without club speed", 3, 2, 7, [](CShotData& s) { s.launch.clubSpeed = 0.0f; }, "$$SmashFactor", "-"},
        {"smash below 0", 1, 2, 7, [](CShotData& s) { s.launch.clubSpeed = -9999.0f; }, "$$SmashFactor", "-"},
        {"direction", 3, 10, 7, [](CShotData& s) { s.launch.azimuthEstimated = 1; }, "$$c_LaunchDirection *", "2.0"},
        {"back spin", 3, 11, 7, nullptr, "$$Backspin", "5000"},
        {"side spin", 3, 12, 7, nullptr, "$$Sidespin", "-350"},
        {"launch", 3, 20, 7, nullptr, "$$LaunchAngle", "12.3"},
        {"carry", 3, 21, 7, nullptr, "$$Carry", "-"},
        {"total", 3, 22, 7, nullptr, "$$TotalDistance", "-"},
        {"sarvo launch", 3, 10, 2, nullptr, "$$LaunchAngle", "12.3"},
        {"sarvo vertical", 3, 11, 2, nullptr, "$$LaunchVertical", "2.0"},
        {"sarvo apex", 3, 12, 2, nullptr, "$$Apex", "-"},
        {"sarvo spin", 3, 20, 2, nullptr, "$$Spin", "5000"},
    };
    for (const CellCase& c : cases)
    {
        CShotData shot = Shot();
        if (c.change)
            c.change(shot);
        const ShotDataCellText text = ShotData_GetCellText(c.layout, c.key, c.hardware, shot, 10.0f);
        EXPECT_STREQ(text.title.GetBuffer(), c.title) << c.what << " (layout " << c.layout << ")";
        EXPECT_STREQ(text.value.GetBuffer(), c.value) << c.what << " (layout " << c.layout << ")";
    }

    gSettings.DistUnit = 1;
    EXPECT_STREQ(ShotData_GetCellText(2, 1, 3, Shot(), 0.0f).title.GetBuffer(), "$$Carry (m)");
    EXPECT_STREQ(ShotData_GetCellText(4, 22, 6, Shot(), 10.0f).value.GetBuffer(), "10.0 R");
    EXPECT_STREQ(ShotData_GetCellText(4, 22, 6, Shot(), 10.0f).title.GetBuffer(), "Offline center (m)");
    gSettings = GameSettings();
    GolfSettings_Set(nullptr);

    EXPECT_EQ(ShotData_TableRows(0), 0);
    EXPECT_EQ(ShotData_TableRows(1), 3);
    EXPECT_EQ(ShotData_TableRows(2), 4);
    EXPECT_EQ(ShotData_TableRows(3), 3);
    EXPECT_EQ(ShotData_TableRows(4), 3);
}

}  // namespace
