// The round options: the setup XML of a round (golden texts), the player count per scoring type, the gimme
// and mulligans steppers, the settings panel of one player, and the name fields showing names as typed.

#include "game/screens/OptionsMenuState.h"

#include "game/golf/play/CourseGame.h"
#include "game/shotinput/ClubTable.h"

#include "engine/core/Localization.h"
#include "engine/gui/GuiFrameControls.h"

#include "tests/game/screens/MenuTestSupport.h"

namespace
{

// Rows 60 pixels high; the first at y 800; the settings panel 200 pixels high.
std::vector<MenuNode> OptionsFrames()
{
    // The one player row of the document. The tests find "Ply2" to "Ply8" as well, so the screen
    // makes the further rows from this one. Its top edge is 800 + 60 = 860, the value the position
    // test counts down from.
    MenuNode row =
        MFrame("Ply1",
               {MFrame("Frame",
                       {MFrame("PopSettings"), MText("DistTable"),
                        MFrame("InfoFrame", {MText("Info_Hand"), MText("Info_Tee"), MText("Info_Dist")}),
                        MFrame("InfoFrame2", {MText("Info_BallType"), MText("Info_Clubset"), MText("Info_Shotshape")}),
                        MCheck("CheckBoxYellow")}),
                MEdit("EditBoxName")},
               100, 800, 1200, 60);
    // Some names here, such as "CheckBoxYellow" and "DistTable", also occur inside the player row.
    // Look them up below "Expand", as ClickInPanel does.
    MenuNode expand = MFrame(
        "Expand",
        {MFrame("Tee", {MCheck("CheckBoxRed"), MCheck("CheckBoxYellow"), MCheck("CheckBoxBlack")}),
         MFrame("Handness", {MCheck("CheckBoxLeft"), MCheck("CheckBoxRight")}),
         MFrame("ClubDist",
                {MFrame("DistSettings", {MText("DistTable"), MFrame("PrevDistTable"), MFrame("NextDistTable")})}),
         MFrame("BallType", {MText("BallTypeText"), MFrame("PrevBallType"), MFrame("NextBallType")}),
         MFrame("ClubSet", {MText("ClubSetText"), MFrame("PrevClubSet"), MFrame("NextClubSet")}),
         MFrame("ShotShape", {MText("ShotShapeText"), MFrame("PrevShotShape"), MFrame("NextShotShape")})},
        100, 0, 1200, 200);
    std::vector<MenuNode> frames = {MFrame("Players", {row}, 0, 0, 1920, 1080), expand};
    for (const char* box : {"CheckBoxStroke", "CheckBoxMatch", "CheckBoxScramble", "CheckBoxFast", "CheckBoxMedium",
                            "CheckBoxSlow", "CheckBoxSlowest"})
        frames.push_back(MCheck(box));
    for (const char* text :
         {"GameTypeText", "NumPlayers", "PlayersNote", "GimmieHeader", "GimmieSelected", "GimmieText",
          "GimmieTextSarvo1", "GimmieTextSarvo2", "GimmieTextSarvo3", "MulliganSelected"})
        frames.push_back(MText(text));
    for (const char* button : {"Frame_MorePlayers", "Frame_FewerPlayers", "Frame_GimmiePrev", "Frame_GimmieNext",
                               "Frame_MulligansPrev", "Frame_MulligansNext", "Expand_ZT3", "Frame_Play", "Back"})
        frames.push_back(MFrame(button));
    return frames;
}

class OptionsMenuTest : public MenuFixture
{
protected:
    // These are the starting values of the tests. A test that needs other settings changes them
    // before EnterOptions, because the screen takes them up on entry: the players get distance
    // table 2 from here, for example.
    void SetUp() override
    {
        MenuFixture::SetUp();
        ClubTable_Build(gClubBags);
        gSettings.Hardware = 3;
        gSettings.DistUnit = 1;
        gSettings.DistTable = 2;
        gSettings.Gimmie_option = 1;
        gMulligansOption = 1;
        mCourse = WriteCourse("north", "North", 5);
        CourseCatalog_Scan(true);
        ASSERT_EQ(gCourseCatalog.Count(), 1);
        gCourseIndex = 0;
    }

    CState_OptionsMenu* EnterOptions() { return Enter<CState_OptionsMenu>("Options", OptionsFrames()); }
    std::string Text(const char* name) const { return MenuTextOf(Find(name)); }
    // An edit box keeps its text in a child named "Text", while other frames hold it themselves. A
    // frame that was not found gives "<missing>", so the comparison fails with a readable message,
    // and a null text reads as empty.
    static std::string MenuTextOf(Zek::CGuiFrame* frame)
    {
        if (!frame)
            return "<missing>";
        if (frame->GetType() == Zek::GUI_EDITBOX)
            return frame->FindChild("Text", Zek::GUI_TEXT)->GetText();
        return frame->GetText() ? frame->GetText() : "";
    }
    // Puts the text straight into the field without key presses. The row must exist, so add
    // players first. A failed ASSERT leaves this helper only: the test is marked as failed but its
    // next lines still run.
    void SetName(int row, const char* name)
    {
        Zek::CGuiFrame* ply = Find(("Ply" + std::to_string(row)).c_str());
        ASSERT_NE(ply, nullptr);
        ply->FindChild("EditBoxName", Zek::GUI_ANY)->FindChild("Text", Zek::GUI_TEXT)->SetText(name);
    }
    // "PopSettings" of a row (1..8).
    void PopSettings(int row)
    {
        // The document calls this frame "Frame". Once the screen has built its rows the tests find
        // it as "F1", "F2" and so on, which is what tells the rows apart.
        Zek::CGuiFrame* f = Find(("F" + std::to_string(row)).c_str());
        ASSERT_NE(f, nullptr);
        ClickFrame(f->FindChild("PopSettings", Zek::GUI_ANY));
    }
    // A frame inside the settings panel.
    void ClickInPanel(const char* name) { ClickFrame(Find("Expand")->FindChild(name, Zek::GUI_ANY)); }

    bool MenuIsCheckedFrame(const char* name) const { return Find(name)->IsChecked(); }

    std::string mCourse;
};

// A stroke round of three players, the third without a name, written as the golf logic reads it.
TEST_F(OptionsMenuTest, StrokeRoundSetupXml)
{
    // The round starts with one player, so two clicks make three.
    EnterOptions();
    Click("Frame_MorePlayers");
    Click("Frame_MorePlayers");
    EXPECT_EQ(Text("NumPlayers"), "3");
    SetName(1, "Ann");
    SetName(2, "Bob");
    // Bob plays left-handed from the red tee with distance table 4.
    PopSettings(2);
    // These clicks reach Bob alone: Ann and the third player keep yellow, right and table 2 in the
    // expected text.
    ClickInPanel("CheckBoxLeft");
    ClickInPanel("CheckBoxRed");
    // The table goes from 2 to 3 to 4, and the third click stays at 4, the last one.
    ClickInPanel("NextDistTable");
    ClickInPanel("NextDistTable");
    ClickInPanel("NextDistTable");
    Click("Frame_Play");

    // The nameless third row is written as "Player 3", after its row number. Gimme option 1 gives
    // the 3 in the info element. Ball type, club set and shot shape are left out with Hardware 3;
    // the next test shows them with Hardware 2.
    const std::string expected = "<setup>\n"
                                 "  <players>\n"
                                 "    <ply name=\"Ann\" tee=\"yellow\" hand=\"right\" clubdist=\"2\"/>\n"
                                 "    <ply name=\"Bob\" tee=\"red\" hand=\"left\" clubdist=\"4\"/>\n"
                                 "    <ply name=\"Player 3\" tee=\"yellow\" hand=\"right\" clubdist=\"2\"/>\n"
                                 "  </players>\n"
                                 "  <info type=\"stroke\" gimmie=\"0x00004040 3\" course=\"" +
                                 mCourse +
                                 "\"/>\n"
                                 "</setup>";
    EXPECT_EQ(gSetupXml.GetBuffer(), expected);
    // The round does not load yet: the hole choice comes next and may still add to this setup.
    EXPECT_EQ(TakeSwitch(), "OptionsHoles");
    EXPECT_EQ(gStartHole, 1);
    EXPECT_EQ(gCourseXmlPath.GetBuffer(), mCourse);
    EXPECT_FALSE(gResumeGame);
}

// With the plug-in launch monitor (Hardware 2) the gimme is auto-putt and each player's ball type, club set
// and shot shape are written.
TEST_F(OptionsMenuTest, Hardware2SetupXmlWithAutoPuttAndTheBag)
{
    // Set before the screen is entered, because the gimme choice and its texts are decided on
    // entry.
    gSettings.Hardware = 2;
    gSettings.DefaultBallType = 1;
    gSettings.DefaultClubSet = 3;
    gSettings.DefaultShotShape = 0;
    EnterOptions();
    EXPECT_EQ(Text("GimmieHeader"), "$$SarvoAutoGimmie");
    EXPECT_EQ(Text("GimmieText"), "$$SarvoAny");
    EXPECT_FALSE(Find("GimmieSelected")->IsVisible());
    EXPECT_TRUE(Find("GimmieTextSarvo2")->IsVisible());
    // The fixture chose option 1; entering the screen has changed the setting itself to 7, not
    // just the text shown.
    EXPECT_EQ(gSettings.Gimmie_option, 7);
    // Match play brings the count to two, so "Player 2" is in the setup without a click on
    // "Frame_MorePlayers".
    Click("CheckBoxMatch");
    SetName(1, "Ann");
    PopSettings(1);
    // Ball type goes from the default 1 to 2. These lists stop at their ends and do not wrap
    // round, unlike the gimme and mulligans.
    ClickInPanel("NextBallType");
    ClickInPanel("NextBallType");   // stops at "Regular"
    ClickInPanel("PrevShotShape");  // stays at "Low"
    ClickInPanel("NextClubSet");    // stays at "Hybrid Irons"
    EXPECT_EQ(MenuTextOf(Find("Expand")->FindChild("BallTypeText", Zek::GUI_ANY)), "Regular");
    Click("Frame_Play");
    // Ann has the changed ball type 2, while Player 2 keeps the defaults 1, 3 and 0. That shows
    // the panel writes to the open row's player and not to the defaults. Gimme option 7 is written
    // as 99.
    const std::string expected =
        "<setup>\n"
        "  <players>\n"
        "    <ply name=\"Ann\" tee=\"yellow\" hand=\"right\" clubdist=\"2\" BallType=\"2\" ClubSet=\"3\" "
        "ShotShape=\"0\"/>\n"
        "    <ply name=\"Player 2\" tee=\"yellow\" hand=\"right\" clubdist=\"2\" BallType=\"1\" ClubSet=\"3\" "
        "ShotShape=\"0\"/>\n"
        "  </players>\n"
        "  <info type=\"match\" gimmie=\"0x0000C642 99\" course=\"" +
        mCourse +
        "\"/>\n"
        "</setup>";
    EXPECT_EQ(gSetupXml.GetBuffer(), expected);
    EXPECT_EQ(TakeSwitch(), "OptionsHoles");
}

// The player count follows the scoring type: stroke 1..8, scramble 2..8, match exactly 2. A greyed arrow says
// why beside the count, and nothing is said while both arrows can be pressed.
TEST_F(OptionsMenuTest, PlayerCountFollowsTheScoringType)
{
    EnterOptions();
    // Finds the frame again and reads its flag on each call, so the answer is the state after the
    // latest click.
    auto enabled = [this](const char* name) { return Find(name)->HasFlag(Zek::GFF_ENABLED); };
    EXPECT_EQ(Text("NumPlayers"), "1");
    EXPECT_FALSE(enabled("Frame_FewerPlayers"));
    EXPECT_EQ(Text("PlayersNote"), "$$opt_players_min");
    // Two players lie between the limits 1 and 8, so both arrows work and the note is empty.
    Click("Frame_MorePlayers");
    EXPECT_EQ(Text("PlayersNote"), "");
    Click("Frame_FewerPlayers");
    EXPECT_TRUE(Find("Ply1")->IsVisible());
    // Row 2 is still found after the count went back to 1: it is hidden, not removed.
    EXPECT_FALSE(Find("Ply2")->IsVisible());
    // Ten clicks from one player would give 11, so the count has to stop at 8.
    for (int i = 0; i < 10; ++i)
        Click("Frame_MorePlayers");
    EXPECT_EQ(Text("NumPlayers"), "8");
    EXPECT_FALSE(enabled("Frame_MorePlayers"));
    EXPECT_EQ(Text("PlayersNote"), "$$opt_players_max 8");
    EXPECT_TRUE(Find("Ply8")->IsVisible());

    // The change goes from 8 straight to 2. Both arrows turn grey because match play allows no
    // other count, and the note gives that reason instead of the maximum.
    Click("CheckBoxMatch");
    EXPECT_EQ(Text("NumPlayers"), "2");
    EXPECT_FALSE(enabled("Frame_MorePlayers"));
    EXPECT_FALSE(enabled("Frame_FewerPlayers"));
    EXPECT_EQ(Text("PlayersNote"), "$$opt_players_match");
    EXPECT_EQ(Text("GameTypeText"), "$$c_scoring_sys_match");
    EXPECT_FALSE(Find("Ply3")->IsVisible());

    Click("CheckBoxStroke");
    // Stroke play allows 1 to 8, so the 2 left by match play is valid and stays. The 8 chosen
    // before it does not come back.
    EXPECT_EQ(Text("NumPlayers"), "2") << "back to stroke play keeps the count";
    EXPECT_EQ(Text("GameTypeText"), "$$c_scoring_sys_stroke");
    EXPECT_TRUE(MenuIsCheckedFrame("CheckBoxStroke"));
    EXPECT_FALSE(MenuIsCheckedFrame("CheckBoxMatch"));

    // Goes down to one player first, so that scramble, which needs at least two, has to raise the
    // count.
    Click("Frame_FewerPlayers");
    EXPECT_EQ(Text("NumPlayers"), "1");
    Click("CheckBoxScramble");
    EXPECT_EQ(Text("NumPlayers"), "2");
    EXPECT_EQ(Text("GameTypeText"), "$$c_scoring_sys_scramble");
    EXPECT_FALSE(enabled("Frame_FewerPlayers"));
    EXPECT_EQ(Text("PlayersNote"), "$$opt_players_scramble");
    EXPECT_TRUE(enabled("Frame_MorePlayers"));
    Click("Frame_Play");
    // Looks for the type alone, since the rest of the setup text is covered by the stroke and
    // match tests.
    EXPECT_NE(std::string(gSetupXml.GetBuffer()).find("type=\"scramble\""), std::string::npos);
}

// Gimme and mulligans step round their tables; the gimme is a setting, the mulligans the course game's.
TEST_F(OptionsMenuTest, GimmeAndMulligansWrapAround)
{
    // Both start at the first entry, so one step back shows the wrap at once.
    gSettings.Gimmie_option = 0;
    gMulligansOption = 0;
    EnterOptions();
    EXPECT_EQ(Text("GimmieSelected"), "$$c_Max2Putts");
    EXPECT_EQ(Text("GimmieText"), "$$c_GimmeInside3");
    EXPECT_EQ(Text("MulliganSelected"), "$$c_none");
    Click("Frame_GimmiePrev");
    // From 0 one step back gives 7, so the gimme table has eight entries, 0 to 7.
    EXPECT_EQ(gSettings.Gimmie_option, 7);
    // Auto-putt reads the same in every unit, from the text table.
    EXPECT_EQ(Text("GimmieSelected"), "$$c_Autoputt");
    EXPECT_EQ(Text("GimmieText"), "$$c_AutoputtRules");
    Click("Frame_GimmieNext");
    EXPECT_EQ(gSettings.Gimmie_option, 0);
    Click("Frame_GimmieNext");
    // Option 1 is 3 feet: 3 * 0.3048 = 0.914, shown as 0.9 m.
    EXPECT_EQ(Text("GimmieSelected"), "0.9 m");
    EXPECT_EQ(Text("GimmieText"), "$$c_GimmeInsideX");

    Click("Frame_MulligansPrev");
    // From 0 back to 4, so there are five mulligan choices. The allowance the game uses is set
    // along with the option.
    EXPECT_EQ(gMulligansOption, 4);
    EXPECT_EQ(gMulliganAllowance, 4);
    EXPECT_EQ(Text("MulliganSelected"), "$$c_unlimited");
    Click("Frame_MulligansNext");
    EXPECT_EQ(gMulligansOption, 0);
    // From option 0 two steps lead to option 2, whose text is "3": the option is a place in the
    // table, not the number of mulligans.
    Click("Frame_MulligansNext");
    Click("Frame_MulligansNext");
    EXPECT_EQ(Text("MulliganSelected"), "3");
    // The screen is left and entered again so that it builds its texts with the new unit.
    Leave();

    // Yards: feet.
    gSettings.DistUnit = 0;
    gSettings.Gimmie_option = 3;
    EnterOptions();
    EXPECT_EQ(Text("GimmieSelected"), "15 feet");
    EXPECT_EQ(Text("MulliganSelected"), "3") << "the mulligans choice survives the screen";
    // The row's distance text in yards: table 2's 134 m.
    EXPECT_EQ(MenuTextOf(Find("Info_Dist")), "$$Dist_abbr I 7: 147 yd");
}

// The settings panel opens below a row and pushes the later rows down; on the open row it closes.
TEST_F(OptionsMenuTest, SettingsPanelOpensBelowItsRow)
{
    CState_OptionsMenu* options = EnterOptions();
    Click("Frame_MorePlayers");
    Click("Frame_MorePlayers");
    const int top = 860;  // Ply1's top edge
    // The y of a frame is its bottom edge and grows upwards. A row takes 60 pixels and one of
    // space, so row 2 has its top at 860 - 61 and its bottom at 739.
    EXPECT_EQ(Find("Ply2")->GetPosPixels().y, top - 61 - 60);
    EXPECT_EQ(Find("Ply3")->GetPosPixels().y, top - 122 - 60);
    EXPECT_FALSE(Find("Expand")->IsVisible());

    PopSettings(2);
    EXPECT_EQ(options->GetExpandedRow(), 2);
    EXPECT_TRUE(Find("Expand")->IsVisible());
    // The panel's top touches the bottom of row 2: 860 - 61 - 60 = 739, and 200 less gives 539.
    EXPECT_EQ(Find("Expand")->GetPosPixels().y, top - 121 - 200);
    // Row 3 starts one pixel below the panel: its top is 539 - 1 = 538 and its bottom 478, against
    // 678 while the panel was closed.
    EXPECT_EQ(Find("Ply3")->GetPosPixels().y, top - 121 - 201 - 60);

    // The panel shows the open row's player.
    ClickInPanel("CheckBoxBlack");
    // Rows count from 1 and players from 0, so row 2 is player 1. The black box is tee 2.
    EXPECT_EQ(options->GetPlayer(1).tee, 2);
    EXPECT_EQ(MenuTextOf(Find("Ply2")->FindChild("Info_Tee", Zek::GUI_ANY)), "$$Tee: $$Pro");
    EXPECT_FALSE(Find("Expand")->FindChild("CheckBoxRed", Zek::GUI_ANY)->IsChecked());
    // Two clicks lead from table 2 to 0, and the other five must leave it there.
    for (int i = 0; i < 7; ++i)
        ClickInPanel("PrevDistTable");
    EXPECT_EQ(options->GetPlayer(1).distanceTable, 0);
    EXPECT_EQ(MenuTextOf(Find("Expand")->FindChild("DistTable", Zek::GUI_ANY)), "I 7: 104 m");

    PopSettings(3);
    EXPECT_EQ(options->GetExpandedRow(), 3);
    // The panel now hangs below row 3, so row 3 moves back up to the place it has with a closed
    // panel.
    EXPECT_EQ(Find("Ply3")->GetPosPixels().y, top - 122 - 60);
    // Player 3 still has the default tee. Yellow shows that the panel was filled again and does
    // not keep the black tee chosen for player 2.
    EXPECT_TRUE(Find("Expand")->FindChild("CheckBoxYellow", Zek::GUI_ANY)->IsChecked());
    PopSettings(3);
    EXPECT_EQ(options->GetExpandedRow(), -1);
    EXPECT_FALSE(Find("Expand")->IsVisible());
}

// A name typed into a row's name field shows there whole, as typed, whatever keys of the texts it spells, and
// goes into the round as typed.
TEST_F(OptionsMenuTest, ANameFieldShowsTheNameAsTyped)
{
    // With this key in the table, a field that looked its text up would draw "Translated" instead
    // of the typed name.
    gLocalization.InsertUnique(Zek::CStr("opt_test_key"), Zek::CStr("Translated"));
    RecordingFonts fonts;
    Zek::GuiText_SetFontBackend(&fonts);
    // Puts the shared font backend and the text table back even when an ASSERT leaves the test
    // early. It is declared after "fonts" and so destroyed before it: the backend is unset while
    // the recorder still exists.
    struct Restore
    {
        ~Restore()
        {
            Zek::GuiText_SetFontBackend(nullptr);
            gLocalization.Remove(Zek::CStr("opt_test_key"));
        }
    } restore;
    EnterOptions();
    mState->mGui->GetFontSlot(0)->fontId = 0;
    Click("Frame_MorePlayers");
    // The marker in the middle, a whole key, a key after other text, the marker alone, and a
    // single sign at the end. The last name stays in the field and is the one expected in the
    // setup.
    const char* const names[] = {"Bo$$b", "$$opt_test_key", "Ann $$opt_test_key", "$$", "Cy$"};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        auto* field = static_cast<Zek::CGuiFrame_EditBox*>(Find("Ply1")->FindChild("EditBoxName", Zek::GUI_EDITBOX));
        ASSERT_NE(field, nullptr);
        // Empties the field, which still holds the name of the round before; otherwise the names
        // would run together.
        field->Paste("");
        // Goes through the key handling one character at a time, since SetText would skip the path
        // a typing player uses.
        for (const char* c = name; *c; ++c)
            field->OnKey(*c, false);
        mState->Update(kFrame);
        // Cleared just before drawing, so the count below covers this one Render.
        fonts.texts.clear();
        mState->mGui->Render();
        int shown = 0;
        // A comparison counts as 0 or 1. Exactly one match means that the name was drawn whole and
        // once: a name split into pieces or translated would give 0.
        for (const DrawnText& t : fonts.texts)
            shown += t.text == name;
        EXPECT_EQ(shown, 1);
    }
    SetName(2, "Bo$$b");
    Click("Frame_Play");
    const std::string setup = gSetupXml.GetBuffer();
    EXPECT_NE(setup.find("<ply name=\"Cy$\""), std::string::npos) << setup;
    EXPECT_NE(setup.find("<ply name=\"Bo$$b\""), std::string::npos) << setup;
}

// Without a chosen course "Frame_Play" starts nothing (there is no course to write).
TEST_F(OptionsMenuTest, NoRoundWithoutACourse)
{
    EnterOptions();
    // Taken away after the screen was entered, so the check has to happen when "Frame_Play" is
    // pressed.
    gCourseIndex = -1;
    Click("Frame_Play");
    EXPECT_EQ(TakeSwitch(), "");
    EXPECT_TRUE(LogHas("no course chosen"));
}

}  // namespace
