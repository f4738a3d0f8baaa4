// The score card, the hole score and the player and flag panel: the card's rows built from the roster and
// the course (tees in use, par, handicap, strokes coloured by the score, dropped players and holes outside
// the round), the hole score's lines drawn with their texts, the second player's lines, the height texts and
// where "FlagInfo" goes near the screen's edges.

#include "game/screens/GolfHud.h"

#include "engine/gui/GuiFrameText.h"
#include "engine/render/Font.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/play/GameMode.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/screens/GolfSettings.h"
#include "game/screens/Settings.h"

#include "tests/game/screens/MenuTestSupport.h"
#include "tests/support/Built.h"
#include "tests/support/GuiProbe.h"

#include <unistd.h>

#include <string>
#include <vector>

namespace
{

// A game mode that only says which hole the round is at.
struct HoleLogic : CGolfLogic
{
    void GameStep(float) override {}
};

std::vector<MenuNode> CardFrames()
{
    const MenuNode text = MText("Text");
    return {MFrame("FullScoreCard",
                   {MFrame("SC_CourseInfo", {text}), MFrame("SC_Row"), MFrame("SC_Left"), MFrame("SC_Total"),
                    MFrame("SC_RowAlt"),
                    MFrame("SC_RowTemplate",
                           {MFrame("Left", {text}, 0, 0, 200, 40),
                            MFrame("Mid", {MFrame("bg", {text}, 0, 0, 60, 40)}, 200, 0, 1080, 40),
                            MFrame("Right", {text}, 1300, 0, 100, 40)},
                           0, 600, 1400, 40),
                    MFrame("ScorecardHolder", {}, 0, 0, 1400, 600)},
                   100, 100, 1400, 800),
            MFrame("HoleScore",
                   {MFrame("HS_Name", {}, 0, 0, 500, 60), MFrame("HS_Result", {}, 520, 0, 200, 60),
                    MFrame("HS_Score", {}, 740, 0, 160, 60)},
                   500, 500, 900, 60),
            MFrame("IndividualScorecard"), MFrame("FramePlayer2", {MText("CurrentPlayer2"), MText("CurrentShot2")}),
            MFrame("FlagInfo", {MText("ToFlag"), MText("HeightDiff")}, 0, 0, 200, 104)};
}

class GolfHudCardTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        GameState_InstallSettings();
        ASSERT_TRUE(LoadText(mGui, MenuGui(CardFrames()), "game.gui"));
        mHud.Init(&mGui);
        gPlayerRoster.Clear();
        for (int j = 0; j < kCourseHoles; ++j)
        {
            CourseHole& h = gCourse.mHoles[j];
            h.par = 3 + j % 3;
            h.value = j + 1;
            h.Played = 1;
            for (int t = 0; t < TEE_SLOTS; ++t)
                h.lengths[t] = 100 + 10 * t + j;
        }
        gCourse.mDisplayName = "North";
        gCourse.mLocation = "Lakeside";
        gSettings.DistUnit = 1;
        gGolfGameMode = &mRules;
    }
    void TearDown() override
    {
        Zek::GuiText_SetFontBackend(nullptr);
        gGolfLogic = nullptr;
        gGolfGameMode = nullptr;
        gPlayerRoster.SetCurrentPlayer(nullptr);
        gPlayerRoster.mNext = nullptr;
        gPlayerRoster.Clear();
        for (CourseHole& h : gCourse.mHoles)
            h = CourseHole();
        gCourse.mDisplayName.Clear();
        gCourse.mLocation.Clear();
        mHud.ClearDynamicFrames();
        GolfSettings_Set(nullptr);
        MenuFixture::TearDown();
    }

    CGolfPlayer& AddPlayer(const char* name, int tee)
    {
        CGolfPlayer& p = gPlayerRoster.mPlayers[gPlayerRoster.mPlayers.Add(CGolfPlayer())];
        p.name = name;
        p.tee = tee;
        return p;
    }
    void AtHole(int hole)
    {
        mLogic.mHole = hole;
        gGolfLogic = &mLogic;
    }
    Zek::CGuiFrame* F(const char* name) { return mGui.FindFrame(name, Zek::GUI_ANY, false); }
    Zek::CGuiFrame* Row(int k) { return F("ScorecardHolder")->GetChild(k); }
    static Zek::CGuiFrame* Cell(Zek::CGuiFrame* row, int m) { return row->FindChild("Mid", 0)->GetChild(m); }
    static std::string TextOf(Zek::CGuiFrame* frame, const char* child = "Text")
    {
        Zek::CGuiFrame* text = child ? frame->FindChild(child, 0) : frame;
        return text && text->GetText() ? text->GetText() : "(none)";
    }
    static std::string Rgb(const Zek::Color& c)
    {
        return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
    }

    Zek::CGui mGui;
    CGolfHudScreen mHud;
    HoleLogic mLogic;
    CGolfGameMode mRules{GAMEKIND_STROKE};
};

TEST_F(GolfHudCardTest, MixedTeesGiveOneLengthRowPerTeeInUse)
{
    AddPlayer("Ann", TEE_YELLOW);
    AddPlayer("Bob", TEE_YELLOW);
    AddPlayer("Cid", TEE_BLACK);
    mHud.ShowFullScorecard(true);

    EXPECT_TRUE(F("FullScoreCard")->IsVisible());
    for (const char* hidden : {"SC_Row", "SC_Left", "SC_Total", "SC_RowAlt", "SC_RowTemplate"})
        EXPECT_FALSE(F(hidden)->IsVisible()) << hidden;
    EXPECT_EQ(TextOf(F("SC_CourseInfo")), "North - Lakeside");
    ASSERT_EQ(F("ScorecardHolder")->GetChildCount(), 8);

    const char* const left[8] = {nullptr, "Back tee", "Middle tee", "Par", "Hcp", "Ann", "Bob", "Cid"};
    const float rowHeight = F("SC_RowTemplate")->GetSizeKey().y;
    for (int k = 0; k < 8; ++k)
    {
        Zek::CGuiFrame* row = Row(k);
        EXPECT_TRUE(row->IsVisible());
        EXPECT_FLOAT_EQ(row->GetPosKey().y, k * rowHeight) << k;
        ASSERT_EQ(row->FindChild("Mid", 0)->GetChildCount(), 18) << k;
        if (left[k])
        {
            EXPECT_EQ(TextOf(row->FindChild("Left", 0)), left[k]) << k;
        }
    }
    EXPECT_FALSE(Row(0)->FindChild("Left", 0)->IsVisible());
    EXPECT_EQ(TextOf(Cell(Row(0), 0)), "1");
    EXPECT_EQ(TextOf(Cell(Row(0), 17)), "18");
    // Lengths of the black tee in metres, and their sum: 130 + 131 + ... + 147.
    EXPECT_EQ(TextOf(Cell(Row(1), 0)), "130");
    EXPECT_EQ(TextOf(Row(1)->FindChild("Right", 0)), "2493");
    EXPECT_EQ(TextOf(Cell(Row(2), 17)), "127");
    EXPECT_EQ(TextOf(Cell(Row(3), 2)), "5");
    EXPECT_EQ(Rgb(Cell(Row(3), 2)->GetColor(1)), "32,32,32");
    EXPECT_EQ(TextOf(Cell(Row(4), 5)), "6");
    EXPECT_FALSE(Row(3)->FindChild("Right", 0)->IsVisible());

    // Header cells fill their eighteenth of the row; a player's cells are inset.
    EXPECT_NEAR(Cell(Row(0), 3)->GetPosKey().x, 3.0f / 18.0f, 1e-6f);
    EXPECT_NEAR(Cell(Row(0), 3)->GetSizeKey().y, 1.0f, 1e-6f);
    EXPECT_NEAR(Cell(Row(5), 3)->GetPosKey().x, 3.1f / 18.0f, 1e-6f);
    EXPECT_NEAR(Cell(Row(5), 3)->GetSizeKey().x, 0.8f / 18.0f, 1e-6f);

    // Nothing finished on the first hole: every player cell reads as a hole not played, the total even.
    for (int m = 0; m < 18; ++m)
    {
        EXPECT_TRUE(Cell(Row(7), m)->IsVisible()) << m;
        EXPECT_EQ(TextOf(Cell(Row(7), m)), "-") << m;
    }
    EXPECT_EQ(TextOf(Row(7)->FindChild("Right", 0)), "E");
    EXPECT_EQ(Rgb(Row(7)->FindChild("Right", 0)->GetColor(1)), "63,63,63");
}

// The card open when the unit changes (the settings page over it) reads its lengths in the new unit from the
// next frame, as every other panel does.
TEST_F(GolfHudCardTest, TheOpenCardReadsItsLengthsInTheNewUnit)
{
    AddPlayer("Ann", TEE_BLACK);
    mHud.Update(0.0f);
    mHud.mScorecardShown = true;
    mHud.ShowFullScorecard(true);
    EXPECT_EQ(TextOf(Cell(Row(1), 0)), "130");
    gSettings.DistUnit = 0;
    mHud.Update(0.0f);
    EXPECT_EQ(TextOf(Cell(Row(1), 0)), "142");  // 130 m
    mHud.mScorecardShown = false;
}

TEST_F(GolfHudCardTest, StrokePlayColoursEachFinishedHole)
{
    CGolfPlayer& ann = AddPlayer("Ann", TEE_YELLOW);
    CGolfPlayer& bob = AddPlayer("Bob", TEE_YELLOW);
    CGolfPlayer& cid = AddPlayer("Cid", TEE_YELLOW);
    const int results[6] = {-3, 0, 3, -2, -1, 2};
    for (int j = 0; j < 6; ++j)
    {
        ann.holeResults[j] = results[j];
        ann.holeStrokes[j] = gCourse.mHoles[j].par + results[j];
        bob.holeResults[j] = 1;
        bob.holeStrokes[j] = gCourse.mHoles[j].par + 1;
    }
    cid.dropped = 1;
    gCourse.mHoles[1].Played = 0;  // the round leaves the second hole out
    AtHole(7);
    mHud.ShowFullScorecard(true);
    ASSERT_EQ(F("ScorecardHolder")->GetChildCount(), 7);

    struct Expected
    {
        const char* text;
        const char* colour;  // "" keeps the template's
    };
    const Expected annCells[6] = {{"0", "63,63,63"},  {"-", ""},        {"8", "63,63,63"},
                                  {"1", "255,215,0"}, {"3", "170,0,0"}, {"7", "0,0,170"}};
    const std::string plain = Rgb(Cell(Row(0), 0)->GetColor(1));
    for (int j = 0; j < 6; ++j)
    {
        Zek::CGuiFrame* cell = Cell(Row(4), j);
        EXPECT_TRUE(cell->IsVisible()) << j;
        EXPECT_EQ(TextOf(cell), annCells[j].text) << j;
        EXPECT_EQ(Rgb(cell->GetColor(1)), *annCells[j].colour ? annCells[j].colour : plain) << j;
        EXPECT_EQ(TextOf(Cell(Row(6), j)), "-") << "dropped, hole " << j;
    }
    for (int j = 6; j < 18; ++j)
    {
        EXPECT_TRUE(Cell(Row(4), j)->IsVisible()) << j;
        EXPECT_EQ(TextOf(Cell(Row(4), j)), "-") << j;
        EXPECT_EQ(Rgb(Cell(Row(4), j)->GetColor(1)), plain) << j;
    }
    EXPECT_EQ(Rgb(Cell(Row(5), 0)->GetColor(1)), "0,0,255");

    // -3 + 3 - 2 - 1 + 2 (the left-out hole adds nothing); +5 for Bob; the dropped player's "-" in black.
    Zek::CGuiFrame* total = Row(4)->FindChild("Right", 0);
    EXPECT_EQ(TextOf(total), "-1");
    EXPECT_EQ(Rgb(total->GetColor(1)), "170,0,0");
    EXPECT_EQ(Rgb(total->GetColor(2)), "170,0,0");
    EXPECT_EQ(TextOf(Row(5)->FindChild("Right", 0)), "+5");
    EXPECT_EQ(Rgb(Row(5)->FindChild("Right", 0)->GetColor(1)), "0,0,255");
    EXPECT_EQ(TextOf(Row(6)->FindChild("Right", 0)), "-");
    EXPECT_EQ(Rgb(Row(6)->FindChild("Right", 0)->GetColor(1)), "0,0,0");
}

TEST_F(GolfHudCardTest, MatchPlayShowsNamesOnlyAndClosingKeepsTheRows)
{
    // A match's two players: the strokes of each finished hole, coloured by who won it, and the standing; the
    // holes to come read as holes not played.
    mRules.mKind = GAMEKIND_MATCH;
    CGolfPlayer& ann = AddPlayer("Ann", TEE_RED);
    ann.holeStrokes[0] = 4;
    ann.holeStrokes[1] = 5;
    ann.holeResults[0] = 1;
    ann.holeResults[1] = 0;
    CGolfPlayer& bob = AddPlayer("Bob", TEE_RED);
    bob.holeStrokes[0] = 5;
    bob.holeStrokes[1] = 5;
    bob.holeResults[0] = -1;
    bob.holeResults[1] = 0;
    AtHole(3);
    mHud.ShowFullScorecard(true);
    ASSERT_EQ(F("ScorecardHolder")->GetChildCount(), 6);
    EXPECT_EQ(TextOf(Row(4)->FindChild("Left", 0)), "Ann");
    EXPECT_EQ(TextOf(Cell(Row(4), 0)), "4");
    EXPECT_EQ(Rgb(Cell(Row(4), 0)->GetColor(1)), "0,128,0");
    EXPECT_EQ(TextOf(Cell(Row(5), 0)), "5");
    EXPECT_EQ(TextOf(Row(4)->FindChild("Right", 0)), "1 UP");
    EXPECT_EQ(TextOf(Row(5)->FindChild("Right", 0)), "1 DN");
    EXPECT_EQ(TextOf(Cell(Row(4), 17)), "-");

    mHud.ShowFullScorecard(false);
    EXPECT_FALSE(F("FullScoreCard")->IsVisible());
    EXPECT_EQ(F("ScorecardHolder")->GetChildCount(), 6);
    // Opening again builds the rows afresh.
    mHud.ShowFullScorecard(true);
    EXPECT_EQ(F("ScorecardHolder")->GetChildCount(), 6);
}

// Every card shows a hole its row has no score for one way: "-" in the card's plain cell, whether the round
// leaves the hole out, the hole is still to come, the round ended before it (a match decided early, over at
// hole 8), or the player was dropped; on a stroke card, a match card and a scramble side's row alike. A match's
// hole the other player conceded before this one's first stroke was won, not left unplayed: its strokes, none,
// under the colour of a hole won.
TEST_F(GolfHudCardTest, HolesNotPlayedLookOneWayOnEveryCard)
{
    struct Case
    {
        const char* what;
        int kind;
        int row;  // the row judged: the first player's, or the side's
    };
    const Case cases[] = {{"stroke play", GAMEKIND_STROKE, 4},
                          {"match play", GAMEKIND_MATCH, 4},
                          {"a scramble side", GAMEKIND_SCRAMBLE, 6}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mRules.mKind = c.kind;
        gPlayerRoster.Clear();
        CGolfPlayer& ann = AddPlayer("Ann", TEE_RED);
        CGolfPlayer& bob = AddPlayer("Bob", TEE_RED);
        CGolfPlayer* side = c.kind == GAMEKIND_SCRAMBLE ? &gPlayerRoster.mScramble : &ann;
        for (int j = 0; j < 7; ++j)
        {
            side->holeStrokes[j] = 4;
            side->holeResults[j] = c.kind == GAMEKIND_MATCH ? 1 : 4 - gCourse.mHoles[j].par;
            bob.holeStrokes[j] = 5;
            bob.holeResults[j] = c.kind == GAMEKIND_MATCH ? -1 : 5 - gCourse.mHoles[j].par;
        }
        // Bob conceded hole 3 before Ann played a stroke on it.
        if (c.kind == GAMEKIND_MATCH)
        {
            ann.holeStrokes[2] = 0;
            bob.holeStrokes[2] = 99;
        }
        gCourse.mHoles[1].Played = 0;  // left out of the round
        AtHole(8);                     // the round ended before hole 8
        mHud.ShowFullScorecard(true);
        const std::string plain = Rgb(Cell(Row(0), 0)->GetColor(1));
        for (int j = 0; j < 18; ++j)
        {
            Zek::CGuiFrame* cell = Cell(Row(c.row), j);
            EXPECT_TRUE(cell->IsVisible()) << "hole " << j + 1;
            const bool played = j < 7 && j != 1;
            if (played)
            {
                EXPECT_NE(TextOf(cell), "-") << "hole " << j + 1;
                EXPECT_NE(Rgb(cell->GetColor(1)), plain) << "hole " << j + 1;
            }
            else
            {
                EXPECT_EQ(TextOf(cell), "-") << "hole " << j + 1;
                EXPECT_EQ(Rgb(cell->GetColor(1)), plain) << "hole " << j + 1;
            }
        }
        if (c.kind == GAMEKIND_MATCH)
        {
            EXPECT_EQ(TextOf(Cell(Row(4), 2)), "0");
            EXPECT_EQ(Rgb(Cell(Row(4), 2)->GetColor(1)), "0,128,0");
            EXPECT_EQ(TextOf(Cell(Row(5), 2)), "X");
        }
        // A dropped player's holes read the same.
        bob.dropped = 1;
        mHud.ShowFullScorecard(true);
        for (int j = 0; j < 18 && c.kind != GAMEKIND_SCRAMBLE; ++j)
        {
            EXPECT_EQ(TextOf(Cell(Row(5), j)), "-") << "dropped, hole " << j + 1;
            EXPECT_EQ(Rgb(Cell(Row(5), j)->GetColor(1)), plain) << "dropped, hole " << j + 1;
        }
        gCourse.mHoles[1].Played = 1;
        mHud.ShowFullScorecard(false);
    }
    mRules.mKind = GAMEKIND_STROKE;
}

TEST(GolfHudCardColours, ScoreAgainstPar)
{
    const struct
    {
        int score;
        int r, g, b;
    } table[] = {{-3, 63, 63, 63}, {-2, 255, 215, 0}, {-1, 170, 0, 0}, {0, 0, 128, 0},
                 {1, 0, 0, 255},   {2, 0, 0, 170},    {3, 63, 63, 63}};
    for (const auto& row : table)
    {
        const Zek::Color c = ScoreCardColour(row.score);
        EXPECT_EQ(c.r, row.r) << row.score;
        EXPECT_EQ(c.g, row.g) << row.score;
        EXPECT_EQ(c.b, row.b) << row.score;
        EXPECT_EQ(c.a, 255);
    }
}

TEST_F(GolfHudCardTest, HoleScoreDrawsOneLinePerPlayerForTheHoleJustFinished)
{
    RecordingFonts fonts;
    Zek::GuiText_SetFontBackend(&fonts);
    const int strokes[4] = {2, 3, 4, 6};  // hole 1 is a par 3
    const char* const names[4] = {"Ann", "Bob", "Cid", "Dan"};
    for (int i = 0; i < 4; ++i)
    {
        CGolfPlayer& p = AddPlayer(names[i], TEE_RED);
        p.holeStrokes[0] = strokes[i];
        p.holeResults[0] = strokes[i] - 3;
    }

    // On the first hole nothing has been finished: nothing is drawn.
    AtHole(1);
    ResetBatch();
    mHud.DrawHoleScore();
    EXPECT_TRUE(fonts.texts.empty());
    EXPECT_EQ(gDraw2D.vertices.Count(), 0);

    // At hole 3 of a round that leaves hole 2 out, the hole just finished is hole 1.
    gCourse.mHoles[1].Played = 0;
    AtHole(3);
    Zek::CGuiFrame* name = F("HS_Name");
    const Zek::Vector2 key = name->GetPosKey();
    mHud.DrawHoleScore();
    EXPECT_GT(gDraw2D.vertices.Count(), 0);
    EXPECT_EQ(name->GetPosKey().x, key.x);
    EXPECT_EQ(name->GetPosKey().y, key.y);
    EXPECT_TRUE(name->IsVisible());
    ASSERT_EQ(fonts.texts.size(), 12u);

    const char* const totals[4] = {"-1", "E", "+1", "+3"};
    // The totals read white on a box of the score's colour (green even, blue over, red under par).
    const char* const colours[4] = {"255,255,255", "255,255,255", "255,255,255", "255,255,255"};
    const int totalValues[4] = {-1, 0, 1, 3};
    const char* const boxes[4] = {"170,0,0", "0,128,0", "0,0,170", "0,0,170"};
    const int nameH = 60;
    for (int i = 0; i < 4; ++i)
    {
        const DrawnText& n = fonts.texts[3 * i];
        const DrawnText& term = fonts.texts[3 * i + 1];
        const DrawnText& total = fonts.texts[3 * i + 2];
        EXPECT_EQ(n.text, names[i]);
        EXPECT_EQ(n.size, 60.0f);
        EXPECT_EQ(n.align, ALIGN_LEFT | ALIGN_VCENTER);
        EXPECT_EQ(term.text, ScoreTermText(strokes[i], 3).GetBuffer());
        EXPECT_EQ(total.text, totals[i]) << i;
        EXPECT_EQ(Rgb(total.colour), colours[i]) << i;
        EXPECT_EQ(Rgb(ScoreTotalColour(totalValues[i])), boxes[i]) << i;
        EXPECT_EQ(total.align, ALIGN_HCENTER | ALIGN_VCENTER);
        if (i > 0)
        {
            // Each line (nameH + 2) pixels above the one before: the first player lowest on the screen.
            EXPECT_FLOAT_EQ(n.y - fonts.texts[3 * (i - 1)].y, nameH + 2.0f) << i;
            EXPECT_FLOAT_EQ(n.x, fonts.texts[0].x);
        }
    }
    // half = 4 * 60 / 2: the first line is 120 pixels below the frame's place, the last 66 above it.
    Zek::Vector2i pos, size;
    name->GetScreenRect(pos, size);
    EXPECT_FLOAT_EQ(fonts.texts[0].y, pos.y + nameH / 2 - 120.0f);
    EXPECT_FLOAT_EQ(fonts.texts[0].x, pos.x + 10.0f);
}

TEST_F(GolfHudCardTest, FrameAtOffsetIsDrawnDownThereAndPutBack)
{
    Zek::CGuiFrame* result = F("HS_Result");
    result->SetVisible(false);
    Zek::Vector2i drawnAt(-1, -1);
    result->SetDrawCallback([&](Zek::CGuiFrame* f, bool) { drawnAt = f->GetScreenPos(); });
    const Zek::Vector2i before = result->GetScreenPos();
    mHud.DrawFrameAtOffset("HS_Result", 25);
    EXPECT_EQ(drawnAt.x, before.x);
    EXPECT_EQ(drawnAt.y, before.y - 25);  // GUI units grow upwards
    EXPECT_EQ(result->GetScreenPos().y, before.y);
    EXPECT_TRUE(result->IsVisible());
}

TEST_F(GolfHudCardTest, HoleScoreTextForTheCourseGamesMessages)
{
    CGolfPlayer& ann = AddPlayer("Ann", TEE_RED);
    gPlayerRoster.SetCurrentPlayer(&ann);
    AtHole(2);  // a par 4
    Zek::CStr text;
    ann.strokes = 3;
    HoleScoreText(text);
    EXPECT_STREQ(text.GetBuffer(), "In play");
    ann.holeDone = 1;
    HoleScoreText(text);
    EXPECT_STREQ(text.GetBuffer(), "Birdie");
    mHud.HideScorecard();
    EXPECT_FALSE(F("IndividualScorecard")->IsVisible());
}

TEST_F(GolfHudCardTest, SecondPlayerLines)
{
    CGolfPlayer bob;
    bob.name = "Bob";
    SurfaceInfo fairway, green, rough, bunker, tee;
    fairway.kind = SURFACE_FAIRWAY;
    green.kind = SURFACE_GREEN;
    rough.lie = LIE_ROUGH;
    bunker.kind = SURFACE_BUNKER;
    tee.kind = SURFACE_TEE;
    const struct
    {
        int strokes;
        bool done;
        int unit;
        bool japanese;
        float dist;
        const SurfaceInfo* surface;
        const char* line1;
        const char* line2;
    } table[] = {
        {0, false, 0, false, 300.0f, &tee, "Bob - $$UpNext", ""},
        {99, true, 0, false, 3.0f, &green, "Bob - $$Conceded", ""},
        {4, true, 0, false, 0.1f, &green, "Bob - $$InHole", "$$c_Strokes: 4"},
        // The way to the pin as every panel reads it (the shot panel's "To pin" beside it): near the pin in
        // tenths of the player's unit, metres on the green with "DistUnitJapanese"; from afar in whole units.
        {2, false, 0, false, 30.0f, &fairway, "Bob - Fairway", "$$ToHole: 32.8 yd - $$c_Strokes: 2"},
        {2, false, 1, false, 30.0f, &fairway, "Bob - Fairway", "$$ToHole: 30.0 m - $$c_Strokes: 2"},
        {3, false, 0, false, 4.0f, &green, "Bob - Green", "$$ToHole: 4.4 yd - $$c_Strokes: 3"},
        {3, false, 0, true, 4.0f, &green, "Bob - Green", "$$ToHole: 4.0 m - $$c_Strokes: 3"},
        {3, false, 0, true, 4.0f, &fairway, "Bob - Fairway", "$$ToHole: 4.4 yd - $$c_Strokes: 3"},
        {3, false, 1, false, 4.0f, &green, "Bob - Green", "$$ToHole: 4.0 m - $$c_Strokes: 3"},
        {1, false, 0, false, 100.0f, &rough, "Bob - Rough", "$$ToHole: 109 yd - $$c_Strokes: 1"},
        {1, false, 0, false, 100.0f, &bunker, "Bob - Bunker", "$$ToHole: 109 yd - $$c_Strokes: 1"},
        {1, false, 0, false, 100.0f, &tee, "Bob", "$$ToHole: 109 yd - $$c_Strokes: 1"},
    };
    for (const auto& row : table)
    {
        bob.strokes = row.strokes;
        bob.holeDone = row.done;
        gSettings.DistUnit = row.unit;
        gSettings.DistUnitJapanese = row.japanese;
        Zek::CStr line2;
        const Zek::CStr line1 = NextPlayerLine(bob, row.dist, *row.surface, line2);
        EXPECT_STREQ(line1.GetBuffer(), row.line1) << row.line2;
        EXPECT_STREQ(line2.GetBuffer(), row.line2) << row.line1;
    }
}

TEST_F(GolfHudCardTest, HeightTexts)
{
    const struct
    {
        float dh;
        bool green;
        int unit;
        bool japanese;
        const char* text;
    } table[] = {
        // One decimal in either unit (17.3 ft is 5.3 m, not 5.26 m); centimetres on the green with
        // "DistUnitJapanese".
        {-1.5f, false, 1, false, "1.5 m $$c_downhill"},  {-1.5f, false, 0, false, "4.9 ft $$c_downhill"},
        {-5.27f, false, 1, false, "5.3 m $$c_downhill"}, {-5.27f, false, 0, false, "17.3 ft $$c_downhill"},
        {0.3f, true, 0, true, "30 cm $$c_uphill"},       {0.3f, false, 0, true, "1.0 ft $$c_uphill"},
        {0.3f, false, 1, true, "0.3 m $$c_uphill"},      {0.0f, false, 1, false, "$$c_level"},
        {0.04f, false, 1, false, "$$c_level"},          {0.01f, false, 0, false, "$$c_level"},
        {0.002f, true, 0, true, "$$c_level"},           {0.06f, false, 1, false, "0.1 m $$c_uphill"},
    };
    for (const auto& row : table)
    {
        gSettings.DistUnit = row.unit;
        gSettings.DistUnitJapanese = row.japanese;
        EXPECT_STREQ(HeightDiffText(row.dh, row.green).GetBuffer(), row.text);
    }
}

TEST(GolfHudFlagInfo, PlacementAtTheEdges)
{
    const Zek::Vector2i screen(1920, 1080), size(200, 104);
    const struct
    {
        float x, y;
        int mode;
        int wantX, wantY;
    } table[] = {
        {960, 300, 0, 860, 300},    // above the flag, centred on it
        {50, 300, 0, 10, 300},      // the left edge: 10 pixels in
        {1900, 300, 0, 1470, 300},  // the right edge: 250 pixels clear
        {960, 1050, 0, 860, 966},   // the bottom: 10 pixels above it
        {960, -300, 0, 860, 10},    // a near flag's point over the top edge: 10 pixels below it
        {960, 300, 5, 860, 896},    // arcade: 80 pixels above the bottom
        {100, 100, 1, 860, 976},    // range and closest to the pin: centred at the bottom
        {100, 100, 3, 860, 976},   {1900, 1000, 4, 860, 976},
    };
    for (const auto& row : table)
    {
        const Zek::Vector2i at = FlagInfoPlacement(Zek::Vector2(row.x, row.y), size, screen, row.mode);
        EXPECT_EQ(at.x, row.wantX) << row.x << " " << row.y << " mode " << row.mode;
        EXPECT_EQ(at.y, row.wantY) << row.x << " " << row.y << " mode " << row.mode;
    }
}

TEST_F(GolfHudCardTest, PlayerInfoWithoutANextPlayerHidesTheSecondPanel)
{
    AddPlayer("Ann", TEE_RED);
    F("FramePlayer2")->SetVisible(true);
    F("CurrentPlayer2")->SetText("old");
    mHud.DrawPlayerInfo();
    EXPECT_FALSE(F("FramePlayer2")->IsVisible());
    EXPECT_EQ(TextOf(F("CurrentPlayer2"), nullptr), "");
    EXPECT_EQ(TextOf(F("CurrentShot2"), nullptr), "");
}

// On a 4:3 window the hole score's boxes narrow with the width while its texts are sized from the height: a
// long name, "Double bogey" and the totals are made smaller until they fit their boxes.
TEST_F(GolfHudCardTest, HoleScoreTextsFitTheirBoxesOnASquarerWindow)
{
    const std::string path = mRunDir + "/content_parvane/guis/HV/game.gui";
    Zek::CGui probe;
    ASSERT_TRUE(Built(path));
    ASSERT_TRUE(probe.Load(path.c_str())) << path;
    ASSERT_NE(probe.FindFrame("HS_Result", Zek::GUI_ANY, false), nullptr) << "no hole score in " << path;
    AddPlayer("Bartholomew Longname", TEE_RED).holeStrokes[0] = 5;  // hole 1 is a par 3: double bogey
    AddPlayer("Ann", TEE_RED).holeStrokes[0] = 8;
    AtHole(2);
    for (const auto& size : {std::pair<int, int>{1920, 1080}, {1280, 720}, {1024, 768}})
    {
        SCOPED_TRACE(size.first);
        gRenderer->SetSize(size.first, size.second);
        guiprobe::LaidOutGui doc(path, size.first, size.second);
        ASSERT_TRUE(doc.Loaded());
        mHud.Init(&doc.Gui());
        int room[3] = {};
        const char* const boxes[3] = {"HS_Name", "HS_Result", "HS_Score"};
        const int margins[3] = {20, 16, 16};
        for (int b = 0; b < 3; ++b)
        {
            Zek::Vector2i pos, box;
            doc.Find(boxes[b])->GetScreenRect(pos, box);
            room[b] = box.x - margins[b];
        }
        RecordingFonts fonts;
        fonts.charWidth = 0.55f;
        Zek::GuiText_SetFontBackend(&fonts);
        mHud.DrawHoleScore();
        Zek::GuiText_SetFontBackend(nullptr);
        ASSERT_EQ(fonts.texts.size(), 6u);
        for (size_t i = 0; i < fonts.texts.size(); ++i)
        {
            const DrawnText& t = fonts.texts[i];
            const float width = fonts.charWidth * t.size * static_cast<float>(t.text.size());
            EXPECT_LE(width, room[i % 3] + 0.01f) << t.text << " in " << boxes[i % 3];
            EXPECT_LE(t.size, 60.0f * size.second / 1080.0f + 0.001f) << t.text;
        }
        // A short text keeps the documents' size.
        EXPECT_FLOAT_EQ(fonts.texts[5].size, 60.0f * size.second / 1080.0f) << fonts.texts[5].text;
        mHud.ClearDynamicFrames();
    }
    gRenderer->SetSize(1920, 1080);
}

// The document the game ships, laid out as the game state lays it out: the largest card of the options
// screen (eight players on four tees, fifteen rows) lies inside the card at both window sizes, and four
// hole-score lines stay on the screen.
TEST_F(GolfHudCardTest, TheGeneratedGameDocument)
{
    const std::string path = mRunDir + "/content_parvane/guis/HV/game.gui";
    Zek::CGui probe;
    ASSERT_TRUE(Built(path));
    ASSERT_TRUE(probe.Load(path.c_str())) << path;
    ASSERT_NE(probe.FindFrame("ScorecardHolder", Zek::GUI_ANY, false), nullptr) << "no score card in " << path;
    const char* const names[8] = {"Ann", "Bob", "Cid", "Dan", "Eve", "Fay", "Gus", "Hal"};
    for (int i = 0; i < 8; ++i)
        AddPlayer(names[i], i % TEE_SLOTS).holeStrokes[0] = 3;
    AtHole(2);
    for (const auto& size : {std::pair<int, int>{1920, 1080}, {1280, 720}})
    {
        SCOPED_TRACE(size.first);
        gRenderer->SetSize(size.first, size.second);
        guiprobe::LaidOutGui doc(path, size.first, size.second);
        ASSERT_TRUE(doc.Loaded());
        mHud.Init(&doc.Gui());
        mLog.Start();
        mHud.ShowFullScorecard(true);
        EXPECT_FALSE(LogHas("Could not find frame")) << LogText();
        Zek::CGuiFrame* holder = doc.Find("ScorecardHolder");
        ASSERT_EQ(holder->GetChildCount(), 15);
        Zek::Vector2i cardPos, cardSize;
        doc.Find("FullScoreCard")->GetScreenRect(cardPos, cardSize);
        int lastTop = 1 << 30;
        for (int k = 0; k < 15; ++k)
        {
            Zek::CGuiFrame* row = holder->GetChild(k);
            Zek::Vector2i pos, box;
            row->GetScreenRect(pos, box);
            EXPECT_GE(pos.y, cardPos.y) << k;
            EXPECT_LE(pos.y + box.y, cardPos.y + cardSize.y) << k;
            EXPECT_LE(pos.y + box.y, lastTop) << "row " << k << " below the one before";
            lastTop = pos.y + box.y;
            Zek::CGuiFrame* mid = row->FindChild("Mid", 0);
            Zek::Vector2i last, lastBox, midPos, midBox;
            mid->GetScreenRect(midPos, midBox);
            mid->GetChild(17)->GetScreenRect(last, lastBox);
            EXPECT_LE(last.x + lastBox.x, midPos.x + midBox.x + 1) << k;
            EXPECT_GE(lastBox.x, 10) << k;
        }
        EXPECT_EQ(TextOf(holder->GetChild(1)->FindChild("Left", 0)), "Back tee");
        EXPECT_EQ(TextOf(holder->GetChild(14)->FindChild("Left", 0)), "Hal");

        RecordingFonts fonts;
        Zek::GuiText_SetFontBackend(&fonts);
        mHud.DrawHoleScore();
        Zek::GuiText_SetFontBackend(nullptr);
        ASSERT_EQ(fonts.texts.size(), 24u);
        for (const DrawnText& t : fonts.texts)
        {
            // 60 pixels at 1080 lines, like the document's texts.
            EXPECT_FLOAT_EQ(t.size, 60.0f * size.second / 1080.0f) << t.text;
            EXPECT_GT(t.y, 0.0f) << t.text;
            EXPECT_LT(t.y, size.second) << t.text;
        }
        mHud.ClearDynamicFrames();
    }
    gRenderer->SetSize(1920, 1080);
}

}  // namespace
