// The HUD's sign-in frame, closest-to-the-pin shots, result lines, top lists and shot list, the lie panel, the
// arcade totals drawn with the font, and the swing panel: its player's buttons and what it puts into the 2D
// batch (pictures played at four a second, the turned top view of the impact, the contact marks and the side
// view of the club in hand). On small test documents and, once they are generated, on the game's own.

#include "game/screens/GolfHud.h"

#include "engine/core/Localization.h"
#include "engine/gui/GuiFrameControls.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/render/Batcher.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfLogicArcade.h"
#include "game/screens/GolfSettings.h"
#include "game/screens/Settings.h"

#include "tests/game/screens/MenuTestSupport.h"
#include "tests/support/Built.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{

// A game mode that only holds the club in hand.
struct ClubLogic : CGolfLogic
{
    void GameStep(float) override {}
};

std::vector<MenuNode> ListFrames()
{
    std::vector<MenuNode> rows = {MText("Title")};
    rows.push_back(MFrame("Template", {MText("Name"), MText("Dist")}, 5, 400, 430, 38));
    std::vector<MenuNode> shotList;
    for (int i = 0; i < 5; ++i)
        shotList.push_back(MText("Text" + std::to_string(i)));
    return {
        MFrame("Frame_SignIn", {MEdit("Editbox"), MFrame("FrameNumShots")}),
        MCheck("CheckBoxRightHand"),
        MCheck("CheckBoxLeftHand"),
        MCheck("CheckBoxTeeFront"),
        MCheck("CheckBoxTeeMid"),
        MCheck("CheckBoxTeeBack"),
        MFrame("CTP_Shots", {MText("First"), MText("Second"), MText("Third")}),
        MFrame("FrameShotList", shotList),
        MFrame("Grass type", {MFrame("Green"), MFrame("Fairway"), MFrame("Rough"), MFrame("Bunker"), MFrame("Waste"),
                              MFrame("Water"), MText("Surface text")}),
        MFrame("Toplist", rows, 1400, 100, 440, 464),
    };
}

// The shot-data document of the layout with the swing pictures, as the panel finds it.
std::vector<MenuNode> SwingFrames()
{
    std::vector<MenuNode> centre = {
        MFrame("FrameSequence", {}, 100, 100, 320, 240),
        MFrame("SwingFrame", {}, 480, 80, 400, 400),
        MFrame("Club",
               {MFrame("Driver"), MFrame("Wood"), MFrame("Hybrid"), MFrame("Iron"), MFrame("Iron_2_top"),
                MFrame("Wedge"), MFrame("Putter")},
               500, 100, 176, 176),
        MFrame("ClubDir", {}, 500, 100, 176, 176),
        MFrame("SwingPath", {}, 500, 100, 176, 176),
        MFrame("BallFrame", {}, 568, 168, 40, 40),
        MText("TextAzimuth", 500, 60),
        MFrame("ClubSide",
               {MFrame("Driver"), MFrame("Wood"), MFrame("Hybrid"), MFrame("Iron"), MFrame("Iron_2"), MFrame("Wedge"),
                MFrame("Putter")},
               700, 100, 128, 160),
    };
    for (int i = 1; i <= 7; ++i)
        centre.push_back(MFrame("Pos_" + std::to_string(i), {}, 500 + 20 * i, 300, 14, 14));
    return {MFrame("ShotInfoCenter", centre, 0, 0, 1920, 1080)};
}

class GolfHudListsTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        GameState_InstallSettings();
        ASSERT_TRUE(LoadText(mGui, MenuGui(ListFrames()), "game.gui"));
        mHud.Init(&mGui);
        gShotDataLayout = 0;
        gDistanceInFeet = false;
    }
    void TearDown() override
    {
        Zek::GuiText_SetFontBackend(nullptr);
        gGolfLogic = nullptr;
        gArcadePlayerNames.Clear();
        gArcadeTotals.Clear();
        gDistanceInFeet = false;
        gShotDataLayout = 0;
        mHud.mSwingTextures.Clear();
        mHud.ClearDynamicFrames();
        GolfSettings_Set(nullptr);
        // The shot-data document lets go of its pictures while the renderer that made them is still there.
        mShotGui.Clear();
        MenuFixture::TearDown();
    }

    Zek::CGuiFrame* F(const char* name) { return mGui.FindFrame(name, Zek::GUI_ANY, false); }
    static Zek::CGuiFrame* C(Zek::CGuiFrame* parent, const char* name)
    {
        return parent ? parent->FindChild(name, Zek::GUI_ANY) : nullptr;
    }
    static std::string T(Zek::CGuiFrame* frame) { return frame && frame->GetText() ? frame->GetText() : "(none)"; }
    std::string Text(const char* parent, const char* child) { return T(C(F(parent), child)); }
    Zek::CGuiFrame* Row(int i) { return C(F("Toplist"), ("Row" + std::to_string(i)).c_str()); }

    // A top list as golf hands it over: a "toplist" element of "p" entries.
    void GiveTopList(int entries, bool today, bool withDistance = true, float first = 1.0f)
    {
        Zek::CXmlDocument doc;
        Zek::CXmlNode* root = doc.NewElement("toplist");
        doc.SetRoot(root);
        for (int i = 0; i < entries; ++i)
        {
            Zek::CXmlNode* p = root->AddElement(("p" + std::to_string(i)).c_str());
            p->AddAttribute("name", ("Player " + std::to_string(i)).c_str());
            if (withDistance)
                p->AddAttributeFloat("distance", first + 0.5f * static_cast<float>(i), 0);
        }
        mHud.SetTopList(root, today);
    }

    // The shot-data document with a picture (a texture of its own) in every picture frame.
    void LoadSwingDocument()
    {
        ASSERT_TRUE(LoadText(mShotGui, MenuGui(SwingFrames()), "shotdata.gui"));
        mHud.mShotInfoCenter = mShotGui.FindFrame("ShotInfoCenter", Zek::GUI_ANY, false);
        ASSERT_NE(mHud.mShotInfoCenter, nullptr);
        for (const char* parent : {"Club", "ClubDir", "SwingPath", "BallFrame"})
            GivePicture(C(mHud.mShotInfoCenter, parent), parent);
        for (const char* type : {"Driver", "Wood", "Hybrid", "Iron", "Iron_2_top", "Wedge", "Putter"})
            GivePicture(C(C(mHud.mShotInfoCenter, "Club"), type), type);
        C(mHud.mShotInfoCenter, "ClubDir")->SetColor(Zek::Color(255, 160, 40, 255), 1);
        C(mHud.mShotInfoCenter, "SwingPath")->SetColor(Zek::Color(90, 200, 255, 255), 1);
    }
    void GivePicture(Zek::CGuiFrame* frame, const char* name)
    {
        ASSERT_NE(frame, nullptr) << name;
        const std::string file = std::string("./pic_") + name + ".png";
        Texture* texture = MakeTexture(file.c_str(), 64, 64);
        // The frame keeps its own size, as the generated ones do.
        frame->SetFlag(Zek::GFF_SIZE_FROM_IMAGE, false);
        frame->SetImage(file.c_str(), 0, false);
        ASSERT_EQ(frame->GetImage(0).texture, texture) << name;
        mPictures[name] = texture;
    }
    void SwingPictures(int count, int w, int h)
    {
        mHud.mSwingTextures.Clear();
        // Names of their own: the factory hands out a texture of a name it knows.
        for (int i = 0; i < count; ++i)
            mHud.mSwingTextures.Add(MakeTexture(("./swing_" + std::to_string(mSwingNames++) + ".png").c_str(), w, h));
    }

    // The quads queued in the 2D batch, each with its texture and its four corners.
    struct Quad
    {
        Texture* texture;
        Draw2DVertex v[4];
        Zek::Vector2 Min() const
        {
            Zek::Vector2 m(v[0].x, v[0].y);
            for (const Draw2DVertex& c : v)
                m = Zek::Vector2(std::min(m.x, c.x), std::min(m.y, c.y));
            return m;
        }
        Zek::Vector2 Max() const
        {
            Zek::Vector2 m(v[0].x, v[0].y);
            for (const Draw2DVertex& c : v)
                m = Zek::Vector2(std::max(m.x, c.x), std::max(m.y, c.y));
            return m;
        }
        // The corner that shows the picture's texel (0, 0).
        Zek::Vector2 Origin() const
        {
            for (const Draw2DVertex& c : v)
                if (c.u == 0.0f && c.v == 0.0f)
                    return Zek::Vector2(c.x, c.y);
            return Zek::Vector2(-1.0f, -1.0f);
        }
    };
    static std::vector<Quad> Queued()
    {
        std::vector<Quad> quads;
        for (int b = 0; b < gDraw2D.batchCount; ++b)
        {
            const Draw2DBatch& batch = gDraw2D.batches[b];
            if (batch.vertexCount != 4)
                continue;
            Quad q{batch.texture, {}};
            for (int i = 0; i < 4; ++i)
                q.v[i] = gDraw2D.vertices[batch.firstVertex + i];
            quads.push_back(q);
        }
        return quads;
    }
    bool Shown(const char* parent, const char* child)
    {
        Zek::CGuiFrame* frame = C(C(mHud.mShotInfoCenter, parent), child);
        return frame && frame->IsVisible();
    }

    Zek::CGui mGui;
    Zek::CGui mShotGui;
    CGolfHudScreen mHud;
    ClubLogic mLogic;
    std::map<std::string, Texture*> mPictures;
    int mSwingNames = 0;
};

// ---- Sign-in ----

TEST_F(GolfHudListsTest, SignInOpensWithTheDefaultHandAndTheTeeOfThePlayer)
{
    struct Case
    {
        bool rightHand;
        int tee;
        bool numShots;
        const char* hand;    // the hand box checked
        const char* teeBox;  // the tee box checked, or null for none
        int selected;        // what GetSelectedTee answers then
    };
    const Case cases[] = {
        {true, 0, true, "CheckBoxRightHand", "CheckBoxTeeFront", 0},
        {false, 1, false, "CheckBoxLeftHand", "CheckBoxTeeMid", 1},
        {true, 2, true, "CheckBoxRightHand", "CheckBoxTeeBack", 3},
        {false, 3, true, "CheckBoxLeftHand", "CheckBoxTeeBack", 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tee);
        gSettings.DefaultHandRight = c.rightHand;
        F("Frame_SignIn")->SetVisible(false);
        C(F("Editbox"), "Text")->SetText("left over");
        mHud.ShowSignIn(c.numShots, c.tee);
        EXPECT_TRUE(F("Frame_SignIn")->IsVisible());
        EXPECT_EQ(T(C(F("Editbox"), "Text")), "");
        EXPECT_EQ(mGui.GetFocusFrame(), F("Editbox"));
        EXPECT_EQ(F("FrameNumShots")->IsVisible(), c.numShots);
        for (const char* hand : {"CheckBoxRightHand", "CheckBoxLeftHand"})
            EXPECT_EQ(F(hand)->IsChecked(), std::string(hand) == c.hand) << hand;
        for (const char* tee : {"CheckBoxTeeFront", "CheckBoxTeeMid", "CheckBoxTeeBack"})
            EXPECT_EQ(F(tee)->IsChecked(), std::string(tee) == c.teeBox) << tee;
        EXPECT_EQ(mHud.IsRightHandChecked(), c.rightHand);
        EXPECT_EQ(mHud.GetSelectedTee(), c.selected);
    }
}

TEST_F(GolfHudListsTest, TheSelectedTeeFallsBackToTheMiddleAndTheHandToTheRight)
{
    for (const char* tee : {"CheckBoxTeeFront", "CheckBoxTeeMid", "CheckBoxTeeBack"})
        F(tee)->SetFlag(Zek::GFF_CHECKED, false);
    EXPECT_EQ(mHud.GetSelectedTee(), 1);
    // Middle wins over back, back over front.
    F("CheckBoxTeeFront")->SetFlag(Zek::GFF_CHECKED, true);
    F("CheckBoxTeeBack")->SetFlag(Zek::GFF_CHECKED, true);
    EXPECT_EQ(mHud.GetSelectedTee(), 3);
    F("CheckBoxTeeMid")->SetFlag(Zek::GFF_CHECKED, true);
    EXPECT_EQ(mHud.GetSelectedTee(), 1);

    // Without the hand boxes the player is right-handed; without a document there is no name.
    Zek::CGui empty;
    ASSERT_TRUE(LoadText(empty, MenuGui({MFrame("Other")}), "empty.gui"));
    mHud.mGui = &empty;
    EXPECT_TRUE(mHud.IsRightHandChecked());
    EXPECT_EQ(mHud.GetSelectedTee(), 1);
    Zek::CStr name("stale");
    EXPECT_FALSE(mHud.ReadSignInName(name, true));
    EXPECT_TRUE(name.IsEmpty());
    mHud.mGui = &mGui;
}

TEST_F(GolfHudListsTest, ReadingTheNameClosesTheFrameOnlyWithANameOrWhenAsked)
{
    struct Case
    {
        const char* typed;
        bool hide;
        bool result;
        bool stillOpen;
    };
    const Case cases[] = {
        {"", false, false, true}, {"", true, false, false}, {"Anna", false, true, false}, {"Bo", true, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.typed) + (c.hide ? " hide" : ""));
        mHud.ShowSignIn(true, 1);
        C(F("Editbox"), "Text")->SetText(c.typed);
        Zek::CStr name;
        EXPECT_EQ(mHud.ReadSignInName(name, c.hide), c.result);
        EXPECT_STREQ(name.GetBuffer(), c.typed);
        EXPECT_EQ(F("Frame_SignIn")->IsVisible(), c.stillOpen);
    }
}

// ---- Closest-to-the-pin shots, result lines, shot list ----

TEST_F(GolfHudListsTest, TheShotsPanelShowsTheCountAndTheRoundsBestInTheUnitOfTheContest)
{
    mHud.AddResultLine("1.5 m");
    mHud.ResetCtpShots();
    EXPECT_EQ(mHud.mResultLines.Count(), 0);
    for (const char* line : {"First", "Second", "Third"})
        EXPECT_EQ(Text("CTP_Shots", line), "") << line;

    // The best spelled as the contest's result: the way to the pin, or a long drive's length.
    struct Case
    {
        int unit;
        bool feet;
        bool closest;
        const char* third;
    };
    const Case cases[] = {{0, true, true, "3 ft 3 in."},
                          {1, false, true, "1.0 m"},
                          {0, false, true, "1.1 yd"},
                          {0, false, false, "1.1 yd"},
                          {1, false, false, "1.0 m"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.third);
        gSettings.DistUnit = c.unit;
        gDistanceInFeet = c.feet;
        mHud.SetCtpFlag(c.closest);
        mHud.ShowCtpShots(1.0f, 2, 5);
        EXPECT_EQ(Text("CTP_Shots", "First"), "Shots: 2 of 5");
        EXPECT_EQ(Text("CTP_Shots", "Second"), "$$Roundsbest:");
        EXPECT_EQ(Text("CTP_Shots", "Third"), c.third);
    }

    // Before the first shot, or after shots into the water only, the count shows and the best reads "-" (the
    // contests keep -1, the online one nothing, for none).
    for (float none : {-1.0f, kUnknownValue})
    {
        mHud.ShowCtpShots(none, 0, 3);
        EXPECT_EQ(Text("CTP_Shots", "First"), "Shots: 0 of 3");
        EXPECT_EQ(Text("CTP_Shots", "Second"), "$$Roundsbest:");
        EXPECT_EQ(Text("CTP_Shots", "Third"), "-");
    }
}

TEST_F(GolfHudListsTest, TheShotListShowsTheNewestFiveNewestFirst)
{
    for (int i = 1; i <= 7; ++i)
        mHud.AddShotListLine(("Shot " + std::to_string(i)).c_str());
    EXPECT_EQ(mHud.mShotList.Count(), 7);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Text("FrameShotList", ("Text" + std::to_string(i)).c_str()), "Shot " + std::to_string(7 - i));
}

TEST_F(GolfHudListsTest, ATopListIsKeptAsItsOwnCopyOfTheElement)
{
    {
        Zek::CXmlDocument doc;
        Zek::CXmlNode* root = doc.NewElement("toplist");
        doc.SetRoot(root);
        Zek::CXmlNode* p = root->AddElement("p0");
        p->AddAttribute("name", "Ann & <Bo>");
        p->AddAttribute("distance", "2.5");
        mHud.SetTopList(root, true);
    }  // golf's document is gone; the HUD keeps its copy
    ASSERT_NE(mHud.mTopList1.GetRoot(), nullptr);
    EXPECT_STREQ(mHud.mTopList1.GetRoot()->GetName(), "toplist");
    EXPECT_STREQ(mHud.mTopList1.GetRoot()->GetElement(0)->GetAttribute("name", ""), "Ann & <Bo>");
    EXPECT_FALSE(mHud.mTopListText1.IsEmpty());
    EXPECT_TRUE(mHud.mTopListText0.IsEmpty());

    // Handing the HUD a node of its own document, or none, is safe.
    mHud.SetTopList(mHud.mTopList1.GetRoot(), true);
    EXPECT_STREQ(mHud.mTopList1.GetRoot()->GetElement(0)->GetAttribute("distance", ""), "2.5");
    mHud.SetTopList(nullptr, true);
    EXPECT_TRUE(mHud.mTopListText1.IsEmpty());
    EXPECT_EQ(mHud.mTopList1.GetRoot(), nullptr);
}

// ---- Top-list panel ----

TEST_F(GolfHudListsTest, BestEverRightAfterStartCountsAsShownAndDoesNothing)
{
    GiveTopList(3, false);
    mHud.mToplistFrame = F("Toplist");
    C(F("Toplist"), "Title")->SetText("untouched");
    mHud.ShowTopList(false);
    EXPECT_EQ(Text("Toplist", "Title"), "untouched");
}

TEST_F(GolfHudListsTest, TheListShowsAtMostEightRowsAndLeavesTheOthersEmptyAsVisibleAsTheyWere)
{
    gSettings.DistUnit = 1;
    GiveTopList(12, false);
    GiveTopList(3, true);
    // The contest's mode makes the ten rows and shows today's list.
    mHud.SetMode(3);
    ASSERT_NE(Row(9), nullptr);
    EXPECT_EQ(Text("Toplist", "Title"), "$$TODAYSBEST");
    for (int i = 0; i < 10; ++i)
        Row(i)->SetVisible(i % 2 == 0);
    mHud.ShowTopList(false);
    EXPECT_EQ(Text("Toplist", "Title"), "$$BESTEVER");
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        if (i < 8)
        {
            EXPECT_TRUE(Row(i)->IsVisible());
            EXPECT_EQ(T(C(Row(i), "Name")), "Player " + std::to_string(i));
        }
        else
        {
            EXPECT_EQ(Row(i)->IsVisible(), i % 2 == 0);
            EXPECT_EQ(T(C(Row(i), "Name")), "");
        }
    }
    EXPECT_EQ(T(C(Row(1), "Dist")), "1.5 m");

    mHud.ShowTopList(true);
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(T(C(Row(i), "Name")), i < 3 ? "Player " + std::to_string(i) : "");
        EXPECT_EQ(Row(i)->IsVisible(), i < 8 || i % 2 == 0) << "rows past the list keep their visibility";
    }
}

// A player's name is shown as he typed it: one that reads like a text key is never looked up.
TEST_F(GolfHudListsTest, ANameInTheListShowsAsTyped)
{
    for (const char* name : {"$$TODAYSBEST", "Ann $$BESTEVER", "$$$club", "Bo"})
    {
        SCOPED_TRACE(name);
        Zek::CXmlDocument doc;
        Zek::CXmlNode* root = doc.NewElement("toplist");
        doc.SetRoot(root);
        Zek::CXmlNode* p = root->AddElement("p0");
        p->AddAttribute("name", name);
        p->AddAttributeFloat("distance", 2.0f, 0);
        mHud.SetTopList(root, true);
        mHud.SetMode(3);
        mHud.ShowTopList(true);
        ASSERT_NE(Row(0), nullptr);
        EXPECT_EQ(std::string(Localization_Expand(T(C(Row(0), "Name")).c_str()).GetBuffer()), name);
    }
}

TEST_F(GolfHudListsTest, TheSameListAskedForTwiceIsFilledOnce)
{
    GiveTopList(3, true);
    mHud.SetMode(4);
    ASSERT_EQ(Text("Toplist", "Title"), "$$TODAYSBEST");
    C(Row(0), "Name")->SetText("kept");
    mHud.ShowTopList(true);
    EXPECT_EQ(T(C(Row(0), "Name")), "kept");
    mHud.ShowTopList(false);
    mHud.ShowTopList(true);
    EXPECT_EQ(T(C(Row(0), "Name")), "Player 0");
}

// One distance, one spelling: a contest's result reads the same in the top list, in the shots strip and in
// the message after the shot, in the unit the settings ask for: the way to the pin of a closest-to-the-pin
// result (the short unit near the pin, whole yards or metres from afar), a long drive's length in yards
// whatever the feet flag says; an entry without a distance has none to show.
TEST_F(GolfHudListsTest, DistancesFollowTheUnitTheLongDriveListAndTheFeetFlag)
{
    struct Case
    {
        int unit;
        bool longDrive;
        bool feet;
        bool withDistance;
        float metres;
        const char* dist;
    };
    const Case cases[] = {
        {1, false, false, true, 7.65f, "7.7 m"},    {1, false, true, true, 7.65f, "7.7 m"},
        {0, true, false, true, 7.65f, "8.4 yd"},    {0, true, true, true, 7.65f, "8.4 yd"},
        {0, false, false, true, 7.65f, "8.4 yd"},   {0, false, true, true, 7.65f, "25 ft 1 in."},
        {0, false, true, true, 60.0f, "66 yd"},     {1, false, true, true, 60.0f, "60 m"},
        {0, true, false, true, 250.0f, "273.4 yd"}, {1, false, false, false, 7.65f, "-"},
        {0, false, true, false, 7.65f, "-"},        {0, true, false, false, 7.65f, "-"},
    };
    GiveTopList(0, true);
    mHud.SetMode(3);
    gGolfLogic = &mLogic;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.dist) + (c.withDistance ? "" : " (no distance)") + (c.feet ? " feet" : ""));
        gSettings.DistUnit = c.unit;
        mLogic.mLongDriveList = c.longDrive;
        gDistanceInFeet = c.feet;
        GiveTopList(1, false, c.withDistance, c.metres);
        mHud.ShowTopList(false);
        EXPECT_EQ(T(C(Row(0), "Dist")), c.dist);
        mHud.ShowTopList(true);
        // The strip and the contest's messages spell the result of the contest they run in (a long drive
        // never runs with the feet flag).
        if (c.withDistance && !(c.longDrive && c.feet))
        {
            mHud.SetCtpFlag(!c.longDrive);
            mHud.ShowCtpShots(c.metres, 1, 3);
            EXPECT_EQ(Text("CTP_Shots", "Third"), c.dist);
            EXPECT_STREQ(FormatContestResult(c.metres, c.longDrive).GetBuffer(), c.dist);
        }
    }
    mHud.SetCtpFlag(false);
}

// A list without entries (a new hole, lists just cleared) says so on its first row instead of showing an
// empty box; the rest stay empty. A list that is on show takes new entries at once.
TEST_F(GolfHudListsTest, AnEmptyListSaysSoOnItsFirstRow)
{
    GiveTopList(5, true);
    mHud.SetMode(3);
    ASSERT_EQ(T(C(Row(4), "Name")), "Player 4");
    mHud.mTopListText0.Clear();
    mHud.ShowTopList(false);
    EXPECT_EQ(Text("Toplist", "Title"), "$$BESTEVER");
    EXPECT_EQ(T(C(Row(0), "Name")), "$$toplist_none");
    EXPECT_EQ(T(C(Row(0), "Dist")), "");
    EXPECT_TRUE(Row(0)->IsVisible());
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(T(C(Row(i), "Name")), "") << i;
    // A result entered into the list on show replaces the note there and then.
    GiveTopList(2, false);
    EXPECT_EQ(T(C(Row(0), "Name")), "Player 0");
    EXPECT_EQ(T(C(Row(1), "Name")), "Player 1");
    EXPECT_EQ(Text("Toplist", "Title"), "$$BESTEVER");
    // One entered into the other list waits for its turn.
    GiveTopList(3, true);
    EXPECT_EQ(T(C(Row(2), "Name")), "");
}

// ---- Lie panel ----

TEST_F(GolfHudListsTest, TheLieShowsThePictureOfTheSurfacesKind)
{
    struct Case
    {
        int kind;
        const char* name;
        const char* picture;
    };
    const Case cases[] = {
        {SURFACE_GREEN, "Green", "Green"},       {SURFACE_TEE, "Tee", "Green"},
        {SURFACE_FAIRWAY, "Fairway", "Fairway"}, {SURFACE_BUNKER, "Sand", "Bunker"},
        {SURFACE_BUNKER, "Bunker", "Bunker"},    {SURFACE_BUNKER, "sand", "Waste"},
        {SURFACE_BUNKER, "Waste", "Waste"},      {SURFACE_RANGE, "Range", "Rough"},
        {SURFACE_OTHER, "Rough", "Rough"},       {2, "Semi", "Rough"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.kind));
        F("Surface text")->SetColor(Zek::Color(10, 20, 30, 255), 3);
        SurfaceInfo surface;
        surface.name = c.name;
        surface.kind = c.kind;
        mHud.ShowSurface(surface);
        for (const char* picture : {"Green", "Fairway", "Rough", "Bunker", "Waste", "Water"})
            EXPECT_EQ(C(F("Grass type"), picture)->IsVisible(), std::string(picture) == c.picture) << picture;
        EXPECT_EQ(Text("Grass type", "Surface text"), c.name);
        EXPECT_EQ(F("Surface text")->GetColor(0), Zek::Color(255, 255, 255, 255));
    }
    mHud.ShowTeeSurface();
    for (const char* picture : {"Green", "Fairway", "Rough", "Bunker", "Waste", "Water"})
        EXPECT_EQ(C(F("Grass type"), picture)->IsVisible(), std::string(picture) == "Green") << picture;
    EXPECT_EQ(Text("Grass type", "Surface text"), "Tee");
}

// ---- Arcade totals ----

TEST_F(GolfHudListsTest, ArcadeTotalsDrawOneLinePerPlayerFromTheBottomUp)
{
    RecordingFonts fonts;
    Zek::GuiText_SetFontBackend(&fonts);
    gArcadePlayerNames.Add(Zek::CStr("Ann"));
    gArcadePlayerNames.Add(Zek::CStr("Bob"));
    gArcadePlayerNames.Add(Zek::CStr("Cy"));
    gArcadeTotals.Add(12.5f);
    gArcadeTotals.Add(0.0f);
    gArcadeTotals.Add(3.25f);
    mHud.AddResultLine("10.0 m");
    mHud.AddResultLine("-");
    mHud.DrawArcadeTotals();

    // Lines in screen pixels from the top (the font draws in GUI units, which count from the bottom).
    const float H = 1080.0f;
    struct Line
    {
        const char* text;
        float x;
        float fromTop;
        int align;
    };
    const int left = Zek::GTA_LEFT | Zek::GTA_MIDDLE, right = Zek::GTA_RIGHT | Zek::GTA_MIDDLE;
    const Line expected[] = {
        {"Ann", 10, H - 200, left},       {"10.0 m", 200, H - 200, right}, {"T: 12.50", 320, H - 200, right},
        {"Bob", 10, H - 240, left},       {"-", 200, H - 240, right},      {"Cy", 10, H - 280, left},
        {"T: 3.25", 320, H - 280, right},
    };
    ASSERT_EQ(fonts.texts.size(), std::size(expected));
    for (size_t i = 0; i < fonts.texts.size(); ++i)
    {
        SCOPED_TRACE(expected[i].text);
        const DrawnText& t = fonts.texts[i];
        EXPECT_EQ(t.text, expected[i].text);
        EXPECT_FLOAT_EQ(t.x, expected[i].x);
        EXPECT_FLOAT_EQ(H - t.y, expected[i].fromTop);
        EXPECT_FLOAT_EQ(t.size, 40.0f);
        EXPECT_EQ(t.colour, Zek::Color(255, 255, 255, 255));
        EXPECT_EQ(t.align, expected[i].align);
    }

    // A totals list shorter than the names is read no further than it goes.
    fonts.texts.clear();
    gArcadeTotals.Clear();
    mHud.DrawArcadeTotals();
    EXPECT_EQ(fonts.texts.size(), 5u);
}

// ---- Swing panel ----

TEST_F(GolfHudListsTest, TheSequenceButtonsPauseAndStepWithinThePictures)
{
    struct Case
    {
        bool playing;
        int frame;
        int pictures;
        const char* button;
        bool playingAfter;
        int frameAfter;
    };
    const Case cases[] = {
        {false, 0, 20, "FrameSeqBwd", false, 0},   {false, 5, 20, "FrameSeqBwd", false, 4},
        {false, 19, 20, "FrameSeqFwd", false, 19}, {false, 5, 20, "FrameSeqFwd", false, 6},
        {true, 5, 20, "FrameSeqFwd", false, 5},    {true, 5, 20, "FrameSeqBwd", false, 5},
        {false, 5, 20, "FrameSeqPlay", true, 5},   {true, 5, 20, "FrameSeqStop", false, 5},
        {false, 0, 0, "FrameSeqFwd", false, 0},    {true, 3, 20, "FrameSeqOther", true, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.button) + " at " + std::to_string(c.frame));
        SwingPictures(c.pictures, 8, 8);
        mHud.mSequencePlaying = c.playing;
        mHud.mSequenceFrame = c.frame;
        mHud.OnSwingSequenceButton(c.button);
        EXPECT_EQ(mHud.mSequencePlaying, c.playingAfter);
        EXPECT_EQ(mHud.mSequenceFrame, c.frameAfter);
    }
}

TEST_F(GolfHudListsTest, PicturesPlayFourASecondFromTheFirstOfANewShotAndLoop)
{
    LoadSwingDocument();
    SwingPictures(20, 160, 120);
    mHud.mShotDataShown = false;
    mHud.QueueSwingSequence();
    mHud.mSequenceFrame = 7;
    // A new shot starts at the first picture.
    mHud.mShotDataShown = true;
    ResetBatch();
    mHud.QueueSwingSequence();
    ASSERT_FALSE(Queued().empty());
    EXPECT_EQ(Queued()[0].texture, mHud.mSwingTextures[0]);
    EXPECT_EQ(mHud.mSequenceFrame, 0);
    // A sequence that stays set keeps its place until a quarter second has passed.
    for (int frame = 0; frame < 20; ++frame)
    {
        mHud.mSequenceTime = 0.2f;
        ResetBatch();
        mHud.QueueSwingSequence();
        EXPECT_EQ(Queued()[0].texture, mHud.mSwingTextures[frame]);
        mHud.mSequenceTime = 0.26f;
        ResetBatch();
        mHud.QueueSwingSequence();
        EXPECT_EQ(Queued()[0].texture, mHud.mSwingTextures[frame]);
        EXPECT_EQ(mHud.mSequenceFrame, (frame + 1) % 20);
        EXPECT_EQ(mHud.mSequenceTime, 0.0f);
    }
    // Fewer pictures than the last shot had: the picture shown stays among them.
    mHud.mSequenceFrame = 15;
    mHud.mSequenceTime = 0.0f;
    SwingPictures(5, 160, 120);
    ResetBatch();
    mHud.QueueSwingSequence();
    EXPECT_EQ(Queued()[0].texture, mHud.mSwingTextures[4]);
    EXPECT_EQ(mHud.mSequenceFrame, 4);
}

TEST_F(GolfHudListsTest, PicturesFitTheBoxWidthKeepingTheirShapeAndSitInItsMiddle)
{
    LoadSwingDocument();
    mHud.mShotDataShown = true;
    struct Case
    {
        int w, h;
        float x0, y0, x1, y1;
    };
    // The box is 320 x 240 at (100, 100): its middle is (260, 220).
    const Case cases[] = {
        {640, 480, 100, 100, 420, 340}, {200, 100, 160, 170, 360, 270}, {640, 960, 100, -20, 420, 460}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        SwingPictures(1, c.w, c.h);
        ResetBatch();
        mHud.QueueSwingSequence();
        ASSERT_FALSE(Queued().empty());
        const Quad q = Queued()[0];
        EXPECT_FLOAT_EQ(q.Min().x, c.x0);
        EXPECT_FLOAT_EQ(q.Min().y, c.y0);
        EXPECT_FLOAT_EQ(q.Max().x, c.x1);
        EXPECT_FLOAT_EQ(q.Max().y, c.y1);
    }
}

TEST_F(GolfHudListsTest, OtherLayoutsDrawNothingButFollowTheNewShot)
{
    LoadSwingDocument();
    SwingPictures(3, 64, 64);
    gShotDataLayout = 2;
    mHud.mShotDataShown = true;
    ResetBatch();
    EXPECT_FALSE(mHud.QueueSwingSequence());
    EXPECT_EQ(gDraw2D.batchCount, 0);
    EXPECT_TRUE(mHud.mSequenceSeen);
    mHud.mShotDataShown = false;
    mHud.QueueSwingSequence();
    EXPECT_FALSE(mHud.mSequenceSeen);
}

TEST_F(GolfHudListsTest, TheImpactViewTurnsTheBallClubAndArrowsAroundTheClubsMiddle)
{
    LoadSwingDocument();
    gGolfLogic = &mLogic;
    mLogic.SetClub(13);
    CShotData shot;
    shot.launch.azimuth = 0.0f;
    shot.club.faceAngle = 90.0f;
    shot.club.clubPath = -90.0f;
    shot.club.faceContact = 0;
    mHud.ShowShotData(shot);
    mHud.mShotDataShown = true;
    ResetBatch();
    ASSERT_TRUE(mHud.QueueSwingSequence());
    for (const char* hidden : {"Club", "ClubDir", "SwingPath", "BallFrame"})
        EXPECT_FALSE(C(mHud.mShotInfoCenter, hidden)->IsVisible()) << hidden;

    // No pictures: ball, club head, face arrow, path arrow, in that order.
    const std::vector<Quad> quads = Queued();
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_EQ(quads[0].texture, mPictures["BallFrame"]);
    EXPECT_EQ(quads[1].texture, mPictures["Iron"]);
    EXPECT_EQ(quads[2].texture, mPictures["ClubDir"]);
    EXPECT_EQ(quads[3].texture, mPictures["SwingPath"]);
    // All around the club's middle (500 + 88, 100 + 88): the ball at its own half size, the rest at the club's.
    const Zek::Vector2 half[] = {{20, 20}, {88, 88}, {88, 88}, {88, 88}};
    for (size_t i = 0; i < quads.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(quads[i].Min().x, 588.0f - half[i].x, 0.01f);
        EXPECT_NEAR(quads[i].Max().y, 188.0f + half[i].y, 0.01f);
    }
    // Straight at 0 degrees (texel (0, 0) at the lower left); 90 degrees a quarter turn to the right, so the
    // lower left corner comes to the upper left; -90 degrees to the lower right.
    EXPECT_NEAR(quads[0].Origin().x, 568.0f, 0.01f);
    EXPECT_NEAR(quads[0].Origin().y, 168.0f, 0.01f);
    EXPECT_NEAR(quads[1].Origin().x, 500.0f, 0.01f);
    EXPECT_NEAR(quads[1].Origin().y, 276.0f, 0.01f);
    EXPECT_NEAR(quads[3].Origin().x, 676.0f, 0.01f);
    EXPECT_NEAR(quads[3].Origin().y, 100.0f, 0.01f);
    // The arrows take their frames' colours.
    EXPECT_EQ(quads[2].v[0].color, Zek::Color(255, 160, 40, 255));
    EXPECT_EQ(quads[3].v[0].color, Zek::Color(90, 200, 255, 255));
    // The direction text beside the ball: 50 pixels along 180 degrees minus the direction, and under it.
    EXPECT_EQ(C(mHud.mShotInfoCenter, "TextAzimuth")->GetScreenPos(), Zek::Vector2i(568 - 50, 168 - 60));

    // DrawSwingSequence sends the batch off.
    mHud.DrawSwingSequence();
    EXPECT_EQ(gDraw2D.batchCount, 0);
}

TEST_F(GolfHudListsTest, TheClubInHandPicksTheHeadPictureAndTheSideView)
{
    LoadSwingDocument();
    gGolfLogic = &mLogic;
    mHud.mShotDataShown = true;
    struct Case
    {
        int club;
        const char* head;
        const char* side;  // none: no side view
    };
    const Case cases[] = {
        {0, "Driver", "Driver"}, {1, "Wood", nullptr},   {2, "Wood", "Wood"},      {5, "Wood", nullptr},
        {9, "Hybrid", "Hybrid"}, {12, "Iron", nullptr},  {14, "Iron", "Iron"},     {17, "Iron_2_top", "Iron_2"},
        {21, "Wedge", "Wedge"},  {23, "Wedge", nullptr}, {24, "Putter", "Putter"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.club);
        mLogic.SetClub(c.club);
        ResetBatch();
        ASSERT_TRUE(mHud.QueueSwingSequence());
        ASSERT_GE(Queued().size(), 2u);
        EXPECT_EQ(Queued()[1].texture, mPictures[c.head]);
        for (const char* side : {"Driver", "Wood", "Hybrid", "Iron", "Iron_2", "Wedge", "Putter"})
            EXPECT_EQ(Shown("ClubSide", side), c.side && std::string(side) == c.side) << side;
    }
}

TEST_F(GolfHudListsTest, TheContactCodeLightsOneMarkFromToeToHeel)
{
    LoadSwingDocument();
    mHud.mShotDataShown = true;
    struct Case
    {
        int code;
        int lit;  // 1..7, 0 none
    };
    const Case cases[] = {{3, 1}, {2, 2}, {0, 4}, {-3, 7}, {4, 0}, {-4, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        CShotData shot;
        shot.club.faceContact = c.code;
        mHud.ShowShotData(shot);
        mHud.QueueSwingSequence();
        for (int i = 1; i <= 7; ++i)
            EXPECT_EQ(C(mHud.mShotInfoCenter, ("Pos_" + std::to_string(i)).c_str())->HasFlag(Zek::GFF_ENABLED),
                      i == c.lit)
                << i;
    }
    ResetBatch();
}

// ---- On the generated documents ----

TEST_F(GolfHudListsTest, TheGeneratedGameDocumentServesTheListsAndTheSignIn)
{
    const std::string path = mRunDir + "/content_parvane/guis/HV/game.gui";
    ASSERT_TRUE(Built(path));
    Zek::CGui game;
    ASSERT_TRUE(game.Load(path.c_str()));
    mHud.Init(&game);
    GiveTopList(9, true);
    mHud.SetMode(3);
    Zek::CGuiFrame* list = game.FindFrame("Toplist", Zek::GUI_ANY, false);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsVisible());
    Zek::Vector2i listPos, listSize;
    list->GetScreenRect(listPos, listSize);
    int lastTop = listPos.y + listSize.y;
    for (int i = 0; i < 10; ++i)
    {
        Zek::CGuiFrame* row = C(list, ("Row" + std::to_string(i)).c_str());
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(T(C(row, "Name")), i < 8 ? "Player " + std::to_string(i) : "") << i;
        // One under the other inside the panel, under its title.
        Zek::Vector2i pos, size;
        row->GetScreenRect(pos, size);
        EXPECT_GE(pos.x, listPos.x) << i;
        EXPECT_LE(pos.x + size.x, listPos.x + listSize.x) << i;
        EXPECT_GE(pos.y, listPos.y) << i;
        EXPECT_LE(pos.y + size.y, lastTop) << i;
        lastTop = pos.y;
    }
    Zek::CGuiFrame* title = C(list, "Title");
    EXPECT_LE(C(list, "Row0")->GetScreenPos().y + C(list, "Row0")->GetScreenSize().y, title->GetScreenPos().y);

    gSettings.DefaultHandRight = false;
    mHud.ShowSignIn(false, 3);
    EXPECT_FALSE(mHud.IsRightHandChecked());
    EXPECT_EQ(mHud.GetSelectedTee(), 3);
    Zek::CGuiFrame* edit = game.FindFrame("Frame_SignIn", Zek::GUI_ANY, false)->FindChild("Editbox", Zek::GUI_EDITBOX);
    ASSERT_NE(edit, nullptr);
    C(edit, "Text")->SetText("Maja");
    Zek::CStr name;
    EXPECT_TRUE(mHud.ReadSignInName(name, false));
    EXPECT_STREQ(name.GetBuffer(), "Maja");

    SurfaceInfo sand;
    sand.name = "Sand";
    sand.kind = SURFACE_BUNKER;
    mHud.ShowSurface(sand);
    EXPECT_TRUE(game.FindFrame("Grass type", Zek::GUI_ANY, false)->FindChild("Bunker", Zek::GUI_ANY)->IsVisible());
    mHud.ClearDynamicFrames();
}

}  // namespace
