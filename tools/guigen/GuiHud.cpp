// The documents of a round: the heads-up display over the course ("game.gui"), the target game's own
// document and the four shot-data panels the golf game mode loads for the launch monitor in use.
//
// The HUD keeps the middle of the screen free for the ball: the player's panel sits at the top left, the
// shot read-outs at the left edge, the round's buttons at the right edge, the club, the aim arrows and the
// hit controls along the bottom. Every text lies on a dark panel so that it reads over a bright course.
// Frames the HUD shows only now and then start hidden, as the HUD leaves them after it binds the document.

#include "tools/guigen/GuiScreens.h"

#include "tools/guigen/GuiHudPieces.h"
#include "tools/guigen/GuiStyle.h"

#include <cstdio>
#include <string>

namespace GuiGen
{

namespace
{

// ---- game.gui ----

// The current player, hole, strokes, distance and score.
void PlayerPanels(Zek::CGuiFrame* root)
{
    Zek::CGuiFrame* player = Hidden(Panel(root, "FramePlayer", Box{40, 40, 560, 232}));
    Zek::CGuiFrame_Text* name = Label(player, "CurrentPlayer", "", Box{24, 16, 368, 48}, kHudTitleSize, true);
    name->mTruncate = true;
    Label(player, "CurrentShot", "", Box{24, 106, 368, 36}, kBodySize, false, Align::Left, kTextDim);
    // The carry shows alone after a shot; the length joins it under it.
    Label(player, "CarryInfo", "", Box{24, 144, 512, 36}, kBodySize, false, Align::Left, kTextDim);
    Label(player, "LengthInfo", "", Box{24, 180, 512, 44}, kNumberSize, true);
    // The score on a box of its own colour (green even, blue over, red under par; the match's side).
    Zek::CGuiFrame* scoreFrame = Panel(player, "CurrentScoreFrame", Box{408, 16, 136, 128});
    scoreFrame->SetColor(kScoreGreen, 15);
    scoreFrame->SetCornerRadius(kButtonRadius, 15);
    Hidden(Label(scoreFrame, "CurrentScore", "E", Box{4, 0, 128, 128}, kBigNumberSize, true, Align::Centre));

    // Under the player's panel and the next player's ("FramePlayer2", GuiHudCard.cpp).
    Zek::CGuiFrame* course = Hidden(Panel(root, "FrameCourseInfo", Box{40, 376, 560, 64}));
    Zek::CGuiFrame_Text* courseName =
        Label(course, "Course_name", "", Box{24, 0, 512, 64}, kBodySize, false, Align::Left, kTextDim);
    courseName->mTruncate = true;
    // The contests' event, where a round shows the next player.
    Zek::CGuiFrame* event = Hidden(Panel(root, "EventText", Box{40, 288, 560, 56}));
    Label(event, "EventName", "", Box{24, 0, 512, 56}, kBodySize, true, Align::Left, kAccentPressed)->SetVisible(false);
}

// The side read-outs of the last shot.
void ShotInfoPanel(Zek::CGuiFrame* root)
{
    // Between the course's name and the lie panel.
    constexpr int rowH = 43;
    Zek::CGuiFrame* info = Hidden(Panel(root, "ShotInfo", Box{40, 456, 420, 40 + 8 * rowH}));
    const char* const rows[8][2] = {
        {"BallSpeed", "$$si_ballspeed"}, {"LaunchAngle", "$$si_launch"}, {"Azimuth", "$$si_direction"},
        {"BackSpin", "$$si_backspin"},   {"SideSpin", "$$si_sidespin"},  {"BallCarry", "$$si_carry"},
        {"SI_Apex", "$$si_apex"},        {"SI_TotalDist", "$$si_total"},
    };
    for (int i = 0; i < 8; ++i)
    {
        const int y = 20 + i * rowH;
        std::string caption = std::string(rows[i][0]) + "Caption";
        Label(info, caption.c_str(), rows[i][1], Box{20, y, 170, rowH}, kSmallSize, false, Align::Left, kTextDim);
        Label(info, rows[i][0], "-", Box{190, y, 210, rowH}, kNumberSize, true, Align::Right);
    }
}

constexpr int kFlagMargin = 16;

// The distance to the flag, drawn at the flag; the range's own distance with its statistics.
void FlagPanels(Zek::CGuiFrame* root)
{
    // The range's panel comes first: its "ToFlag" is the one a lookup from the top finds.
    // Above the range's view, which takes the lower half of the right edge (GuiHudRange.cpp).
    Zek::CGuiFrame* range = Hidden(Panel(root, "RangeCircleStats", Box{1440, 424, 440, 112}));
    Label(range, "RangeCaption", "$$hud_to_target", Box{24, 8, 392, 32}, kSmallSize, false, Align::Left, kTextDim);
    Label(range, "ToFlag", "", Box{24, 40, 392, 64}, kBigNumberSize, true);

    // The game places the frame at the flag, or with its bottom edge on the window's on the range and in the
    // contests: the panel it draws stands in its upper part, so that the margin under it keeps the panel off
    // that edge as every panel keeps off the screen's edges.
    Zek::CGuiFrame* flag = Hidden(Group(root, "FlagInfo", Box{860, 112, 200, 104 + kFlagMargin}));
    Zek::CGuiFrame* flagPanel = Panel(flag, "FlagPanel", Box{0, 0, 200, 104});
    Label(flagPanel, "ToFlag", "", Box{12, 4, 176, 56}, kNumberSize, true, Align::Centre);
    Label(flagPanel, "HeightDiff", "", Box{12, 60, 176, 36}, kSmallSize, false, Align::Centre, kTextDim);
}

// The round's buttons down the right edge, the exit at the top.
void RoundButtons(Zek::CGuiFrame* root)
{
    HudButton(root, "Exit", "$$hud_exit", Box{1680, 40, 200, kButtonH});
    Hidden(HudButton(root, "OpenHelp", "$$hud_help", Box{1464, 40, 200, kButtonH}));
    // The in-game settings page opens from here (the web page's own button replaces it in an online round).
    Zek::CGuiFrame* settings = Group(root, "SettingsFrame", Box{1248, 40, 200, kButtonH});
    HudButton(settings, "Settings", "$$mm_settings", Box{0, 0, 200, kButtonH});
    Hidden(Group(root, "BottomFrame", Box{1680, 120, 200, 8}));

    // Left of the minimap, which takes the right edge (GuiHudMap.cpp).
    const int x = 1380, w = 240;
    int y = 136;
    HudButton(root, "Scorecard", "$$hud_scorecard", Box{x, y, w, kButtonH});
    y += kButtonH + 12;
    // The mulligan button says how many are left and for whom.
    Zek::CGuiFrame* mulligan = HudButton(root, "Mulligan", "$$hud_mulligan", Box{x, y, w, 120});
    Zek::CGuiFrame* text = mulligan->FindChild("Text", Zek::GUI_TEXT);
    text->SetSizeKey(Zek::Vector2(static_cast<float>(w - 24), 56.0f));
    text->SaveLayoutKey();
    Label(mulligan, "TextLeft", "", Box{12, 56, w - 24, 30}, kSmallSize, false, Align::Centre, kTextDim)
        ->SetVisible(false);
    Zek::CGuiFrame_Text* who =
        Label(mulligan, "TextWho", "", Box{12, 88, w - 24, 30}, kSmallSize, false, Align::Centre, kTextDim);
    who->mTruncate = true;
    who->SetVisible(false);
    y += 120 + 12;
    HudButton(root, "Concede", "$$hud_concede", Box{x, y, w, kButtonH});
    y += kButtonH + 12;
    HudButton(root, "DropPlayer", "$$hud_dropplayer", Box{x, y, w, kButtonH});

    // The contests' own buttons, where the round's are not shown.
    Hidden(HudButton(root, "Restart", "$$hud_restart", Box{x, 136, w, kButtonH}));
    Hidden(HudButton(root, "ClearTop", "$$hud_cleartop", Box{x, 212, w, kButtonH}));
    Hidden(HudButton(root, "ShowStats", "$$hud_stats", Box{1440, 352, 440, kButtonH}));
    Hidden(HudButton(root, "ButtonLeaderboard", "$$hud_leaderboard", Box{x, 364, w, kButtonH}));
}

// Club choice, lie, aim arrows and the hit controls along the bottom.
void BottomControls(Zek::CGuiFrame* root)
{
    // The lie: one picture of the surface under the ball and its name.
    Zek::CGuiFrame* lie = Panel(root, "Grass type", Box{40, 856, 400, 96});
    const char* const lies[6][2] = {{"Green", "lie_green"},   {"Fairway", "lie_fairway"}, {"Rough", "lie_rough"},
                                    {"Bunker", "lie_bunker"}, {"Waste", "lie_waste"},     {"Water", "lie_water"}};
    // Round pictures: their place keeps them round on every window.
    Zek::CGuiFrame* icon = IconPlace(lie, "f43_LieIcon", lies[0][1], Box{24, 8, 80, 80});
    for (int i = 0; i < 6; ++i)
    {
        Zek::CGuiFrame* picture = FillParent(Image(icon, lies[i][0], lies[i][1], Box{0, 0, 80, 80}));
        picture->SetVisible(i == 0);
    }
    Label(lie, "Surface text", "Tee", Box{120, 0, 264, 96}, kHudTitleSize, true);

    // The club: the game moves the frame along the bottom (a fraction of the screen's width).
    Zek::CGuiFrame* club = Hidden(Panel(root, "FrameSelClub", Box{192, 968, 448, 80}));
    FloatRelative(club, true, false, false, false, 0.1f, 968.0f / kScreenH);
    club->SetKeyFlag(Zek::GKF_REL_SIZE, true);
    club->SetSizeKey(Zek::Vector2(448.0f / kScreenW, 80.0f / kScreenH));
    club->SaveLayoutKey();
    HudArrow(club, "PrevClub", "arrow_left", Box{8, 8, 64, 64});
    Label(club, "TextClubName", "", Box{80, 0, 288, 80}, kNumberSize, true, Align::Centre);
    HudArrow(club, "NextClub", "arrow_right", Box{376, 8, 64, 64});

    // The bottom bar: turning the aim.
    Zek::CGuiFrame* bottom = Hidden(Group(root, "FrameBottom", Box{664, 968, 592, 80}));
    Hidden(HudArrow(bottom, "TurnLeft", "arrow_left", Box{0, 0, 80, 80}));
    Hidden(HudArrow(bottom, "TurnRight", "arrow_right", Box{512, 0, 80, 80}));
    // The aim marker under the ball, placed by the game as a fraction of the screen.
    Zek::CGuiFrame* aim = Hidden(Image(root, "FrameAim", "arrow_up", Box{936, 900, 48, 48}));
    FloatRelative(aim, false, true, true, false, 0.0f, 0.05f);

    // The keyboard test mode's meter: the marker runs along the track; the hit zone takes the click.
    // Above the middle of the bottom edge, which the contests and the range give to the flag panel: the hit
    // zone ends 16 lines above the flag's panel, a margin that window sizes' rounding does not eat.
    Zek::CGuiFrame* pc = Hidden(Group(root, "HitPcInterface", Box{760, 776, 400, 176}));
    Zek::CGuiFrame* track = Panel(pc, "MeterTrack", Box{0, 44, 400, 36});
    track->SetCornerRadius(18, 15);
    Zek::CGuiFrame* zone = Panel(track, "MeterZone", Box{200, 0, 100, 36});
    zone->SetColor(Zek::Color(60, 200, 90, 150), 15);
    zone->SetCornerRadius(8, 15);
    Zek::CGuiFrame* marker = Image(pc, "PowerMarker", "arrow_down", Box{0, 0, 40, 40});
    FloatRelative(marker, true, false, false, false, 0.24f, 0.0f);
    Zek::CGuiFrame_Text* click =
        Label(pc, "HitClickPercent", "", Box{0, 80, 120, 40}, kSmallSize, true, Align::Centre, kTextColour);
    FloatRelative(click, true, false, false, false, 0.24f, 0.05f);
    click->SetPosKey(Zek::Vector2(0.24f, 80.0f / 176.0f));
    click->SaveLayoutKey();
    Zek::CGuiFrame* spinBack = Panel(pc, "SpinBack", Box{240, 120, 160, 40});
    spinBack->SetCornerRadius(kButtonRadius, 15);
    Label(spinBack, "SpinText", "", Box{8, 0, 144, 40}, kSmallSize, false, Align::Centre, kTextDim);
    Zek::CGuiFrame* hitZone = HudButton(pc, "HitZone", "$$hud_swing", Box{0, 120, 224, 48}, true);
    hitZone->SetHotResize(-3);
    Hidden(Label(pc, "HitPercent", "", Box{240, 80, 160, 40}, kNumberSize, true, Align::Right));

    // The launch monitor's state and the hit button it colours: one status line, between the keyboard test
    // mode's meter and the range's view (which takes the lower half of the right edge, wider on a 4:3
    // window), under the range's statistics. Its words are the game's own (the device's last report, or why
    // the source cannot be reached, an address and port among them): in regular weight, on two lines where
    // one is too narrow, the longest address and port still read at the size of the HUD's body text at
    // 800 x 600. With no connection to the device the line stands on red: the backing comes first, so the
    // line's own panel and words lie over it.
    const Box statusBox{1176, 880, 364, 72};
    Zek::CGuiFrame* lost = Hidden(Panel(root, "ConnectionStatus", statusBox));
    lost->SetColor(Zek::Color(170, 20, 20, 220), 15);
    Zek::CGuiFrame* status = Panel(root, "StatusPanel", statusBox);
    Zek::CGuiFrame_Text* statusText = Label(
        status, "StatusMobileText", "", Box{8, 4, statusBox.w - 16, statusBox.h - 8}, kSmallSize, false, Align::Centre);
    statusText->mWrap = true;
    statusText->mTruncate = true;
    statusText->mAlign = Zek::GTA_CENTRE | Zek::GTA_MIDDLE;
    Zek::CGuiFrame* hit = Hidden(HudButton(root, "HitButton", "$$hud_hit", Box{1640, 952, 240, 88}));
    hit->SetColor(Zek::Color(255, 0, 0, 255), 3);
    Zek::CGuiFrame* mobile = Hidden(Group(hit, "FrameMobile", Box{12, 60, 216, 24}));
    Label(mobile, "MobileText", "$$hud_mobile", Box{0, 0, 216, 24}, 22, false, Align::Centre);
    Hidden(Panel(root, "Tracker_Status", Box{1400, 736, 480, 56}));
    Zek::CGuiFrame* shape = Hidden(Panel(root, "Shape", Box{1400, 736, 480, 56}));
    Label(shape, "ShapeText", "", Box{20, 0, 440, 56}, kSmallSize, false, Align::Right);
}

// The kill box: the target area on the mat, the ball in it, green while the ball lies inside.
void KillboxPanel(Zek::CGuiFrame* root)
{
    Zek::CGuiFrame* box = Hidden(Panel(root, "Killbox", Box{1300, 540, 300, 300}));
    // The area's edge lies 0.205 of the panel's width from its centre.
    Zek::CGuiFrame* area = Panel(box, "Status", Box{88, 88, 124, 124});
    area->SetColor(Zek::Color(255, 0, 0, 255), 3);
    area->SetCornerRadius(62, 15);
    Zek::CGuiFrame* inner = Panel(area, "AreaInner", Box{8, 8, 108, 108});
    inner->SetColor(Zek::Color(0, 0, 0, 170), 15);
    inner->SetCornerRadius(54, 15);
    Zek::CGuiFrame* ball = Dot(box, "BallIndicator", Box{138, 138, 24, 24}, Zek::Color(255, 255, 255, 255));
    FloatRelative(ball, false, false, true, true, 0.0f, 0.0f);
    Label(box, "Text", "", Box{16, 250, 268, 40}, kSmallSize, false, Align::Centre, kTextDim);
}

// Messages, the tip and the warnings, over the upper third, clear of the ball.
void MessagePanels(Zek::CGuiFrame* root)
{
    // The two message lines are texts of their own (the HUD shows and hides the text itself): bold and
    // large, the top one over the sky, the other over the ground below the ball.
    Hidden(Label(root, "TextMessageTop", "", Box{460, 40, 1000, 56}, kNumberSize, true, Align::Centre));
    // Clear of the side shot-data panel on the left: a message shows while the panel does.
    Hidden(Label(root, "TextMessage", "", Box{480, 700, 960, 64}, kNumberSize + 4, true, Align::Centre));
    // The notice of a shot not played: over the sky right of the player's panel, its text above the practice
    // ground's target view. It may come while the statistics page is open, and is drawn over it: opaque, so
    // that the page's texts under it do not show through.
    Zek::CGuiFrame* info = Hidden(Panel(root, "Frame_Info", Box{640, 120, 640, 104}));
    info->SetColor(Zek::Color(22, 26, 32, 255), 15);
    Paragraph(info, "Text", "", Box{32, 12, 576, 80}, kBodySize);
    // The HUD shows the tip white, fading it out: its words are dark on it.
    Zek::CGuiFrame* tip = Hidden(Panel(root, "TipText", Box{660, 112, 600, 64}));
    Label(tip, "TipLabel", "$$hud_tip_turn", Box{20, 0, 560, 64}, kBodySize, false, Align::Centre, kDialogColour);
}

// The sign-in of the contests, the yes/no dialog and the online error box: modal, in the middle, opaque over
// the course and the HUD. The question and the error box come last, over everything else of the document in
// drawing and in clicks: a contest's next sign-in that opens while "Leave the round?" is asked lies under it,
// and its buttons never take a click meant for "Yes". The error box, which blocks the round, over the question.
void Dialogs(Zek::CGuiFrame* root)
{
    Zek::CGuiFrame* signIn = Hidden(Dialog(root, "Frame_SignIn", Box{560, 180, 800, 560}));
    Label(signIn, "SignInTitle", "$$hud_signin", Box{40, 28, 720, 52}, kHeadingSize, true);
    EditBox(signIn, "EditBox", "", Box{40, 100, 720, kButtonH}, "$$arcade_name_hint");
    Label(signIn, "HandCaption", "$$opt_hand", Box{40, 184, 160, 56}, kBodySize);
    Toggle(signIn, "CheckBoxRightHand", "$$Right", Box{216, 184, 260, 56}, 21, true);
    Toggle(signIn, "CheckBoxLeftHand", "$$Left", Box{500, 184, 260, 56}, 21, false);
    Label(signIn, "TeeCaption", "$$opt_tee", Box{40, 256, 160, 56}, kBodySize);
    Toggle(signIn, "CheckBoxTeeFront", "$$ctp_front", Box{216, 256, 172, 56}, 22, false);
    Toggle(signIn, "CheckBoxTeeMid", "$$ctp_mid", Box{402, 256, 172, 56}, 22, true);
    Toggle(signIn, "CheckBoxTeeBack", "$$ctp_back", Box{588, 256, 172, 56}, 22, false);
    Zek::CGuiFrame* shots = Group(signIn, "FrameNumShots", Box{40, 328, 720, 64});
    Label(shots, "NumShotsCaption", "$$hud_numshots", Box{0, 0, 300, 64}, kBodySize);
    HudArrow(shots, "CTPLessShots", "arrow_left", Box{416, 4, 56, 56});
    Label(shots, "CTPNumShots", "3", Box{480, 0, 176, 64}, kNumberSize, true, Align::Centre);
    HudArrow(shots, "CTPMoreShots", "arrow_right", Box{664, 4, 56, 56});
    HudButton(signIn, "Button_SignIn", "$$hud_signin_play", Box{460, 464, 300, kButtonH + 8}, true);

    Zek::CGuiFrame* confirm = Hidden(Dialog(root, "Frame_Confirm", Box{610, 360, 700, 280}));
    // The dialog's own text first: a lookup of "Text" inside the dialog must not find a button's label.
    Paragraph(confirm, "Text", "", Box{40, 40, 620, 112}, kBodySize)->SetColor(kTextColour, 3);
    // Every text it shows is a question: it is answered yes or no.
    HudButton(confirm, "Confirm_Cancel", "$$hud_no", Box{40, 184, 300, kButtonH + 8});
    HudButton(confirm, "Confirm_Ok", "$$hud_yes", Box{360, 184, 300, kButtonH + 8}, true);

    Zek::CGuiFrame* error = Hidden(Dialog(root, "Error", Box{610, 360, 700, 280}));
    Paragraph(error, "Text", "", Box{40, 40, 620, 112}, kBodySize)->SetColor(kTextColour, 3);
    HudButton(error, "ButtonErrorOk", "$$hud_exit", Box{200, 184, 300, kButtonH + 8}, true);
}

// The contests' lists: top lists, the round's best shots, the range's shot list and the shot statistics.
void ListPanels(Zek::CGuiFrame* root)
{
    // The contests' top list down the left edge, under the player and the course's name and clear of the map
    // at the right. The HUD makes ten rows from the template, one under the other, and fills at
    // most eight.
    // The contest's shots and best in a strip beside the signed-in player's panel, over the shot-data panel,
    // which takes the top middle under it after every shot (the contests' flag panel stands at the bottom
    // edge, their map at the right edge): the count, and beside it the best under its caption, each value
    // with the words that say what it is.
    Zek::CGuiFrame* ctp = Hidden(Panel(root, "CTP_Shots", Box{616, 40, 616, 72}));
    Label(ctp, "First", "", Box{20, 0, 260, 72}, kBodySize);
    Label(ctp, "Second", "", Box{296, 0, 300, 26}, kSmallSize, false, Align::Left, kTextDim);
    Label(ctp, "Third", "", Box{296, 28, 300, 44}, kNumberSize, true);

    Zek::CGuiFrame* top = Hidden(Panel(root, "Toplist", Box{40, 456, 480, 324}));
    Label(top, "Title", "$$BESTEVER", Box{24, 8, 432, 44}, kHeadingSize, true);
    Zek::CGuiFrame* row = Group(top, "Template", Box{5, 56, 470, 26});
    Zek::CGuiFrame_Text* rowName = Label(row, "Name", "", Box{19, 0, 290, 26}, 22);
    rowName->mTruncate = true;
    Label(row, "Dist", "", Box{310, 0, 142, 26}, 22, true, Align::Right);

    Zek::CGuiFrame* list = Hidden(Panel(root, "FrameShotList", Box{1440, 620, 440, 248}));
    for (int i = 0; i < 5; ++i)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "Text%d", i);
        Zek::CGuiFrame_Text* line = Label(list, name, "", Box{24, 14 + i * 44, 392, 44}, kSmallSize, i == 0);
        line->mTruncate = true;
    }

    Zek::CGuiFrame* stats = Hidden(Panel(root, "ShotStats", Box{560, 40, 800, 128}));
    Label(stats, "Title1", "", Box{24, 12, 300, 48}, kBodySize, false, Align::Left, kTextDim);
    Label(stats, "Info1", "", Box{324, 12, 452, 48}, kBodySize, true, Align::Right);
    Label(stats, "Title2", "", Box{24, 68, 300, 48}, kBodySize, false, Align::Left, kTextDim);
    Label(stats, "Info2", "", Box{324, 68, 452, 48}, kBodySize, true, Align::Right);
}

// Pages and panels that other parts of the HUD fill; here they are the places they fill.
void PagePanels(Zek::CGuiFrame* root)
{
    Zek::CGuiFrame* board = Hidden(Panel(root, "FrameLeaderboard", Box{460, 160, 1000, 720}));
    HudButton(board, "ButtonLeaderboardCode", "$$hud_code", Box{40, 632, 300, kButtonH})->SetVisible(false);
    HudButton(board, "ButtonLeaderboardExit", "$$c_back", Box{660, 632, 300, kButtonH})->SetVisible(false);
    Hidden(Panel(root, "Player_A", Box{40, 40, 600, 120}));
    Hidden(Panel(root, "Player_B", Box{1280, 40, 600, 120}));
    Zek::CGuiFrame* help = Hidden(Panel(root, "HelpPage", Box{460, 160, 1000, 720}));
    Label(help, "HelpTitle", "$$hud_help", Box{40, 28, 920, 56}, kHeadingSize, true);
    Paragraph(help, "HelpText", "$$hud_help_text", Box{40, 100, 920, 480}, kBodySize);
    HudButton(help, "CloseHelp", "$$c_back", Box{760, 624, 200, kButtonH});
}

// ---- shot-data documents ----

// A cell of the tables: title, value and the mark of a measured value.
void Cell(Zek::CGuiFrame* panel, int row, int column, const Box& box)
{
    char name[8];
    std::snprintf(name, sizeof(name), "C%d%d", row, column);
    Zek::CGuiFrame* cell = Panel(panel, name, box);
    cell->SetColor(kRowColour, 15);
    cell->SetCornerRadius(kButtonRadius, 15);
    Zek::CGuiFrame_Text* title =
        Label(cell, "Title", "", Box{8, 4, box.w - 16, 30}, kSmallSize - 2, false, Align::Centre, kTextDim);
    // On a 4:3 window the cells are narrow: the longest titles ("Club speed (mph) *") shrink to fit whole.
    title->mTruncate = true;
    Label(cell, "Value", "-", Box{8, 34, box.w - 16, box.h - 38}, kNumberSize + 4, true, Align::Centre);
    Dot(cell, "Measured", Box{box.w - 20, 8, 12, 12}, kGood)->SetVisible(false);
}

// At the top of the screen, above the ball: centred, or from the left edge given.
Zek::CGuiFrame* ShotDataPanel(Zek::CGui& gui, int width, int height, int top = 24, int left = -1)
{
    Zek::CGuiFrame* root = Desktop(gui);
    const int x = left >= 0 ? left : (kScreenW - width) / 2;
    Zek::CGuiFrame* panel = Panel(root, "ShotInfoCenter", Box{x, top, width, height});
    return panel;
}

// Tables of 3 columns and rows as the layout has, under a header line with the launch monitor's name and
// the button that closes the panel; an optional line of club values under the table.
void ShotDataTable(Zek::CGui& gui, int rows, bool clubLine)
{
    const int cellW = 232, cellH = 88, gap = 8, margin = 16, headerH = 48;
    const int width = 3 * cellW + 2 * gap + 2 * margin;
    const int tableH = rows * cellH + (rows - 1) * gap;
    const int top = margin + headerH + gap;
    const int height = top + tableH + (clubLine ? gap + 40 : 0) + margin;
    // Under the round's buttons along the top edge, between the player's panel (which ends at 600) and the
    // round's buttons down the right (from 1380).
    Zek::CGuiFrame* panel = ShotDataPanel(gui, width, height, 120, 618);
    Zek::CGuiFrame_Text* header =
        Label(panel, "Header", "$$sd_header", Box{margin + 8, margin, width - 2 * margin - 136, headerH}, kHudTitleSize,
              true);
    header->mTruncate = true;
    HudButton(panel, "CloseShotdata", "$$hud_ok", Box{width - margin - 120, margin, 120, headerH});
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 3; ++c)
            Cell(panel, r, c, Box{margin + c * (cellW + gap), top + r * (cellH + gap), cellW, cellH});
    if (clubLine)
    {
        const int y = top + tableH + gap;
        const int w = (width - 2 * margin - 2 * gap) / 3;
        Label(panel, "TextAzimuth", "", Box{margin, y, w, 40}, kSmallSize, false, Align::Centre, kTextDim);
        Label(panel, "TextFaceAngle", "", Box{margin + w + gap, y, w, 40}, kSmallSize, false, Align::Centre, kTextDim);
        Label(panel, "TextClubPath", "", Box{margin + 2 * (w + gap), y, w, 40}, kSmallSize, false, Align::Centre,
              kTextDim);
    }
}

}  // namespace

void BuildGame(Zek::CGui& gui)
{
    Zek::CGuiFrame* root = Desktop(gui);
    FlagPanels(root);
    PlayerPanels(root);
    ShotInfoPanel(root);
    ListPanels(root);
    HudCardPanels(root);
    HudMapPanels(root);
    HudRangePanels(root);
    KillboxPanel(root);
    BottomControls(root);
    RoundButtons(root);
    PagePanels(root);
    // Over the HUD's panels and buttons, under the messages and questions.
    HudStatsPanels(root);
    MessagePanels(root);
    // The score card covers the messages too (the next player's name in the middle of the screen); the
    // questions it leads to lie over it.
    HudCardPages(root);
    Dialogs(root);
}

void BuildArcadeTarget(Zek::CGui& gui)
{
    Zek::CGuiFrame* root = Desktop(gui);
    // Player entry of the target game, at the right edge so that the middle stays free for the ball.
    Zek::CGuiFrame* players = Panel(root, "PlayerSetup", Box{1320, 120, 560, 760});
    Label(players, "PlayersHeader", "$$arcade_players", Box{32, 24, 496, 48}, kHeadingSize, true);
    Zek::CGuiFrame_Text* list = Label(players, "PlayerListText", "", Box{32, 88, 496, 264}, kBodySize);
    list->mWrap = true;
    list->mAlign = Zek::GTA_LEFT | Zek::GTA_TOP;
    Label(players, "HandCaption", "$$opt_hand", Box{32, 364, 140, 56}, kBodySize);
    Toggle(players, "CheckBoxRightHand", "$$Right", Box{180, 364, 166, 56}, 21, true);
    Toggle(players, "CheckBoxLeftHand", "$$Left", Box{362, 364, 166, 56}, 21, false);
    EditBox(players, "NameEditBox", "", Box{32, 436, 496, kButtonH}, "$$arcade_name_hint");
    HudButton(players, "AddPlayer", "$$arcade_add", Box{32, 516, 240, kButtonH});
    HudButton(players, "ClearPlayerlist", "$$arcade_clear", Box{288, 516, 240, kButtonH});
    // The three games.
    HudButton(players, "Button1", "$$arcade_elimination", Box{32, 596, 160, kButtonH});
    HudButton(players, "Button2", "$$arcade_points", Box{200, 596, 160, kButtonH});
    HudButton(players, "Button3", "$$arcade_practice", Box{368, 596, 160, kButtonH});
    HudButton(players, "StartRound", "$$arcade_start", Box{32, 676, 496, kButtonH}, true);

    // The round's read-outs.
    Zek::CGuiFrame* menu = Panel(root, "Menu", Box{40, 40, 560, 176});
    Label(menu, "Header", "$$arcade_title", Box{24, 12, 512, 44}, kHudTitleSize, true);
    Label(menu, "Info", "", Box{24, 56, 300, 40}, kBodySize, false, Align::Left, kTextDim);
    Label(menu, "Points", "", Box{24, 96, 300, 68}, kBigNumberSize, true);
    Label(menu, "HitPercent", "", Box{332, 96, 204, 68}, kNumberSize, true, Align::Right);
    Label(root, "ListLeft", "", Box{40, 240, 420, 460}, kBodySize)->mWrap = true;
    Label(root, "ListRight", "", Box{1460, 900, 420, 140}, kBodySize)->mWrap = true;
    Label(root, "ListCenter", "", Box{660, 200, 600, 200}, kBodySize, false, Align::Centre)->mWrap = true;

    // The club, with its own arrows.
    Zek::CGuiFrame* club = Hidden(Panel(root, "FrameSelClub", Box{40, 968, 448, 80}));
    HudArrow(club, "PrevClubArcade", "arrow_left", Box{8, 8, 64, 64});
    Label(club, "TextClubName", "", Box{80, 0, 288, 80}, kNumberSize, true, Align::Centre);
    HudArrow(club, "NextClubArcade", "arrow_right", Box{376, 8, 64, 64});

    // The hit controls at the bottom: the keyboard meter and the button of the launch monitor.
    Zek::CGuiFrame* pc = Group(root, "HitPcInterface", Box{560, 904, 800, 136});
    Zek::CGuiFrame* meter = Panel(pc, "PowerMeter", Box{0, 40, 800, 40});
    meter->SetCornerRadius(20, 15);
    Zek::CGuiFrame* marker = Image(pc, "PowerMarker", "arrow_down", Box{0, 0, 40, 40});
    marker->SetKeyFlag(Zek::GKF_REL_POS, true);
    marker->SetPosKey(Zek::Vector2(0.24f, 0.0f));
    marker->SaveLayoutKey();
    Zek::CGuiFrame* readout = Panel(pc, "MeterReadout", Box{0, 88, 800, 48});
    Label(readout, "HitClickPercent", "", Box{16, 0, 200, 48}, kSmallSize, true);
    Label(readout, "SpinText", "", Box{224, 0, 200, 48}, kSmallSize, false, Align::Left, kTextDim);
    HudButton(readout, "HitZone", "$$hud_swing", Box{576, 0, 224, 48}, true);
    Hidden(HudButton(root, "HitButton", "$$hud_hit", Box{1640, 952, 240, 88}));

    HudButton(root, "Restart", "$$hud_restart", Box{1200, 40, 200, kButtonH});
    HudButton(root, "Exit", "$$hud_exit", Box{1680, 40, 200, kButtonH});
}

void BuildShotData3x3Video(Zek::CGui& gui)
{
    // The classic panel: ball and club values, distances, the club at impact and the camera's swing pictures.
    const int width = 1352, height = 400;
    Zek::CGuiFrame* panel = ShotDataPanel(gui, width, height);
    Label(panel, "Header", "$$sd_header", Box{24, 12, 560, 44}, kHudTitleSize, true);
    const char* const values[9][2] = {
        {"BallSpeed", "$$Ballspeed"},  {"LaunchAngle", "$$LaunchAngle"}, {"BackSpin", "$$Backspin"},
        {"Azimuth", "$$si_direction"}, {"ClubSpeed", "$$Clubspeed"},     {"SmashFactor", "$$SmashFactor"},
        {"Carry", "$$Carry"},          {"Distance", "$$TotalDistance"},  {"DistanceHole", "$$c_ToPin"},
    };
    for (int i = 0; i < 9; ++i)
    {
        const int c = i % 3, r = i / 3;
        ReadOut(panel, values[i][1], values[i][0], "-", Box{24 + c * 196, 68 + r * 108, 184, 100}, kNumberSize);
    }
    // The pictures box keeps the camera's 4:3 at its width.
    Zek::CGuiFrame* swing = HudSwingPanel(panel, Box{624, 68, 352, 308}, Box{992, 68, 336, 312});
    Zek::CGuiFrame_Text* contact =
        Label(swing, "Hit_position_text", "", Box{12, 238, 328, 62}, 22, false, Align::Centre, kTextDim);
    contact->mWrap = true;
    contact->mAlign = Zek::GTA_CENTRE | Zek::GTA_TOP;
}

void BuildShotDataZt3(Zek::CGui& gui)
{
    ShotDataTable(gui, 3, true);
}

void BuildShotData3x4(Zek::CGui& gui)
{
    ShotDataTable(gui, 4, false);
}

void BuildShotData3x3(Zek::CGui& gui)
{
    ShotDataTable(gui, 3, false);
}

const char* const kHudListTexts[][2] = {
    {nullptr, nullptr},
};

}  // namespace GuiGen
