// The screens between the main menu and a round: round options, hole choice, closest-to-the-pin and
// practice choices, and the settings.

#include "tools/guigen/GuiScreens.h"

#include "tools/guigen/GuiStyle.h"

#include <cstdio>
#include <string>

namespace GuiGen
{

namespace
{

void Background(Zek::CGuiFrame* root)
{
    Picture(root, "f43_Background", kBackgroundFile, Box{0, 0, kScreenW, kScreenH});
}

void Header(Zek::CGuiFrame* root, const char* title, const char* subtitle)
{
    Image(root, "f43_Logo", "logo", Box{160, 44, 104, 104});
    Label(root, "Title", title, Box{288, 42, 1100, 66}, kTitleSize, true);
    Label(root, "Subtitle", subtitle, Box{290, 112, 1100, 40}, kBodySize, false, Align::Left, kTextDim);
}

// A small heading over a group of controls.
void Caption(Zek::CGuiFrame* parent, const char* name, const char* text, const Box& box)
{
    Label(parent, name, text, box, kSmallSize, true, Align::Left, kTextDim);
}

// One player row: the name, a summary of the player's settings and the button that opens them. The row's
// frame is as high as the screen steps the rows; its shaded back is a little lower, so that rows stand apart.
Zek::CGuiFrame* PlayerRow(Zek::CGuiFrame* rows)
{
    // The summary's three texts share one size: each box has room for its longest words ("Hand: Right",
    // "Tee: Middle", a distance in yards) at that size on a 4:3 window too, where the row narrows more than
    // its texts do.
    constexpr int kInfoSize = 22;
    Zek::CGuiFrame* row = Group(rows, "Ply1", Box{0, 0, 900, 56});
    Zek::CGuiFrame* back = Panel(row, "RowBack", Box{0, 2, 900, 52});
    back->SetColor(kRowColour, 15);
    back->SetCornerRadius(kButtonRadius, 15);
    EditBox(row, "EditBoxName", "", Box{8, 4, 196, 48}, "$$opt_name_hint");
    Zek::CGuiFrame* f = Group(row, "Frame", Box{216, 0, 684, 56});
    Zek::CGuiFrame* info = Group(f, "InfoFrame", Box{0, 0, 560, 56});
    Label(info, "Info_Hand", "$$Hand: $$Right", Box{0, 0, 164, 56}, kInfoSize);
    Label(info, "Info_Tee", "$$Tee: $$Men", Box{172, 0, 160, 56}, kInfoSize);
    Label(info, "Info_Dist", "", Box{340, 0, 220, 56}, kInfoSize);
    // The summary of the launch monitor's own settings, kept hidden by the screen.
    Zek::CGuiFrame* info2 = Group(f, "InfoFrame2", Box{0, 0, 560, 56});
    Label(info2, "Info_BallType", "", Box{0, 0, 164, 56}, kInfoSize)->SetVisible(false);
    Label(info2, "Info_Clubset", "", Box{172, 0, 160, 56}, kInfoSize)->SetVisible(false);
    Label(info2, "Info_Shotshape", "", Box{340, 0, 220, 56}, kInfoSize)->SetVisible(false);
    Label(f, "DistTable", "", Box{340, 0, 220, 56}, kInfoSize)->SetVisible(false);
    Toggle(f, "CheckBoxYellow", "", Box{340, 4, 120, 48}, 0, true)->SetVisible(false);
    Button(f, "PopSettings", "$$opt_edit", Box{572, 4, 104, 48});
    return row;
}

// The settings of the player whose row is open, shown right under that row.
void ExpandPanel(Zek::CGuiFrame* rows)
{
    Zek::CGuiFrame* panel = Panel(rows, "Expand", Box{0, 57, 900, 256});
    panel->SetColor(Zek::Color(255, 255, 255, 18), 15);
    panel->SetVisible(false);
    Zek::CGuiFrame* tee = Group(panel, "Tee", Box{24, 16, 852, 48});
    Label(tee, "Label", "$$opt_tee", Box{0, 0, 160, 48}, kBodySize);
    Toggle(tee, "CheckBoxRed", "$$Women", Box{164, 0, 216, 48}, 2, false);
    Toggle(tee, "CheckBoxYellow", "$$Men", Box{396, 0, 216, 48}, 2, true);
    Toggle(tee, "CheckBoxBlack", "$$Pro", Box{628, 0, 216, 48}, 2, false);
    Zek::CGuiFrame* hand = Group(panel, "Handness", Box{24, 72, 852, 48});
    Label(hand, "Label", "$$opt_hand", Box{0, 0, 160, 48}, kBodySize);
    Toggle(hand, "CheckBoxLeft", "$$Left", Box{164, 0, 216, 48}, 3, false);
    Toggle(hand, "CheckBoxRight", "$$Right", Box{396, 0, 216, 48}, 3, true);
    // Two steppers a line; the club set's names are the longest, the flights' the shortest.
    Zek::CGuiFrame* dist = Group(panel, "ClubDist", Box{24, 136, 414, 48});
    // The player's distances, named by the 7-iron's as the row's summary names them ("Dist." and the club).
    Stepper(dist, "DistSettings", "$$Dist_abbr", "PrevDistTable", "DistTable", "", "NextDistTable",
            Box{0, 0, 414, 48}, 110);
    Stepper(panel, "BallTypeRow", "$$opt_ball", "PrevBallType", "BallTypeText", "", "NextBallType",
            Box{462, 136, 414, 48}, 110);
    Stepper(panel, "ClubSetRow", "$$opt_clubs", "PrevClubSet", "ClubSetText", "", "NextClubSet", Box{24, 192, 500, 48},
            110);
    Stepper(panel, "ShotShapeRow", "$$opt_shot", "PrevShotShape", "ShotShapeText", "", "NextShotShape",
            Box{548, 192, 328, 48}, 90);
}

}  // namespace

void BuildOptions(Zek::CGui& gui)
{
    Zek::CGuiFrame* root = Desktop(gui);
    Background(root);
    Header(root, "$$opt_title", "$$c_scoring_sys_stroke");
    // The subtitle names the scoring system.
    root->FindChild("Subtitle", Zek::GUI_TEXT)->SetName("GameTypeText");

    Zek::CGuiFrame* players = Panel(root, "PlayersPanel", Box{160, 176, 980, 840});
    Label(players, "PlayersHeader", "$$opt_players", Box{40, 24, 180, 56}, kHeadingSize, true);
    // Why an arrow of the count is greyed: the scoring's number of players, or the count's end.
    Label(players, "PlayersNote", "", Box{236, 24, 488, 56}, kSmallSize, false, Align::Right, kTextDim);
    ArrowButton(players, "Frame_FewerPlayers", "arrow_left", Box{740, 24, 56, 56});
    Label(players, "NumPlayers", "1", Box{800, 24, 80, 56}, kHeadingSize, true, Align::Centre);
    ArrowButton(players, "Frame_MorePlayers", "arrow_right", Box{884, 24, 56, 56});
    // Rows hang from the top of this frame, one under the other; the open row's settings push the rows
    // below it down.
    Zek::CGuiFrame* rows = Group(players, "PlayerRows", Box{40, 100, 900, 720});
    PlayerRow(rows);
    ExpandPanel(rows);
    Group(rows, "Expand_ZT3", Box{0, 0, 900, 56})->SetVisible(false);

    // The rules one under the other, the same space between them, the buttons at the foot.
    Zek::CGuiFrame* rules = Panel(root, "RulesPanel", Box{1164, 176, 596, 840});
    Label(rules, "RulesHeader", "$$opt_rules", Box{40, 24, 516, 56}, kHeadingSize, true);
    Caption(rules, "ScoringHeader", "$$opt_scoring", Box{40, 88, 516, 36});
    // Each choice as wide as its word needs, so that the three read at one size on a 4:3 window too.
    Toggle(rules, "CheckBoxStroke", "$$opt_stroke", Box{40, 124, 152, 56}, 4, true);
    Toggle(rules, "CheckBoxMatch", "$$opt_match", Box{204, 124, 140, 56}, 4, false);
    Toggle(rules, "CheckBoxScramble", "$$opt_scramble", Box{356, 124, 200, 56}, 4, false);

    // The gimme: a distance to step through with the rule under it, or with the Sarvo and Kormlund monitors
    // the fixed putting rule, whose lines stand in the stepper's place (the screen puts the rule's last line
    // under them).
    Label(rules, "GimmieHeader", "$$opt_gimme", Box{40, 226, 516, 36}, kSmallSize, true, Align::Left, kTextDim);
    Stepper(rules, "GimmieRow", nullptr, "Frame_GimmiePrev", "GimmieSelected", "", "Frame_GimmieNext",
            Box{40, 262, 516, 56}, 0);
    Label(rules, "GimmieText", "", Box{40, 322, 516, 32}, kSmallSize, false, Align::Centre, kTextDim);
    for (int i = 1; i <= 3; ++i)
    {
        char name[24];
        std::snprintf(name, sizeof(name), "GimmieTextSarvo%d", i);
        Label(rules, name, "", Box{40, 262 + (i - 1) * 30, 516, 30}, kSmallSize, false, Align::Left, kTextDim)
            ->SetVisible(false);
    }

    Caption(rules, "MulliganHeader", "$$opt_mulligans", Box{40, 400, 516, 36});
    Stepper(rules, "MulliganRow", nullptr, "Frame_MulligansPrev", "MulliganSelected", "1", "Frame_MulligansNext",
            Box{40, 436, 516, 56}, 0);

    Caption(rules, "GreenHeader", "$$opt_green_speed", Box{40, 538, 516, 36});
    const char* const speeds[4][2] = {{"CheckBoxFast", "$$opt_fast"},
                                      {"CheckBoxMedium", "$$opt_medium"},
                                      {"CheckBoxSlow", "$$opt_slow"},
                                      {"CheckBoxSlowest", "$$opt_slowest"}};
    for (int i = 0; i < 4; ++i)
        Toggle(rules, speeds[i][0], speeds[i][1], Box{40 + (i % 2) * 264, 574 + (i / 2) * 68, 252, 56}, 5, i == 1);

    Button(rules, "Back", "$$c_back", Box{40, 744, 200, 72});
    Button(rules, "Frame_Play", "$$opt_next", Box{256, 744, 300, 72}, true);
}

void BuildOptionsHoles(Zek::CGui& gui)
{
    Zek::CGuiFrame* root = Desktop(gui);
    Background(root);
    Header(root, "$$holes_title", "$$holes_subtitle");
    Zek::CGuiFrame* panel = Panel(root, "HolesPanel", Box{260, 176, 1400, 688});
    const char* const nines[2][2] = {{"HolesFront9", "$$holes_front"}, {"HolesBack9", "$$holes_back"}};
    for (int n = 0; n < 2; ++n)
    {
        const int x = 40 + n * 680;
        Label(panel, n == 0 ? "FrontHeader" : "BackHeader", nines[n][1], Box{x, 24, 640, 48}, kHeadingSize, true);
        Zek::CGuiFrame* column = Group(panel, nines[n][0], Box{x, 88, 640, 9 * 64});
        for (int i = 1; i <= 9; ++i)
        {
            char name[8], text[32];
            std::snprintf(name, sizeof(name), "H%d", i);
            std::snprintf(text, sizeof(text), "$$Hole %d, $$Par 4", n * 9 + i);
            Zek::CGuiFrame* row = Panel(column, name, Box{0, (i - 1) * 64, 640, 56});
            row->SetColor(kRowColour, 15);
            row->SetCornerRadius(kButtonRadius, 15);
            Label(row, "Text", text, Box{24, 0, 500, 56}, kBodySize);
            Tick(row, "Check", Box{576, 4, 48, 48}, 0, true);
        }
    }
    Zek::CGuiFrame* bar = Panel(root, "PresetBar", Box{260, 884, 1400, 120});
    const char* const presets[5][2] = {
        {"All", "$$holes_all"},     {"Front9", "$$holes_front9"}, {"Back9", "$$holes_back9"},
        {"Clear", "$$holes_clear"}, {"Par3", "$$holes_par3"},
    };
    for (int i = 0; i < 5; ++i)
        Button(bar, presets[i][0], presets[i][1], Box{20 + i * 172, 28, 160, kButtonH});
    Button(bar, "Back", "$$c_back", Box{940, 28, 180, kButtonH});
    Button(bar, "Frame_Play", "$$holes_play", Box{1136, 28, 244, kButtonH}, true);
}

void BuildOptionsCtp(Zek::CGui& gui)
{
    Zek::CGuiFrame* root = Desktop(gui);
    Background(root);
    // A low title line with the subtitle and the buttons beside it: the panel below takes eighteen rows in one
    // column, as a course without par-3 holes lists them all as long drives, which leaves no room under it.
    Image(root, "f43_Logo", "logo", Box{160, 16, 64, 64});
    Label(root, "Title", "$$ctp_title", Box{240, 16, 580, 64}, kTitleSize, true);
    Label(root, "Subtitle", "$$ctp_subtitle", Box{856, 16, 408, 64}, kSmallSize, false, Align::Left, kTextDim);
    Button(root, "Back", "$$c_back", Box{1280, 16, 200, kButtonH});
    Button(root, "Frame_Play", "$$ctp_play", Box{1500, 16, 260, kButtonH}, true);
    Zek::CGuiFrame* panel = Panel(root, "HolesPanel", Box{160, 92, 1600, 982});
    const char* const tees[3][2] = {
        {"CheckBack", "$$ctp_back"}, {"CheckMid", "$$ctp_mid"}, {"CheckFront", "$$ctp_front"}};
    const char* const columns[2][2] = {{"HeaderCTP", "$$ctp_par3"}, {"HeaderLD", "$$ctp_longdrive"}};
    for (int c = 0; c < 2; ++c)
    {
        const int x = 40 + c * 780;
        Label(panel, columns[c][0], columns[c][1], Box{x, 4, 740, 40}, kHeadingSize, true);
        // The tee each column of lengths is played from.
        for (int i = 0; i < 3; ++i)
        {
            std::string name = std::string(columns[c][0]) + "_" + (tees[i][0] + 5);
            Label(panel, name.c_str(), tees[i][1], Box{x + 228 + i * 172, 46, 160, 28}, kSmallSize, false,
                  Align::Centre, kTextDim);
        }
    }
    // The row template: the hole and the three tees to play it from, each showing the hole's length from
    // there; the screen copies it for every hole, one under the other, a row's height apart. What it shows
    // keeps a pixel off its top and bottom edges, so that the rows' pixels rounded at a window's size never
    // lay one row over the next.
    Zek::CGuiFrame* row = Group(panel, "H1", Box{40, 74, 740, 50});
    Zek::CGuiFrame* back = Panel(row, "RowBack", Box{0, 1, 740, 48});
    back->SetColor(kRowColour, 15);
    back->SetCornerRadius(kButtonRadius, 15);
    Label(row, "Text", "$$Hole 1", Box{16, 1, 200, 48}, kBodySize, true);
    // Each tee's box shows the hole's length from it (the screen writes it); the tees' names head the columns.
    for (int i = 0; i < 3; ++i)
        Toggle(row, tees[i][0], "-", Box{228 + i * 172, 1, 160, 48}, 0, false);
}

void BuildOptionsPractice(Zek::CGui& gui)
{
    Zek::CGuiFrame* root = Desktop(gui);
    Background(root);
    Header(root, "$$practice_title", "$$practice_subtitle");
    Zek::CGuiFrame* panel = Panel(root, "PracticePanel", Box{560, 200, 800, 680});
    const char* const areas[5][3] = {
        {"Frame_Range", "$$practice_range", "$$practice_range_text"},
        {"Frame_Range2", "$$practice_range2", "$$practice_range2_text"},
        {"Frame_Chip", "$$practice_chip", "$$practice_chip_text"},
        {"Frame_Putting", "$$practice_putting", "$$practice_putting_text"},
        {"Frame_DynChip", "$$practice_dynchip", "$$practice_dynchip_text"},
    };
    for (int i = 0; i < 5; ++i)
    {
        Button(panel, areas[i][0], areas[i][1], Box{40, 40 + i * 104, 320, 80}, i == 0);
        std::string hint = std::string(areas[i][0]) + "Text";
        Zek::CGuiFrame_Text* text = Label(panel, hint.c_str(), areas[i][2], Box{384, 44 + i * 104, 376, 72}, kSmallSize,
                                          false, Align::Left, kTextDim);
        text->mWrap = true;
        text->mAlign = Zek::GTA_LEFT | Zek::GTA_TOP;
    }
    Button(panel, "Back", "$$c_back", Box{40, 580, 240, kButtonH});
}

void BuildSettings(Zek::CGui& gui)
{
    Zek::CGuiFrame* root = Desktop(gui);
    // The picture behind the screen; the round's copy of the page hides it and lies over the course.
    Background(Group(root, "BKG", Box{0, 0, kScreenW, kScreenH}));
    // A veil over whatever lies behind the panels (the picture here, the round's HUD in the round's copy), so
    // that the page reads clearly.
    Zek::CGuiFrame* shade = Panel(root, "Shade", Box{0, 0, kScreenW, kScreenH});
    shade->SetColor(Zek::Color(0, 0, 0, 110), 15);
    shade->SetCornerRadius(0, 0);
    shade->SetFlag(Zek::GFF_INTERACTIVE, false);
    Header(root, "$$set_title", "$$set_subtitle");
    Label(root, "BuildNumber", "", Box{1400, 112, 360, 40}, kSmallSize, false, Align::Right, kTextDim);

    Zek::CGuiFrame* tabs = Panel(root, "Tabs", Box{160, 176, 360, 840});
    const char* const tabNames[4][2] = {{"CheckBoxSystem", "$$set_tab_system"},
                                        {"CheckBoxGame", "$$set_tab_game"},
                                        {"CheckBoxView", "$$set_tab_view"},
                                        {"CheckBoxShotData", "$$set_tab_shotdata"}};
    for (int i = 0; i < 4; ++i)
        Toggle(tabs, tabNames[i][0], tabNames[i][1], Box{32, 32 + i * 80, 296, kButtonH}, 6, i == 0);
    Button(tabs, "Frame_Back", "$$c_back", Box{32, 664, 296, kButtonH}, true);
    Button(tabs, "FrameExit", "$$set_quit", Box{32, 744, 296, kButtonH});
    // The bug report: a line shown only in the round's copy of the page, and the button that opens the web page.
    Label(tabs, "LinkText", "$$set_link", Box{32, 392, 296, 40}, kSmallSize, false, Align::Left, kTextDim)
        ->SetVisible(false);
    Button(tabs, "ReportBug", "$$set_report_bug", Box{32, 440, 296, kButtonH});

    const Box page{544, 176, 1216, 840};
    const int lw = 300;  // label column
    auto row = [&](Zek::CGuiFrame* parent, const char* name, const char* label, int y)
    {
        Zek::CGuiFrame* r = Group(parent, name, Box{40, y, 1136, 56});
        Label(r, "Label", label, Box{0, 0, lw - kGap, 56}, kBodySize);
        return r;
    };
    auto toggles = [&](Zek::CGuiFrame* r, const char* const(*items)[2], int count, int group, int width)
    {
        for (int i = 0; i < count; ++i)
            Toggle(r, items[i][0], items[i][1], Box{lw + i * (width + 12), 0, width, 56}, group, i == 0);
    };

    // System: the launch monitor and the window.
    Zek::CGuiFrame* system = Panel(root, "FrameSystem", page);
    Label(system, "SystemHeader", "$$set_tab_system", Box{40, 24, 800, 56}, kHeadingSize, true);
    const char* const hw1[4][2] = {{"CheckBoxSarvo", "$$set_hw_sarvo"},
                                   {"CheckBoxBF", "$$set_hw_bf"},
                                   {"CheckBoxFV", "$$set_hw_fv"},
                                   {"CheckBoxPomela", "$$set_hw_pomela"}};
    const char* const hw2[3][2] = {
        {"CheckBoxVask", "$$set_hw_vask"}, {"CheckBoxKormlund", "$$set_hw_kormlund"}, {"CheckBoxZT2", "$$set_hw_zt2"}};
    Zek::CGuiFrame* hwRow = row(system, "HardwareRow", "$$set_hardware", 100);
    toggles(hwRow, hw1, 4, 7, 200);
    Zek::CGuiFrame* hwRow2 = Group(system, "HardwareRow2", Box{40, 168, 1136, 56});
    for (int i = 0; i < 3; ++i)
        Toggle(hwRow2, hw2[i][0], hw2[i][1], Box{lw + i * 212, 0, 200, 56}, 7, false);
    // Captions of the hardware choice, never shown: within the status row's band, so that they add no band of
    // their own to the rows the page stacks.
    const char* const hwTexts[5] = {"TextBF", "TextFV", "TextPomela", "TextSarvo", "TextKormlund"};
    for (const char* t : hwTexts)
        Label(system, t, "", Box{40, 240, 10, 32}, kSmallSize)->SetVisible(false);
    Zek::CGuiFrame* status = row(system, "StatusRow", "$$set_status", 240);
    Label(status, "TextStatus", "", Box{lw, 0, 836, 56}, kBodySize, false, Align::Left, kTextDim);
    Zek::CGuiFrame* foam = row(system, "FoamRow", "$$set_ball", 308);
    Toggle(foam, "CheckBoxFoamball", "$$set_foamball", Box{lw, 0, 260, 56}, 0, false);
    // The ball-flight program's path and commands; the round's copy of the page hides them.
    Zek::CGuiFrame* bfHardware = Group(system, "BFHW_Frame", Box{0, 376, 1216, 124});
    Zek::CGuiFrame* bfRow = row(bfHardware, "BFPathRow", "$$set_bf_path", 0);
    EditBox(bfRow, "EditBoxBFPath", "", Box{lw, 4, 560, 48});
    Button(bfRow, "ButtonProgramPath", "$$set_browse", Box{lw + 576, 0, 200, 56});
    Zek::CGuiFrame* bfSettings = Group(bfHardware, "FrameBFSettings", Box{40, 68, 1136, 56});
    Button(bfSettings, "ButtonBFCalibrate", "$$set_calibrate", Box{lw, 0, 260, 56});
    Button(bfSettings, "ButtonBFBrightness", "$$set_brightness", Box{lw + 272, 0, 260, 56});
    Zek::CGuiFrame* stance = Group(bfHardware, "FrameBFResetStance", Box{40, 68, 1136, 56});
    Button(stance, "ButtonResetStance", "$$set_reset_stance", Box{lw + 544, 0, 260, 56});
    Zek::CGuiFrame* window = row(system, "WindowRow", "$$set_window", 512);
    Toggle(window, "CheckBoxFullscreen", "$$set_fullscreen", Box{lw, 0, 260, 56}, 0, false);
    Toggle(window, "CheckBoxMinimize", "$$set_minimize", Box{lw + 272, 0, 260, 56}, 0, false);
    Zek::CGuiFrame* hiSpeed = Group(system, "HiSpeedMode", Box{40, 512, 1136, 56});
    Toggle(hiSpeed, "CheckBoxHiSpeedMode", "$$set_hispeed", Box{lw + 544, 0, 260, 56}, 0, true);
    Zek::CGuiFrame* land = row(system, "LandcodeRow", "$$set_landcode", 580);
    EditBox(land, "EditLandcode", "", Box{lw, 4, 200, 48});
    Toggle(land, "CheckBoxOnlineBeta", "$$set_online_beta", Box{lw + 216, 0, 260, 56}, 0, false);
    Zek::CGuiFrame* ip = row(system, "IPRow", "$$set_ip", 648);
    EditBox(ip, "EditBox_IP", "", Box{lw, 4, 360, 48});
    Zek::CGuiFrame* language = row(system, "Language", "$$set_language", 716);
    const char* const languages[2][2] = {{"CheckBoxEnglish", "English"},
                                         {"CheckBoxFrench", "Fran\xC3\xA7"
                                                            "ais"}};
    toggles(language, languages, 2, 8, 200);
    Panel(system, "FrameRestart", Box{40, 772, 1136, 52})->SetVisible(false);
    Label(system->FindChild("FrameRestart", Zek::GUI_ANY), "RestartText", "$$set_restart", Box{24, 0, 1088, 52},
          kSmallSize, true, Align::Left, kAccentPressed);
    // Why Pomela and Vask are greyed, where the restart note stands (the two never show together: neither can
    // be chosen while it shows).
    Zek::CGuiFrame* companion = Panel(system, "FrameCompanion", Box{40, 772, 1136, 52});
    companion->SetVisible(false);
    Label(companion, "CompanionText", "$$set_companion_missing", Box{24, 0, 1088, 52}, kSmallSize, false, Align::Left,
          kTextDim);
    Zek::CGuiFrame* closing = Panel(system, "FrameClosing", Box{40, 772, 1136, 52});
    closing->SetVisible(false);
    Label(closing, "ClosingText", "$$set_closing", Box{24, 0, 1088, 52}, kSmallSize, true, Align::Left, kAccentPressed);
    Zek::CGuiFrame* zt3 = Group(system, "FrameZT3", Box{40, 772, 1136, 52});
    zt3->SetVisible(false);
    Label(zt3, "Zt2Param", "", Box{0, 0, 560, 52}, kSmallSize)->SetVisible(false);
    Label(zt3, "Zt2Value", "", Box{576, 0, 560, 52}, kSmallSize)->SetVisible(false);

    // Game: units, defaults of the players and the contests.
    Zek::CGuiFrame* game = Panel(root, "FrameGame", page);
    game->SetVisible(false);
    Label(game, "GameHeader", "$$set_tab_game", Box{40, 24, 800, 56}, kHeadingSize, true);
    const char* const units[3][2] = {{"CheckBoxImperial", "$$set_yards"},
                                     {"CheckBoxMetric", "$$set_metres"},
                                     {"CheckBoxJapanese", "$$set_japanese"}};
    toggles(row(game, "UnitsRow", "$$set_units", 96), units, 3, 9, 200);
    const char* const hands[2][2] = {{"CheckBoxRight", "$$Right"}, {"CheckBoxLeft", "$$Left"}};
    toggles(row(game, "Handness", "$$set_hand", 160), hands, 2, 10, 200);
    const char* const teeClubs[2][2] = {{"CheckBoxDriver", "$$set_driver"}, {"CheckBoxFairwayWood", "$$set_wood"}};
    toggles(row(game, "TeeClubRow", "$$set_tee_club", 224), teeClubs, 2, 11, 260);
    Zek::CGuiFrame* rules = row(game, "RulesRow", "$$set_rules", 288);
    // Wide enough for the longer word at the size of the shorter on a 4:3 window too.
    Toggle(rules, "CheckBoxMulligan", "$$set_mulligan", Box{lw, 0, 360, 56}, 0, false);
    Toggle(rules, "CheckBoxRoughReduction", "$$set_rough", Box{lw + 372, 0, 360, 56}, 0, false);
    Stepper(game, "DistRow", "$$set_dist", "PrevDistTable", "DistTable", "", "NextDistTable", Box{40, 352, 836, 56},
            lw);
    Stepper(game, "BallRow", "$$set_balltype", "PrevBallType", "BallTypeText", "", "NextBallType",
            Box{40, 416, 836, 56}, lw);
    Stepper(game, "ClubRow", "$$set_clubset", "PrevClubSet", "ClubSetText", "", "NextClubSet", Box{40, 480, 836, 56},
            lw);
    Stepper(game, "ShapeRow", "$$set_shotshape", "PrevShotShape", "ShotShapeText", "", "NextShotShape",
            Box{40, 544, 836, 56}, lw);
    Zek::CGuiFrame* altitude = Group(game, "Frame_Altitude", Box{40, 608, 1136, 56});
    Label(altitude, "Label", "$$set_altitude", Box{0, 0, lw - kGap, 56}, kBodySize);
    for (int k = 1; k <= 9; ++k)
    {
        char name[16], text[8];
        std::snprintf(name, sizeof(name), "Condition%d", k);
        std::snprintf(text, sizeof(text), "%d", k);
        Toggle(altitude, name, text, Box{lw + (k - 1) * 92, 0, 80, 56}, 12, k == 1);
    }
    Zek::CGuiFrame* ctp = row(game, "CTPRow", "$$set_ctp", 672);
    EditBox(ctp, "EditBoxCTPShots", "", Box{lw, 4, 120, 48})->SetOption(Zek::GEO_DIGITS_ONLY, true);
    Toggle(ctp, "CheckBoxUseCTPMarker", "$$set_ctp_marker", Box{lw + 136, 0, 260, 56}, 0, false);
    // The two contest players' names and distances, under a label of their own.
    Label(game, "CTPPlayersLabel", "$$set_ctp_players", Box{40, 740, lw - kGap, 56}, kBodySize);
    for (int p = 1; p <= 2; ++p)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "FrameCTPPly%d", p);
        Zek::CGuiFrame* ply = Group(game, name, Box{40 + lw + (p - 1) * 420, 740, 400, 56});
        EditBox(ply, "EditBoxCTPName", "", Box{0, 4, 260, 48}, "$$set_ctp_name_hint");
        EditBox(ply, "EditBoxCTPDist", "", Box{272, 4, 120, 48}, "$$Dist_abbr");
    }

    // View: camera and what the round shows.
    Zek::CGuiFrame* view = Panel(root, "FrameView", page);
    view->SetVisible(false);
    Label(view, "ViewHeader", "$$set_tab_view", Box{40, 24, 800, 56}, kHeadingSize, true);
    const char* const cams[3][2] = {{"CheckBoxCamFollow", "$$set_cam_follow"},
                                    {"CheckBoxCamStatic", "$$set_cam_static"},
                                    {"CheckBoxCamHybrid", "$$set_cam_hybrid"}};
    toggles(row(view, "CameraRow", "$$set_camera", 96), cams, 3, 13, 200);
    const char* const views[2][2] = {{"CheckBoxViewFromBehind", "$$set_view_behind"},
                                     {"CheckBoxViewFromBall", "$$set_view_ball"}};
    toggles(row(view, "ViewRow", "$$set_view", 160), views, 2, 14, 260);
    Zek::CGuiFrame* show1 = row(view, "ShowRow", "$$set_show", 224);
    // Each choice wide enough for its words at its neighbours' size on a 4:3 window too.
    Toggle(show1, "CheckBoxGrid", "$$set_grid", Box{lw, 0, 260, 56}, 0, false);
    Toggle(show1, "CheckBoxMinimap", "$$set_minimap", Box{lw + 272, 0, 260, 56}, 0, true);
    Toggle(show1, "CheckBoxFlagMarker", "$$set_flag_marker", Box{lw + 544, 0, 260, 56}, 0, true);
    Zek::CGuiFrame* show2 = Group(view, "ShowRow2", Box{40, 288, 1136, 56});
    Toggle(show2, "CheckBoxShotTrace", "$$set_trace", Box{lw, 0, 260, 56}, 0, true);
    Toggle(show2, "CheckBoxSideShotdata", "$$set_side_data", Box{lw + 272, 0, 260, 56}, 0, false);
    const char* const killbox[3][2] = {{"CheckBoxKillboxOff", "$$set_off"},
                                       {"CheckBoxKillboxOn", "$$set_on"},
                                       {"CheckBoxKillboxDynamic", "$$set_dynamic"}};
    toggles(row(view, "KillboxRow", "$$set_killbox", 352), killbox, 3, 15, 200);
    // The two screen offsets: a value between arrows and a marker on a track.
    // The marker is centred on its track, where the offset is 0; the page moves it by the offset as a
    // fraction of the track's width.
    const char* const offsets[2][6] = {
        {"OffsetSetting", "OffsetLeft", "OffsetText", "OffsetRight", "OffsetIndicatorBkg", "OffsetIndicator"},
        {"OffsetSettingLeft", "OffsetLeft_L", "OffsetText_L", "OffsetRight_L", "OffsetIndicatorBkgLeft",
         "OffsetIndicatorLeft"}};
    const char* const offsetLabels[2] = {"$$set_offset", "$$set_offset_left"};
    for (int i = 0; i < 2; ++i)
    {
        Zek::CGuiFrame* setting = Stepper(view, offsets[i][0], nullptr, offsets[i][1], offsets[i][2], "", offsets[i][3],
                                          Box{40, 432 + i * 112, 700, 56}, lw);
        Label(setting, "Text", offsetLabels[i], Box{0, 0, lw - kGap, 56}, kBodySize);
        Zek::CGuiFrame* track = Panel(view, offsets[i][4], Box{40 + lw, 496 + i * 112, 400, 12});
        track->SetColor(kRowColour, 15);
        track->SetCornerRadius(6, 15);
        Zek::CGuiFrame* marker = Panel(track, offsets[i][5], Box{0, -4, 12, 20});
        marker->SetKeyFlag(Zek::GKF_LEFT, false);
        marker->SetPosKey(Zek::Vector2(0.0f, -4.0f));
        marker->SaveLayoutKey();
        marker->SetColor(kAccent, 15);
        marker->SetCornerRadius(6, 15);
    }

    // Shot data: which panel the round shows.
    Zek::CGuiFrame* shot = Panel(root, "FrameShotData", page);
    shot->SetVisible(false);
    Label(shot, "ShotDataHeader", "$$set_tab_shotdata", Box{40, 24, 800, 56}, kHeadingSize, true);
    Stepper(shot, "ShotDataRow", "$$set_shotdata", "ShotDataPrev", "ShotDataText", "", "ShotDataNext",
            Box{40, 100, 800, 56}, lw);
}

const char* const kSettingsTexts[][2] = {
    {"set_link", "Found a problem?"},
    {"set_report_bug", "Report a bug"},
    {"set_closing", "The game is closing\xE2\x80\xA6"},
    {nullptr, nullptr},
};

}  // namespace GuiGen
