// The generated game-screen documents as the game states read them: every document loads in the reader's
// version with the shared atlas, both fonts and a cursor; every frame a state looks up is there with the
// type the state needs; at 1920 x 1080 texts are at least 22 pixels and fit their frames, numbers at least
// 32, buttons at least 48 pixels high and apart from each other; at 1280 x 720 and on 4:3 windows every
// frame stays on the screen and every text still fits; every "$$" key shown has an English text.

#include "engine/core/Localization.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameControls.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/render/FontRenderer.h"
#include "tests/support/GuiProbe.h"
#include "tests/support/LayoutRule.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{

// Checks the generated screen documents from several sides, mostly by looping over kDocuments or
// over tables of expected frames, sample texts and run-time texts. Path tables go through
// FindPath, which returns the frame and hands back the type asked for, leaving the caller to
// compare it. Structural checks use a plain CGui, while checks of pixels and fitting use a
// LaidOutGui at a given window size. The fixture starts the font renderer and loads the English
// table once, and the tests share both. Contrast checks blend colours with Over and compare them
// with Contrast.
const std::string kFolder = "content_parvane/guis/HV/";

// A document named here is put through the checks for loading, sizes, greyed contrast, window
// sizes and localization keys. Frames by name are checked only if the document also has an entry
// in RequiredFrames.
const char* const kDocuments[] = {
    "splash.gui",        "mainmenu.gui",           "settings.gui",     "options.gui",      "options_ctp.gui",
    "options_holes.gui", "options_practice.gui",   "loading.gui",      "game.gui",         "online_web.gui",
    "arcade_target.gui", "shotdata_3x3_video.gui", "shotdata_zt3.gui", "shotdata_3x4.gui", "shotdata_3x3.gui",
};

// The table cells of a shot-data document: "C" with row and column, each with its three parts.
std::vector<std::string> ShotDataCells(int rows)
{
    // Each cell contributes four paths, the cell itself before its parts, so a missing cell is
    // reported by its own name first. Three rows give 36 paths and four rows give 48.
    std::vector<std::string> paths;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 3; ++c)
        {
            // Row 1, column 2 gives "ShotInfoCenter/C12", followed by its "/Title:2", "/Value:2"
            // and "/Measured".
            const std::string cell = "ShotInfoCenter/C" + std::to_string(r) + std::to_string(c);
            paths.push_back(cell);
            paths.push_back(cell + "/Title:2");
            paths.push_back(cell + "/Value:2");
            paths.push_back(cell + "/Measured");
        }
    return paths;
}

// One document with the paths that must resolve in it. Paths are string literals, so the stored
// pointers stay valid for the whole run.
struct Required
{
    const char* document;
    // Frames by path: "A/B" is a frame B found inside the first frame A. A trailing ":n" asks for type n
    // (2 text, 4 check box, 5 edit box).
    std::vector<const char*> frames;
};

// Hands out one table by reference. It is built on the first call and lives until the program
// ends, so callers may keep references into it.
const std::vector<Required>& RequiredFrames()
{
    static const std::vector<Required> table = {
        {"splash.gui",
         {"Start", "CheckBox_BF:4", "CheckBox_Sarvo:4", "CheckBox_FV:4", "CheckBox_Pomela:4", "CheckBox_Vask:4",
          "CheckBox_Kormlund:4", "FrameCompanion", "FrameCompanion/CompanionText:2"}},
        {"mainmenu.gui",
         {"CourseListFrame",
          "CourseFrameTemplate",
          "CourseFrameTemplate/Text:2",
          "CourseListScrollUp",
          "CourseListScrollDown",
          "CourseName:2",
          "CourseInfo:2",
          "CourseThumbnail",
          "CoursePlay",
          "CTP",
          "Range",
          "Frame_Resume",
          "Frame_Online",
          "Frame_LD",
          "Frame_Settings",
          "Frame_Back",
          "Frame_Exit",
          "ButtonArcade",
          "FrameUser",
          "UserPic",
          "UserNameText:2"}},
        {"options.gui",
         {"CheckBoxStroke:4",
          "CheckBoxMatch:4",
          "CheckBoxScramble:4",
          "GameTypeText:2",
          "NumPlayers:2",
          "Frame_MorePlayers",
          "Frame_FewerPlayers",
          "GimmieHeader:2",
          "GimmieSelected:2",
          "GimmieText:2",
          "GimmieTextSarvo1:2",
          "GimmieTextSarvo2:2",
          "GimmieTextSarvo3:2",
          "Frame_GimmiePrev",
          "Frame_GimmieNext",
          "MulliganSelected:2",
          "Frame_MulligansPrev",
          "Frame_MulligansNext",
          "CheckBoxFast:4",
          "CheckBoxMedium:4",
          "CheckBoxSlow:4",
          "CheckBoxSlowest:4",
          "Ply1",
          "Ply1/Frame",
          "Ply1/EditBoxName:5",
          "Ply1/EditBoxName/Text:2",
          "Ply1/Frame/PopSettings",
          "Ply1/Frame/DistTable:2",
          "Ply1/Frame/InfoFrame/Info_Hand:2",
          "Ply1/Frame/InfoFrame/Info_Tee:2",
          "Ply1/Frame/InfoFrame/Info_Dist:2",
          "Ply1/Frame/InfoFrame2/Info_BallType:2",
          "Ply1/Frame/InfoFrame2/Info_Clubset:2",
          "Ply1/Frame/InfoFrame2/Info_Shotshape:2",
          "Ply1/Frame/CheckBoxYellow:4",
          "Expand",
          "Expand/Tee/CheckBoxRed:4",
          "Expand/Tee/CheckBoxYellow:4",
          "Expand/Tee/CheckBoxBlack:4",
          "Expand/Handness/CheckBoxLeft:4",
          "Expand/Handness/CheckBoxRight:4",
          "Expand/ClubDist/DistSettings/DistTable:2",
          "Expand/ClubDist/DistSettings/PrevDistTable",
          "Expand/ClubDist/DistSettings/NextDistTable",
          "Expand/PrevBallType",
          "Expand/NextBallType",
          "Expand/BallTypeText:2",
          "Expand/PrevClubSet",
          "Expand/NextClubSet",
          "Expand/ClubSetText:2",
          "Expand/PrevShotShape",
          "Expand/NextShotShape",
          "Expand/ShotShapeText:2",
          "Expand_ZT3",
          "Frame_Play",
          "Back"}},
        {"options_holes.gui",
         {"HolesFront9/H1/Text:2", "HolesFront9/H1/Check:4", "HolesFront9/H5/Text:2", "HolesFront9/H9/Check:4",
          "HolesBack9/H1/Text:2", "HolesBack9/H3/Check:4", "HolesBack9/H9/Text:2", "HolesBack9/H9/Check:4",
          "Frame_Play", "Back", "All", "Front9", "Back9", "Clear", "Par3"}},
        {"options_ctp.gui",
         {"H1", "H1/Text:2", "H1/CheckBack:4", "H1/CheckBack/Text:2", "H1/CheckMid:4", "H1/CheckMid/Text:2",
          "H1/CheckFront:4", "H1/CheckFront/Text:2", "HeaderCTP:2", "HeaderLD:2", "Frame_Play", "Back"}},
        {"options_practice.gui",
         {"Frame_Range", "Frame_Range2", "Frame_Chip", "Frame_Putting", "Frame_DynChip", "Back"}},
        {"online_web.gui", {"GoOffline"}},
        {"arcade_target.gui",
         {"AddPlayer",
          "StartRound",
          "NameEditBox:5",
          "PowerMarker",
          "PlayerSetup",
          "Menu",
          "Header:2",
          "Info:2",
          "Points:2",
          "ListLeft:2",
          "ListCenter:2",
          "ListRight:2",
          "PlayerListText:2",
          "FrameSelClub",
          "TextClubName:2",
          "SpinText:2",
          "HitButton",
          "HitPcInterface",
          "HitPercent:2",
          "HitClickPercent:2",
          "HitZone",
          "Button1",
          "Button2",
          "Button3",
          "ClearPlayerlist",
          "NextClubArcade",
          "PrevClubArcade",
          "Restart",
          "Exit",
          "CheckBoxRightHand:4",
          "CheckBoxLeftHand:4"}},
        {"game.gui",
         {// The HUD core: what it hides, shows and writes when it binds the document and changes mode or phase.
          "TextMessage:2", "TextMessageTop:2", "Frame_Info", "Frame_Info/Text:2", "FullScoreCard", "HoleScore",
          "CurrentScore:2", "ConnectionStatus", "BallCarry:2", "BallSpeed:2", "LaunchAngle:2", "Azimuth:2",
          "BackSpin:2", "SideSpin:2", "SI_TotalDist:2", "SI_Apex:2", "MapFrame", "ShotviewFrame", "Frame_SignIn",
          "Frame_Confirm", "FlagInfo", "WarningLoft", "WarningBunker", "Toplist", "Toplist/Template", "CTP_Shots",
          "FrameSelClub", "FrameBottom", "FrameSelTarget", "FrameSelElevation", "FrameClearTraces", "FrameView",
          "FrameAim", "FrameShotList", "HitButton", "HitButton/FrameMobile", "StatusMobileText:2", "TipText",
          "TurnLeft", "TurnRight", "FramePlayer", "FramePlayer2", "RangeCircleStats", "FrameLeaderboard",
          "ButtonLeaderboard", "ShowStats", "StatsPage", "Player_A", "Player_B", "FrameNumShots", "OpenHelp",
          "HitPercent:2", "HitPcInterface", "Killbox", "EventName:2", "ButtonLeaderboardCode", "ButtonLeaderboardExit",
          "ShotStats", "FrameCourseInfo", "DropPlayer", "Mulligan", "Concede", "Scorecard", "LengthInfo:2",
          "CarryInfo:2", "TopView", "CheckBoxGreenView:4", "EventText", "ShotInfo", "Restart", "ClearTop",
          "Tracker_Status", "Shape", "BottomFrame", "SettingsFrame", "Exit",
          // Shot data: the swing meter of the keyboard test mode.
          "PowerMarker", "HitClickPercent:2", "SpinText:2", "HitZone",
          // Score and player frames.
          "CurrentPlayer:2", "CurrentHole:2", "Course_name:2", "CurrentShot:2", "FlagInfo/ToFlag:2",
          "CurrentScoreFrame", "TextElevation:2", "FramePlayer2/CurrentPlayer2:2", "FramePlayer2/CurrentShot2:2",
          "FlagInfo/HeightDiff:2",
          // Sign-in, contests' shots and the lists.
          "Frame_SignIn/EditBox:5", "Frame_SignIn/EditBox/Text:2", "Frame_SignIn/FrameNumShots", "CheckBoxRightHand:4",
          "CheckBoxLeftHand:4", "CheckBoxTeeFront:4", "CheckBoxTeeMid:4", "CheckBoxTeeBack:4", "Button_SignIn",
          "CTPNumShots:2", "CTPLessShots", "CTPMoreShots", "CTP_Shots/First:2", "CTP_Shots/Second:2",
          "CTP_Shots/Third:2", "FrameShotList/Text0:2", "FrameShotList/Text1:2", "FrameShotList/Text2:2",
          "FrameShotList/Text3:2", "FrameShotList/Text4:2", "Toplist/Title:2", "Toplist/Template/Name:2",
          "Toplist/Template/Dist:2",
          // Dialogs and message panels.
          "Frame_Confirm/Text:2", "Confirm_Ok", "Confirm_Cancel", "HelpPage", "CloseHelp", "Mulligan/TextLeft:2",
          "Mulligan/TextWho:2", "Error", "Error/Text:2", "ButtonErrorOk", "ButtonErrorOk/Text:2", "TextClubName:2",
          "NextClub", "PrevClub", "ShotStats/Title1:2", "ShotStats/Info1:2", "ShotStats/Title2:2", "ShotStats/Info2:2",
          // The kill box.
          "Killbox/BallIndicator", "Killbox/Status", "Killbox/Text:2",
          // The lie panel.
          "Grass type", "Grass type/Green", "Grass type/Fairway", "Grass type/Rough", "Grass type/Bunker",
          "Grass type/Waste", "Grass type/Water", "Grass type/Surface text:2"}},
        {"shotdata_3x3_video.gui",
         {"ShotInfoCenter", "ShotInfoCenter/Header:2", "ShotInfoCenter/BallSpeed:2", "ShotInfoCenter/LaunchAngle:2",
          "ShotInfoCenter/BackSpin:2", "ShotInfoCenter/Azimuth:2", "ShotInfoCenter/ClubSpeed:2",
          "ShotInfoCenter/SmashFactor:2", "ShotInfoCenter/Distance:2", "ShotInfoCenter/Carry:2",
          "ShotInfoCenter/DistanceHole:2", "ShotInfoCenter/SwingFrame/Hit_position_text:2"}},
        {"settings.gui",
         {"CheckBoxBF:4",
          "CheckBoxFV:4",
          "CheckBoxPomela:4",
          "CheckBoxVask:4",
          "CheckBoxSarvo:4",
          "CheckBoxKormlund:4",
          "CheckBoxZT2:4",
          "CheckBoxFoamball:4",
          "CheckBoxMetric:4",
          "CheckBoxImperial:4",
          "CheckBoxJapanese:4",
          "Language/CheckBoxEnglish:4",
          "Language/CheckBoxFrench:4",
          "CheckBoxCamFollow:4",
          "CheckBoxCamStatic:4",
          "CheckBoxCamHybrid:4",
          "CheckBoxGrid:4",
          "CheckBoxMinimap:4",
          "CheckBoxViewFromBall:4",
          "CheckBoxViewFromBehind:4",
          "CheckBoxFlagMarker:4",
          "CheckBoxShotTrace:4",
          "CheckBoxSideShotdata:4",
          "CheckBoxMulligan:4",
          "CheckBoxRoughReduction:4",
          "CheckBoxDriver:4",
          "CheckBoxFairwayWood:4",
          "CheckBoxFullscreen:4",
          "CheckBoxMinimize:4",
          "CheckBoxKillboxOff:4",
          "CheckBoxKillboxOn:4",
          "CheckBoxKillboxDynamic:4",
          "CheckBoxLeft:4",
          "CheckBoxRight:4",
          "PrevDistTable",
          "NextDistTable",
          "DistTable:2",
          "PrevBallType",
          "NextBallType",
          "BallTypeText:2",
          "PrevClubSet",
          "NextClubSet",
          "ClubSetText:2",
          "PrevShotShape",
          "NextShotShape",
          "ShotShapeText:2",
          "Condition1:4",
          "Condition9:4",
          "CheckBoxUseCTPMarker:4",
          "ShotDataPrev",
          "ShotDataNext",
          "ShotDataText:2",
          "OffsetLeft",
          "OffsetRight",
          "OffsetText:2",
          "OffsetIndicator",
          "OffsetLeft_L",
          "OffsetRight_L",
          "OffsetText_L:2",
          "OffsetIndicatorLeft",
          "EditBox_IP:5",
          "EditBoxBFPath:5",
          "EditLandcode:5",
          "EditBoxCTPShots:5",
          "FrameCTPPly1/EditBoxCTPName:5",
          "FrameCTPPly1/EditBoxCTPDist:5",
          "FrameCTPPly2/EditBoxCTPName:5",
          "FrameCTPPly2/EditBoxCTPDist:5",
          "CheckBoxSystem:4",
          "CheckBoxGame:4",
          "CheckBoxView:4",
          "CheckBoxShotData:4",
          "FrameSystem",
          "FrameGame",
          "FrameView",
          "FrameShotData",
          "FrameRestart",
          "BuildNumber:2",
          "TextStatus:2",
          "TextBF:2",
          "TextFV:2",
          "TextPomela:2",
          "TextSarvo:2",
          "TextKormlund:2",
          "CheckBoxOnlineBeta:4",
          "FrameZT3",
          "Zt2Param",
          "Zt2Value",
          "FrameBFResetStance",
          "FrameBFSettings",
          "ButtonResetStance",
          "ButtonBFCalibrate",
          "ButtonBFBrightness",
          "HiSpeedMode",
          "CheckBoxHiSpeedMode:4",
          "Frame_Altitude",
          "Frame_Back",
          "FrameExit",
          "ButtonProgramPath"}},
    };
    return table;
}

// Texts the game states put into frames at run time, "$$" keys included.
const char* const kStateTexts[] = {
    "$$Tee: $$Women",
    "$$Tee: $$Men",
    "$$Tee: $$Pro",
    "$$Hand: $$Right",
    "$$Hand: $$Left",
    "$$Dist_abbr ",
    "$$c_none",
    "$$c_unlimited",
    "$$SarvoAutoGimmie",
    "$$Sarvo0to10",
    "$$SarvoGreater10",
    "$$SarvoGreater30",
    "$$SarvoAny",
    "$$c_scoring_sys_stroke",
    "$$c_scoring_sys_match",
    "$$c_scoring_sys_scramble",
    "$$c_KeyboardTestMode",
    "$$c_Autoputt",
    "$$c_AutoputtRules",
    "$$c_Max2Putts",
    "$$c_GimmeInside3",
    "$$c_GimmeInsideX",
    "$$Hole 3, $$Par 4",
    "$$Left: 0.00",
    "$$Right: 0.00",
    "$$SD_10",
    "$$SD_5",
    "$$SD_NO",
    "$$SD_STAY",
    // The heads-up display and the shot data.
    "$$c_Strokes: 3",
    "$$c_OnTee",
    "$$c_ToPin 385 yd",
    "$$Carry: 210 yd",
    "$$SeaLevel",
    "$$Roundsbest:",
    "$$TODAYSBEST",
    "$$BESTEVER",
    "$$MullHoledOut",
    "$$MullNoShot",
    "$$MullBeforeResume",
    "$$MullLeft: 2",
    "$$for Anna",
    "$$c_ConfirmExit",
    "$$c_ConfirmConcedeHole",
    "$$c_ConfirmMulligan $$for Anna",
    "$$c_ReallyCleartoplists",
    "$$c_Playrestofholes",
    "$$c_Dropcurrentplayer",
    "$$mm_signed_out",
    "$$opt_players_match",
    "$$opt_players_scramble",
    "$$opt_players_min",
    "$$opt_players_max 8",
    "$$ctp_no_tee",
    "$$set_companion_missing",
    "$$companion_fallback",
    "$$mm_resume_none",
    "$$mm_resume_over",
    "$$mm_resume_unreadable",
    "$$c_ConfirmExitRange",
    "$$c_ConfirmExitPractice",
    "$$c_ConfirmExitLongDrive",
    "$$c_ConfirmExitContest",
    "$$c_ConfirmExitLongDriveContest",
    "$$c_ConfirmExitArcade",
    "$$c_ConfirmConcedeHole 4?",
    "$$c_ConfirmConcedeThisHole",
    "$$c_ConfirmMulliganAny",
    "$$c_Drop Anna $$c_FromTheGame",
    "$$sd_header - $$c_KeyboardTestMode",
    "$$Ballspeed",
    "$$Carry",
    "$$TotalDistance",
    "$$LaunchAngle",
    "$$Backspin",
    "$$Sidespin",
    "$$Clubspeed",
    "$$SmashFactor",
    "$$c_LaunchDirection",
    "$$LaunchVertical",
    "$$Apex",
    "$$Spin",
    "$$c_FaceOffset",
    "$$c_Center",
    "$$c_Toe",
    "$$c_Heel",
    "$$c_HorizontalBallAngle",
    "$$c_FaceAngle",
    "$$c_Flush",
    "$$c_Open",
    "$$c_Closed",
    "$$c_ClubPath",
    "$$c_Square",
    "$$c_VerticalAttack",
    "$$c_OfflineCenter",
    "$$c_ToPin",
};

// Run-time texts, long ones, for frames that are empty in the files.
struct Sample
{
    // Ties a text to one frame of one document. The window-size test writes it into the frame
    // before fitting, because a frame that is empty in the file would otherwise be skipped there.
    const char* document;
    const char* frame;  // a path as in the table of required frames
    // May hold "$$" keys; the fit is measured on the expanded words, not on the key.
    const char* text;
};
// An entry is used only while its document is being laid out, and its frame must exist, or the
// window-size test stops. When a screen starts to write longer words into a frame, the entry here
// has to grow with them to keep the check meaningful.
const Sample kSamples[] = {
    {"mainmenu.gui", "CourseName", "ZEL Practice Ground"},
    {"mainmenu.gui", "CourseInfo", "Demo Valley"},
    {"options.gui", "Info_Dist", "$$Dist_abbr I 7: 189 yd"},
    {"options.gui", "GimmieSelected", "$$c_Autoputt"},
    {"options.gui", "GimmieText", "$$c_GimmeInsideX"},
    {"options.gui", "GimmieTextSarvo1", "$$Sarvo0to10"},
    {"options.gui", "MulliganSelected", "$$c_unlimited"},
    {"options.gui", "BallTypeText", "Practice"},
    {"options.gui", "ClubSetText", "Game Improvement"},
    {"options.gui", "ShotShapeText", "Mid High"},
    {"settings.gui", "ClubSetText", "Game Improvement"},
    {"settings.gui", "ShotShapeText", "Mid High"},
    {"settings.gui", "OffsetText", "$$Right: -0.25"},
    {"settings.gui", "OffsetText_L", "$$Left: -0.25"},
    {"settings.gui", "ShotDataText", "$$SD_STAY"},
    {"settings.gui", "DistTable", "I 7: 189 yd"},
    {"mainmenu.gui", "UserNameText", "player@example.org"},
    {"options_holes.gui", "HolesBack9/H9/Text", "$$Hole 18, $$Par 5"},
    {"game.gui", "CurrentPlayer", "Maximilian Hamilt."},
    {"game.gui", "CurrentHole", "$$Hole 18, $$Par 5"},
    {"game.gui", "CurrentShot", "$$c_Strokes: 12"},
    {"game.gui", "LengthInfo", "$$c_ToPin 512 yd"},
    {"game.gui", "CarryInfo", "$$Carry: 287 yd"},
    {"game.gui", "CurrentScore", "+12"},
    {"game.gui", "CurrentPlayer2", "Maximilian Hamilt."},
    {"game.gui", "CurrentShot2", "$$c_OnTee"},
    {"game.gui", "Course_name", "ZEL Practice Ground"},
    {"game.gui", "BallSpeed", "163.4 mph"},
    {"game.gui", "LaunchAngle", "12.8"},
    {"game.gui", "Azimuth", "12.3 R"},
    {"game.gui", "BackSpin", "10250*"},
    {"game.gui", "SideSpin", "1350 L*"},
    {"game.gui", "BallCarry", "287.4 yd"},
    {"game.gui", "SI_Apex", "38.2 yd"},
    {"game.gui", "SI_TotalDist", "312.5 "},
    {"game.gui", "FlagInfo/ToFlag", "512 yd"},
    {"game.gui", "RangeCircleStats/ToFlag", "250 yd"},
    {"game.gui", "TextClubName", "Driver"},
    {"game.gui", "StatusMobileText", "No connection to hardware"},
    {"game.gui", "Surface text", "Fairway"},
    {"game.gui", "TextMessage", "Nearest the pin: 3 ft 4 in."},
    {"game.gui", "Frame_Confirm/Text", "$$c_ConfirmMulligan $$for Maximilian Hamilton"},
    {"game.gui", "Error/Text", "Server connection lost, retrying..."},
    // The count's line where the greyed button gives its reason, longer than a count.
    {"game.gui", "Mulligan/TextLeft", "$$MullBeforeResume"},
    {"game.gui", "Mulligan/TextWho", "$$for Maximilian"},
    {"game.gui", "CTP_Shots/First", "Shots: 10 of 10"},
    {"game.gui", "CTP_Shots/Second", "$$Roundsbest:"},
    {"game.gui", "CTP_Shots/Third", "32 ft 10 in."},
    {"game.gui", "TextElevation", "2000 ft"},
    {"game.gui", "Toplist/Title", "$$TODAYSBEST"},
    {"game.gui", "Toplist/Template/Dist", "32 ' 10"},
    {"game.gui", "HitPercent", "100%"},
    {"game.gui", "HitClickPercent", "100%"},
    {"game.gui", "ShotStats/Info1", "Fairways hit 9 of 14"},
    {"shotdata_3x4.gui", "C20/Title", "$$Clubspeed (mph) *"},
    {"shotdata_3x4.gui", "C21/Title", "$$c_FaceOffset"},
    {"shotdata_3x4.gui", "C22/Title", "$$c_HorizontalBallAngle (deg)"},
    {"shotdata_3x4.gui", "C31/Value", "0.4 deg Out-In"},
    {"shotdata_3x4.gui", "C01/Title", "$$Carry (yd)"},
    {"shotdata_3x4.gui", "C00/Value", "163.4"},
    {"shotdata_3x3.gui", "C22/Title", "$$c_OfflineCenter (yd)"},
    {"shotdata_3x3.gui", "C00/Value", "112.5 mph"},
    {"shotdata_zt3.gui", "C10/Title", "$$c_LaunchDirection *"},
    {"shotdata_zt3.gui", "TextClubPath", "Club Path: -12.5"},
    {"shotdata_3x3_video.gui", "Header", "Revorurudu 2.0 Shot Data"},
    {"shotdata_3x3_video.gui", "BallSpeed", "163.4 mph"},
    {"shotdata_3x3_video.gui", "Hit_position_text", "Face Contact: Whif (missed club face)"},
    {"arcade_target.gui", "Points", "1250"},
};

// One frame of a path, or none.
Zek::CGuiFrame* FindPath(Zek::CGui& gui, const std::string& path, int& type)
{
    // Works on a copy because the type suffix is cut off before the walk. "Ply1/EditBoxName:5"
    // sets type to 5 and leaves "Ply1/EditBoxName" to be followed.
    std::string p = path;
    // Set before anything can fail, so a path without a suffix reports "any type" whatever the
    // caller's variable held.
    type = Zek::GUI_ANY;
    const size_t colon = p.find(':');
    if (colon != std::string::npos)
    {
        // What follows the colon must start with a number: std::stoi throws otherwise. The first
        // colon counts, so a frame name containing one cannot be written in these paths.
        type = std::stoi(p.substr(colon + 1));
        p = p.substr(0, colon);
    }
    Zek::CGuiFrame* frame = gui.GetRoot();
    size_t start = 0;
    // For "A/B" the first round takes "A" and moves start to 2; the second finds no further slash,
    // takes "B" and breaks. A step that finds no frame ends the loop with null.
    while (frame && start <= p.size())
    {
        const size_t slash = p.find('/', start);
        const std::string part = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Searches without regard to type, so a frame of the wrong type is still returned and the
        // caller can report the mismatch instead of a missing frame.
        frame = frame->FindChild(part.c_str(), Zek::GUI_ANY);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return frame;
}

using guiprobe::AllFrames;
using guiprobe::IsBackground;

// Keys of a text: the words after each "$$".
void CollectKeys(const char* text, std::set<std::string>& keys)
{
    // A null text is accepted and adds nothing, which lets callers pass a frame's text unchecked.
    // "$$Hole 3, $$Par 4" yields "Hole" and "Par".
    for (const char* p = text; p && *p; ++p)
        if (p[0] == '$' && p[1] == '$')
        {
            const char* end = p + 2;
            // Only a space or the end of the text closes a key, so punctuation belongs to it:
            // "$$Tee: $$Women" yields "Tee:" and "Women".
            while (*end && *end != ' ')
                ++end;
            // The set keeps one copy of a key however many frames and documents show it.
            keys.insert(std::string(p + 2, end));
            // Stops one short because the loop's own step follows. Setting p to end would step
            // over the terminator of a text that ends in a key, and the loop would read past the
            // string.
            p = end - 1;
        }
}

// Holds what the tests below share: the font renderer, which gives fonts their ids and is needed
// to measure texts, and the loaded English table. Both are global, so the fixture itself has no
// fields.
class GuiContentTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, not before each one. A test that changed the
    // localization table or the renderer would therefore change it for the tests after it.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(gFontRenderer.Init(512, 512));
        ASSERT_TRUE(Localization_Load("content_parvane/localization/eng.xml"));
    }
    static void TearDownTestSuite()
    {
        // The renderer is a global that outlives the suite, so it is shut down here and not left
        // running for other suites in the same program.
        gFontRenderer.Shutdown();
        gFontRenderer.Clear();
    }
};

// Checks the part the documents have in common, then that each picture a frame names can be found,
// in the atlas or as a file.
TEST_F(GuiContentTest, EveryDocumentLoadsWithTheSharedHeader)
{
    for (const char* name : kDocuments)
    {
        SCOPED_TRACE(name);
        Zek::CGui gui;
        ASSERT_TRUE(gui.Load((kFolder + name).c_str()));
        // Compared with the reader's own constant, so a change of version there fails here until
        // the documents are generated again to match.
        EXPECT_EQ(gui.GetVersion(), Zek::kGuiVersion);
        ASSERT_NE(gui.GetRoot(), nullptr);
        EXPECT_STREQ(gui.GetRoot()->GetName().GetBuffer(), "Desktop");
        // Positions are written for a 1920 x 1080 desktop. Both numbers are whole and exactly
        // representable as floats, so comparing for equality is sound.
        EXPECT_EQ(gui.GetRoot()->GetSizeKey().x, 1920.0f);
        EXPECT_EQ(gui.GetRoot()->GetSizeKey().y, 1080.0f);
        EXPECT_STREQ(gui.GetFontSlot(0)->name.GetBuffer(), "../../fonts/DejaVuSans.ttf");
        EXPECT_STREQ(gui.GetFontSlot(1)->name.GetBuffer(), "../../fonts/DejaVuSans-Bold.ttf");
        // The name only shows what the document asks for; an id of 0 or more shows that the font
        // was actually taken up by the renderer.
        EXPECT_GE(gui.GetFontSlot(0)->fontId, 0);
        EXPECT_GE(gui.GetFontSlot(1)->fontId, 0);
        // Must stop the test when it fails, since the lines below index the first atlas.
        ASSERT_EQ(gui.GetAtlases().Count(), 1);
        EXPECT_STREQ(gui.GetAtlases()[0].name.GetBuffer(), "content_parvane/guis/HV/gui_atlas.png");
        // The cursor is a picture of its own; every image a frame names is one of the atlas, except the
        // picture behind and pictures that lie as files beside the document (the swing panel's, which the HUD
        // draws turned, each as a whole texture).
        std::set<std::string> atlas;
        // Gathers the atlas's picture names once per document, so that each frame's images can be
        // looked up by name.
        for (const Zek::GuiAtlasImage& image : gui.GetAtlases()[0].images)
            atlas.insert(image.name.GetBuffer());
        EXPECT_STREQ(gui.GetCursor().name.GetBuffer(), "../../textures/gui_cursor.png");
        EXPECT_FALSE(atlas.count(gui.GetCursor().name.GetBuffer()));
        // The name is relative to the document, so it is resolved against the document's place
        // before the file is looked for.
        EXPECT_TRUE(std::filesystem::exists(gui.ResolveFromGui(gui.GetCursor().name.GetBuffer()).GetBuffer()));
        for (Zek::CGuiFrame* f : AllFrames(gui))
            for (int i = 0; i < 4; ++i)
            {
                // Looks at four image slots of each frame. An empty name means the slot is unused,
                // and a background frame is exempt because its picture need not come from the
                // atlas.
                const Zek::CStr& image = f->GetImage(i).name;
                if (!image.IsEmpty() && !IsBackground(f))
                {
                    EXPECT_TRUE(atlas.count(image.GetBuffer()) ||
                                std::filesystem::exists(gui.ResolveFromGui(image.GetBuffer()).GetBuffer()))
                        << f->GetName().GetBuffer() << " " << image.GetBuffer();
                }
            }
    }
}

// Runs the RequiredFrames table. A missing frame ends the test, as the type check needs the frame,
// while a wrong type is noted and the loop goes on.
TEST_F(GuiContentTest, EveryFrameTheScreensLookUpIsThereWithItsType)
{
    for (const Required& r : RequiredFrames())
    {
        Zek::CGui gui;
        ASSERT_TRUE(gui.Load((kFolder + r.document).c_str())) << r.document;
        for (const char* path : r.frames)
        {
            int type = 0;
            // FindPath writes the wanted type into the variable as it parses the path, so the
            // comparison below is only meaningful after this call.
            Zek::CGuiFrame* frame = FindPath(gui, path, type);
            ASSERT_NE(frame, nullptr) << r.document << ": " << path;
            if (type != Zek::GUI_ANY)
            {
                EXPECT_EQ(frame->GetType(), type) << r.document << ": " << path;
            }
        }
    }
}

// Guards the structure the steppers depend on: finding the arrows and the text somewhere in the
// document is not enough, since the value is written by way of the arrow's parent.
TEST_F(GuiContentTest, SteppersShareTheirParentWithTheTextTheyChange)
{
    // The screens write a stepper's value into the text of that name under the clicked arrow's parent.
    const char* const steppers[][3] = {
        {"PrevDistTable", "DistTable", "NextDistTable"},
        {"PrevBallType", "BallTypeText", "NextBallType"},
        {"PrevClubSet", "ClubSetText", "NextClubSet"},
        {"PrevShotShape", "ShotShapeText", "NextShotShape"},
    };
    for (const char* document : {"options.gui", "settings.gui"})
    {
        Zek::CGui gui;
        ASSERT_TRUE(gui.Load((kFolder + document).c_str()));
        Zek::CGuiFrame* scope = gui.GetRoot();
        // In the options the steppers are looked up inside "Expand", so a frame of the same name
        // in a player row, such as "DistTable" in "Ply1", is not picked up. The settings are
        // searched from the root.
        if (std::string(document) == "options.gui")
            scope = gui.FindFrame("Expand", Zek::GUI_ANY, false);
        ASSERT_NE(scope, nullptr);
        for (const auto& s : steppers)
        {
            Zek::CGuiFrame* prev = scope->FindChild(s[0], Zek::GUI_ANY);
            Zek::CGuiFrame* next = scope->FindChild(s[2], Zek::GUI_ANY);
            ASSERT_TRUE(prev && next) << document << ": " << s[0];
            // Either arrow can be the clicked one, so both must lead to the same parent and
            // through it to the same text.
            EXPECT_EQ(prev->GetParent(), next->GetParent()) << document << ": " << s[0];
            Zek::CGuiFrame* text = prev->GetParent()->FindChild(s[1], Zek::GUI_TEXT);
            ASSERT_NE(text, nullptr) << document << ": " << s[1];
            // The lookup may find a text deeper down; comparing parents makes sure it is a sibling
            // of the arrows.
            EXPECT_EQ(text->GetParent(), prev->GetParent()) << document << ": " << s[1];
        }
    }
}

// Checks the geometry of frames that the screens copy or move at run time. Each part lays its
// document out in a scope of its own, so the first is gone before the second loads.
TEST_F(GuiContentTest, TheMenusTemplatesAreLaidOutForTheirStates)
{
    // The main menu places row i at i row heights from the top of its list: rows fill the list downwards.
    {
        guiprobe::LaidOutGui menu(kFolder + "mainmenu.gui", 1920, 1080);
        ASSERT_TRUE(menu.Loaded());
        Zek::CGuiFrame* list = menu.Find("CourseListFrame");
        Zek::CGuiFrame* row = menu.Find("CourseFrameTemplate");
        ASSERT_TRUE(list && row);
        EXPECT_TRUE(row->HasKeyFlag(Zek::GKF_TOP));
        // An eighth of the list's height at most means that at least eight rows fit. The division
        // rounds down, so a list of 803 pixels allows rows of 100.
        EXPECT_LE(row->GetScreenHeight(), list->GetScreenHeight() / 8);
        // Screen positions count from the bottom, so position plus height is the upper edge. Row 0
        // must share that edge with the list, or the rows counted down from it would all be
        // shifted.
        EXPECT_EQ(row->GetScreenPos().y + row->GetScreenHeight(), list->GetScreenPos().y + list->GetScreenHeight());
    }
    // The round options stack player rows and the open row's settings downwards from the first row.
    {
        guiprobe::LaidOutGui options(kFolder + "options.gui", 1920, 1080);
        ASSERT_TRUE(options.Loaded());
        Zek::CGuiFrame* ply = options.Find("Ply1");
        Zek::CGuiFrame* expand = options.Find("Expand");
        ASSERT_TRUE(ply && expand);
        // Rows and panel are stacked by offsets in one frame, which only line up if both have the
        // same parent.
        EXPECT_EQ(ply->GetParent(), expand->GetParent());
        EXPECT_TRUE(ply->HasKeyFlag(Zek::GKF_TOP));
        EXPECT_TRUE(expand->HasKeyFlag(Zek::GKF_TOP));
        // Eight rows and the open panel fit the rows' frame.
        const int needed = 8 * (ply->GetScreenHeight() + 1) + expand->GetScreenHeight() + 1;
        // Each row and the panel are counted with one pixel of gap. Rows of 60 and a panel of 300
        // would need 8 * 61 + 301 = 789 pixels.
        EXPECT_LE(needed, ply->GetParent()->GetScreenHeight());
    }
}

// Measures at the size the documents are written for, where pixels on the screen and pixels in the
// document agree. Smaller windows are left to the fitting test.
TEST_F(GuiContentTest, SizesAtFullHdAreLegibleAndButtonsAreApart)
{
    for (const char* name : kDocuments)
    {
        SCOPED_TRACE(name);
        guiprobe::LaidOutGui doc(kFolder + name, 1920, 1080);
        ASSERT_TRUE(doc.Loaded());
        std::vector<Zek::CGuiFrame*> buttons;
        for (Zek::CGuiFrame* f : AllFrames(doc.Gui()))
        {
            if (f->GetType() == Zek::GUI_TEXT)
            {
                // Reads the size written in the document, not the fitted one, and does so for
                // hidden texts too, since they can be shown later.
                EXPECT_GE(static_cast<Zek::CGuiFrame_Text*>(f)->mFontSize, 22) << f->GetName().GetBuffer();
            }
            // Only buttons visible as the document loads are gathered. A hidden dialog may lie
            // over other buttons, and comparing it with them would report overlaps that are never
            // seen together.
            if (f->HasFlag(Zek::GFF_INTERACTIVE) && guiprobe::LaidOutGui::Shown(f))
            {
                EXPECT_GE(f->GetScreenHeight(), 48) << f->GetName().GetBuffer();
                buttons.push_back(f);
            }
        }
        // Two buttons never cover each other, a button's own parts aside.
        for (size_t i = 0; i < buttons.size(); ++i)
            for (size_t j = i + 1; j < buttons.size(); ++j)
            {
                Zek::Vector2i pa, sa, pb, sb;
                buttons[i]->GetScreenRect(pa, sa);
                buttons[j]->GetScreenRect(pb, sb);
                // Rectangles that share an edge do not overlap: a button from x 100, 200 wide, and
                // a neighbour at x 300 fail the test 300 < 300.
                const bool overlap =
                    pa.x < pb.x + sb.x && pb.x < pa.x + sa.x && pa.y < pb.y + sb.y && pb.y < pa.y + sa.y;
                // A button inside another one covers it by design. Both chains of parents are
                // walked because either of the two may be the outer one, and a parent at any depth
                // counts.
                bool nested = false;
                for (Zek::CGuiFrame* p = buttons[j]->GetParent(); p; p = p->GetParent())
                    nested = nested || p == buttons[i];
                for (Zek::CGuiFrame* p = buttons[i]->GetParent(); p; p = p->GetParent())
                    nested = nested || p == buttons[j];
                EXPECT_FALSE(overlap && !nested)
                    << buttons[i]->GetName().GetBuffer() << " and " << buttons[j]->GetName().GetBuffer();
            }
    }
    // Numbers read at a glance.
    Zek::CGui arcade;
    // A plain load is enough here, as the font size comes from the document and needs no layout.
    ASSERT_TRUE(arcade.Load((kFolder + "arcade_target.gui").c_str()));
    for (const char* number : {"Points", "HitPercent"})
        EXPECT_GE(static_cast<Zek::CGuiFrame_Text*>(arcade.FindFrame(number, Zek::GUI_TEXT, false))->mFontSize, 32);
    Zek::CGui options;
    ASSERT_TRUE(options.Load((kFolder + "options.gui").c_str()));
    EXPECT_GE(static_cast<Zek::CGuiFrame_Text*>(options.FindFrame("NumPlayers", Zek::GUI_TEXT, false))->mFontSize, 32);
}

// Relative luminance of an sRGB colour (0 black .. 1 white).
double Luminance(double r, double g, double b)
{
    // Turns one channel from 0..255 into linear light. Channels up to 10 fall in the straight part
    // of the curve (10 / 255 is about 0.0392), and from 11 on the power applies.
    auto channel = [](double c)
    {
        c /= 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white gives exactly the upper end of the range and green counts
    // far more than blue.
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

// A colour with channels from 0 to 255, kept as doubles so that blending several layers does not
// round at each step. It has no alpha: it stands for what is finally seen.
struct Rgb
{
    double r, g, b;
};

// Lays a colour over an opaque one by its alpha. Alpha 0 leaves the lower colour and 255 replaces
// it; black with alpha 128 over white gives 127 in each channel.
Rgb Over(const Rgb& under, const Zek::Color& c)
{
    const double a = c.a / 255.0;
    return Rgb{under.r + (c.r - under.r) * a, under.g + (c.g - under.g) * a, under.b + (c.b - under.b) * a};
}

// The order of the two colours does not matter. Equal colours give 1, black and white give 1.05 /
// 0.05 = 21, and the added 0.05 keeps the divisor above zero.
double Contrast(const Rgb& x, const Rgb& y)
{
    const double lx = Luminance(x.r, x.g, x.b), ly = Luminance(y.r, y.g, y.b);
    return (std::max(lx, ly) + 0.05) / (std::min(lx, ly) + 0.05);
}

// Rebuilds in numbers what is seen behind a greyed word, from back to front: the scene, the
// panels, the button's own backing, then the word.
TEST_F(GuiContentTest, AGreyedButtonsWordReadsAgainstItsOwnBacking)
{
    // A button may be greyed over anything the course or a picture puts behind it: a white sky, a dark wood.
    // Its word, in the greyed text colour, is drawn over the greyed backing and the panels it lies on; it
    // reads there at least as well as large text must (3:1).
    const Rgb behind[] = {{255, 255, 255}, {150, 190, 235}, {0, 0, 0}};
    for (const char* name : kDocuments)
    {
        SCOPED_TRACE(name);
        Zek::CGui gui;
        ASSERT_TRUE(gui.Load((kFolder + name).c_str()));
        for (Zek::CGuiFrame* f : AllFrames(gui))
        {
            // Check boxes count as clickable whether or not they carry the flag. Edit boxes are
            // left out, even when flagged, because their text is not a button's word.
            const bool takesClicks = f->HasFlag(Zek::GFF_INTERACTIVE) || f->GetType() == Zek::GUI_CHECKBOX;
            if (!takesClicks || f->GetType() == Zek::GUI_EDITBOX)
                continue;
            // Only texts directly under the button are taken as its words; those of a nested
            // button are checked when that button's turn comes.
            for (int i = 0; i < f->GetChildCount(); ++i)
            {
                Zek::CGuiFrame* word = f->GetChild(i);
                if (word->GetType() != Zek::GUI_TEXT || !word->IsVisible())
                    continue;
                std::vector<Zek::CGuiFrame*> under;
                // Only flat colours can be computed here, so a parent that draws a picture is
                // passed over. The walk goes from the inside out and inserts at the front, which
                // leaves the outermost panel first, the order in which they must be blended.
                for (Zek::CGuiFrame* p = f->GetParent(); p; p = p->GetParent())
                    if (p->HasFlag(Zek::GFF_DRAWS) && p->GetImage(0).name.IsEmpty())
                        under.insert(under.begin(), p);
                for (const Rgb& sky : behind)
                {
                    // Starts again from the bare scene colour each time; carrying a blended result
                    // over would mix the three cases.
                    Rgb backing = sky;
                    for (Zek::CGuiFrame* p : under)
                        backing = Over(backing, p->GetColors().base);
                    // A button that draws nothing adds no backing, so its word has to read against
                    // the panels or the scene alone.
                    if (f->HasFlag(Zek::GFF_DRAWS))
                        backing = Over(backing, f->GetColors().disabled);
                    // The word may be translucent as well. Its contrast is measured on the blended
                    // colour, since its own colour at low alpha would promise more than is seen.
                    const Rgb ink = Over(backing, word->GetColors().disabled);
                    EXPECT_GE(Contrast(ink, backing), 3.0)
                        << f->GetName().GetBuffer() << "/" << word->GetName().GetBuffer() << " over (" << sky.r
                        << "," << sky.g << "," << sky.b << ")";
                }
            }
        }
    }
}

// The HUD shows the aim tip white (fading it out in its last second): its words, drawn on it, read there as body
// text must (4.5:1), not white on white.
TEST_F(GuiContentTest, TheAimTipsWordsReadOnTheTipAsTheHudShowsIt)
{
    // The words' base colour is blended over plain white, not over the tip's colour in the
    // document, because white is what the tip shows in the round.
    Zek::CGui gui;
    ASSERT_TRUE(gui.Load((kFolder + "game.gui").c_str()));
    Zek::CGuiFrame* tip = gui.FindFrame("TipText", Zek::GUI_ANY, false);
    ASSERT_NE(tip, nullptr);
    Zek::CGuiFrame* words = tip->FindChild("TipLabel", Zek::GUI_TEXT);
    ASSERT_NE(words, nullptr);
    const Rgb white{255, 255, 255};
    EXPECT_GE(Contrast(Over(white, words->GetColors().base), white), 4.5);
}

struct WindowSize
{
    int w, h;
};

// Checks the three tables by structure alone, without layout. The list of paths comes from
// ShotDataCells, so the cell names are spelled in one place for this test.
TEST_F(GuiContentTest, TheShotDataTablesHaveTheirLayoutsCells)
{
    struct Layout
    {
        const char* document;
        // Decides both how many cells are demanded and which name must be missing: with 3 rows,
        // "C20" must exist and "C30" must not.
        int rows;
        bool clubLine;
    };
    const Layout layouts[] = {
        {"shotdata_zt3.gui", 3, true}, {"shotdata_3x4.gui", 4, false}, {"shotdata_3x3.gui", 3, false}};
    for (const Layout& layout : layouts)
    {
        SCOPED_TRACE(layout.document);
        Zek::CGui gui;
        ASSERT_TRUE(gui.Load((kFolder + layout.document).c_str()));
        Zek::CGuiFrame* centre = gui.FindFrame("ShotInfoCenter", Zek::GUI_ANY, false);
        ASSERT_NE(centre, nullptr);
        // Compared with the document's root itself, so a wrapper frame between the desktop and the
        // panel fails.
        EXPECT_EQ(centre->GetParent(), gui.GetRoot()) << "a child of the desktop";
        for (const std::string& path : ShotDataCells(layout.rows))
        {
            int type = 0;
            Zek::CGuiFrame* frame = FindPath(gui, path, type);
            ASSERT_NE(frame, nullptr) << path;
            if (type != Zek::GUI_ANY)
            {
                EXPECT_EQ(frame->GetType(), type) << path;
            }
        }
        // No row beyond the layout's: the HUD fills exactly these.
        const std::string beyond = "C" + std::to_string(layout.rows) + "0";
        EXPECT_EQ(centre->FindChild(beyond.c_str(), Zek::GUI_ANY), nullptr);
        for (const char* line : {"TextAzimuth", "TextFaceAngle", "TextClubPath"})
            EXPECT_EQ(centre->FindChild(line, Zek::GUI_TEXT) != nullptr, layout.clubLine) << line;
        // Values are numbers read at a glance.
        int type = 0;
        // FindPath needs a variable to write the type into; this path has no suffix, so the result
        // is not used.
        auto* value = static_cast<Zek::CGuiFrame_Text*>(FindPath(gui, "ShotInfoCenter/C00/Value", type));
        EXPECT_GE(value->mFontSize, 32);
    }
}

// Bare names can match more than one frame of "game.gui". Besides the sizes, this test therefore
// checks which of the matches a lookup returns, which makes the order of frames in the document
// matter.
TEST_F(GuiContentTest, TheHudsNumbersAreLargeAndItsLookupsFindTheRightFrames)
{
    Zek::CGui game;
    ASSERT_TRUE(game.Load((kFolder + "game.gui").c_str()));
    for (const char* number :
         {"CurrentScore", "LengthInfo", "ToFlag", "BallSpeed", "LaunchAngle", "Azimuth", "BackSpin", "SideSpin",
          "BallCarry", "SI_Apex", "SI_TotalDist", "TextClubName", "HitPercent", "CTPNumShots", "Third"})
    {
        // Asks for texts only, which is what makes the cast valid for a frame that is found. A
        // missing one stays null and is caught on the next line.
        auto* text = static_cast<Zek::CGuiFrame_Text*>(game.FindFrame(number, Zek::GUI_TEXT, false));
        ASSERT_NE(text, nullptr) << number;
        EXPECT_GE(text->mFontSize, 32) << number;
    }
    Zek::CGuiFrame* flag = game.FindFrame("FlagInfo", Zek::GUI_ANY, false);
    ASSERT_NE(flag, nullptr);
    // The range writes the "ToFlag" a lookup from the top finds; the course the one inside "FlagInfo".
    EXPECT_NE(game.FindFrame("ToFlag", Zek::GUI_ANY, false)->GetParent(), flag);
    // A dialog's "Text" is its own, not a button's label.
    for (const char* dialog : {"Frame_Confirm", "Error", "Frame_Info"})
    {
        Zek::CGuiFrame* d = game.FindFrame(dialog, Zek::GUI_ANY, false);
        ASSERT_NE(d, nullptr);
        // A dialog's buttons can hold a "Text" of their own. Comparing the parent shows that the
        // first match is the dialog's direct child, so a message cannot land on a button.
        EXPECT_EQ(d->FindChild("Text", Zek::GUI_ANY)->GetParent(), d) << dialog;
    }
    // The sign-in's edit box answers both spellings the round's code uses.
    EXPECT_STREQ(game.FindFrame("Editbox", Zek::GUI_EDITBOX, false)->GetName().GetBuffer(), "EditBox");
    // Frames the game moves by fractions of their parent keep relative positions.
    for (const char* moved : {"FrameAim", "FrameSelClub", "PowerMarker", "HitClickPercent", "BallIndicator"})
        EXPECT_TRUE(game.FindFrame(moved, Zek::GUI_ANY, false)->HasKeyFlag(Zek::GKF_REL_POS)) << moved;
    // The frames the HUD leaves hidden when it binds the document start hidden, so that a round looks the
    // same before and after.
    for (const char* hidden : {"TextMessage", "Frame_Confirm", "Frame_SignIn", "Error", "HitButton", "HitPcInterface",
                               "Killbox", "Toplist", "FrameAim", "TipText", "FullScoreCard"})
        EXPECT_FALSE(game.FindFrame(hidden, Zek::GUI_ANY, false)->IsVisible()) << hidden;
}

// Works by exclusion: each frame not listed is made visible and must stay clear, so a frame newly
// added to the document is checked without an entry here.
TEST_F(GuiContentTest, TheHudKeepsTheMiddleOfTheScreenFreeForTheBall)
{
    // Everything the HUD shows while a shot is awaited, at both sizes: nothing lies over the middle, where
    // the ball sits. Dialogs, pages and the flag's own marker may.
    const char* const overMiddle[] = {"Frame_Confirm", "Error",         "Frame_SignIn", "HelpPage",
                                      "StatsPage",     "FullScoreCard", "HoleScore",    "FrameLeaderboard",
                                      "FlagInfo",      "MapFrame",      "ShotviewFrame"};
    for (const WindowSize& size : {WindowSize{1920, 1080}, WindowSize{1280, 720}})
    {
        guiprobe::LaidOutGui doc(kFolder + "game.gui", size.w, size.h);
        ASSERT_TRUE(doc.Loaded());
        // Showing everything has to come before hiding the listed frames, or the hiding would be
        // undone. Children of a listed frame keep their own visible flag, and the loop below
        // leaves them out through Shown.
        for (Zek::CGuiFrame* f : AllFrames(doc.Gui()))
            f->SetVisible(true);
        for (const char* name : overMiddle)
            doc.Find(name)->SetVisible(false);
        // Multiplies before dividing to keep the whole-number result close. At 1920 x 1080 the
        // free area is x 640 to 1280 and y 324 to 648, counted from the top.
        const int x0 = size.w / 3, x1 = size.w * 2 / 3, y0 = size.h * 3 / 10, y1 = size.h * 6 / 10;
        for (Zek::CGuiFrame* f : AllFrames(doc.Gui()))
        {
            // The root spans the whole window and would always cover the middle.
            if (f == doc.Root() || !guiprobe::LaidOutGui::Shown(f))
                continue;
            Zek::Vector2i pos, box;
            f->GetScreenRect(pos, box);
            // Screen rectangles count from the bottom; the middle band is symmetric enough to test as is.
            const int top = size.h - (pos.y + box.y), bottom = size.h - pos.y;
            // Uses the flipped values. A frame 50 high at y 100 in a window 1080 high has its top
            // at 930 and its bottom at 980, well below 648, so it does not cover.
            const bool covers = pos.x < x1 && pos.x + box.x > x0 && top < y1 && bottom > y0;
            EXPECT_FALSE(covers) << f->GetName().GetBuffer() << " at " << size.w << "x" << size.h;
        }
    }
}

// Goes through each pairing of document and window size with a fresh layout, so shown frames and
// sample texts from one round cannot reach the next.
TEST_F(GuiContentTest, EveryFrameStaysOnScreenAndEveryTextFitsAtEveryWindowSize)
{
    // The first two are 16:9 and the other three 4:3. 1440 x 1080 keeps the full height and loses
    // only width, which tests the sideways layout by itself.
    const WindowSize sizes[] = {{1920, 1080}, {1280, 720}, {1440, 1080}, {1024, 768}, {800, 600}};
    for (const WindowSize& size : sizes)
        for (const char* name : kDocuments)
        {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(size.w) + "x" + std::to_string(size.h));
            guiprobe::LaidOutGui doc(kFolder + name, size.w, size.h);
            ASSERT_TRUE(doc.Loaded());
            // Every frame a screen may show is checked, also those it shows only now and then (the options'
            // player settings, the settings' pages): all are shown here.
            for (Zek::CGuiFrame* f : AllFrames(doc.Gui()))
                f->SetVisible(true);
            for (const Sample& s : kSamples)
                if (std::string(s.document) == name)
                {
                    int type = 0;
                    Zek::CGuiFrame* f = FindPath(doc.Gui(), s.frame, type);
                    ASSERT_NE(f, nullptr) << s.frame;
                    // The sample must be in place before the loop below, which expands and fits
                    // whatever text the frame holds at that moment.
                    f->SetText(s.text);
                }
            for (Zek::CGuiFrame* f : AllFrames(doc.Gui()))
            {
                // The picture behind a screen may reach past the window's edges, so it is not held
                // to them.
                if (IsBackground(f))
                    continue;
                Zek::Vector2i pos, box;
                f->GetScreenRect(pos, box);
                EXPECT_TRUE(pos.x >= 0 && pos.y >= 0 && pos.x + box.x <= size.w && pos.y + box.y <= size.h)
                    << f->GetName().GetBuffer() << " at " << pos.x << "," << pos.y << " size " << box.x << "x" << box.y;
                if (f->GetType() != Zek::GUI_TEXT)
                    continue;
                auto* text = static_cast<Zek::CGuiFrame_Text*>(f);
                // The width depends on the words shown, so keys are expanded first. Frames left
                // without words have nothing to fit and are passed over.
                const Zek::CStrL expanded = Localization_Expand(text->GetText());
                if (expanded.IsEmpty())
                    continue;
                // Works out the size for the frame's present box and text, which GetFittedSize
                // then reads; it has to follow the change of text.
                text->FitText();
                const int fitted = text->GetFittedSize();
                // The written size scaled by the window's height and rounded down: 32 at a height
                // of 720 becomes 21.
                const int full = static_cast<int>(text->mFontSize * size.h / 1080.0f);
                // At full HD nothing shrinks; elsewhere a text may shrink to fit, and it must then fit.
                if (size.w == 1920)
                {
                    // The bound is the smaller of the two, so a text written at 40 may shrink as
                    // far as 22 but no further. The 1440 x 1080 window is not held to this,
                    // although its scale is the same.
                    EXPECT_GE(fitted, std::min(full, 22)) << f->GetName().GetBuffer() << ": " << expanded.GetBuffer();
                }
                // Runs at all sizes, full HD included: the chosen size must also make the words
                // fit the box.
                layoutrule::ExpectTextFitsBox(text, expanded, fitted, box.x, box.y);
            }
        }
}

// Gathers keys from two sources, the documents and kStateTexts, and only then expands them, so a
// key used in many places is reported once.
TEST_F(GuiContentTest, EveryKeyShownHasAnEnglishText)
{
    std::set<std::string> keys;
    for (const char* name : kDocuments)
    {
        Zek::CGui gui;
        ASSERT_TRUE(gui.Load((kFolder + name).c_str()));
        for (Zek::CGuiFrame* f : AllFrames(gui))
        {
            CollectKeys(f->GetText(), keys);
            // An edit box carries a second text apart from its content, which can hold keys too
            // and would be missed by GetText alone.
            if (f->GetType() == Zek::GUI_EDITBOX)
                CollectKeys(static_cast<Zek::CGuiFrame_EditBox*>(f)->mDescriptive.GetBuffer(), keys);
        }
    }
    for (const char* text : kStateTexts)
        CollectKeys(text, keys);
    // Guards against passing by accident: if collecting stopped working, the loop below would have
    // next to nothing to check.
    ASSERT_GT(keys.size(), 50u);
    for (const std::string& key : keys)
    {
        // CollectKeys stores the bare name, so the "$$" is put back for the expansion.
        const Zek::CStrL text = Localization_Expand(("$$" + key).c_str());
        EXPECT_FALSE(text.IsEmpty()) << key;
    }
}

// The round's banners that are a key alone read as a sentence of their own; the same words follow a player's
// name on the next player's panel, like the lie ("Bob - Conceded", "Bob - Green").
TEST_F(GuiContentTest, TheRoundsBannersStartWithACapital)
{
    for (const char* banner : {"$$Conceded", "$$Water", "$$UpNext", "$$InHole"})
    {
        const Zek::CStrL text = Localization_Expand(banner);
        // Has to stop the test when it fails, because the next line reads the first character.
        ASSERT_FALSE(text.IsEmpty()) << banner;
        // The cast is needed because std::isupper is undefined for negative values, which a plain
        // char can hold for letters outside ASCII.
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(text.GetBuffer()[0])))
            << banner << ": " << text.GetBuffer();
    }
}

TEST_F(GuiContentTest, TheClickIsAShortAudibleOggVorbisSound)
{
    // Zeroed because libsndfile wants the format field to be 0 when it opens a file for reading;
    // sf_open then fills in the rest.
    SF_INFO info = {};
    SNDFILE* f = sf_open("content_parvane/sounds/click.ogg", SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // The format field packs the container and the encoding together. Each mask picks out one of
    // them, so an Ogg file with another codec fails on the next line.
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_OGG);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_VORBIS);
    EXPECT_GT(info.frames, 0);
    // A fifth of the sample rate is a fifth of a second: at 44100 Hz the sound must have fewer
    // than 8820 frames.
    EXPECT_LT(info.frames, info.samplerate / 5) << "a click, not a sound to wait for";
    // A frame holds one sample per channel, interleaved, so 1000 stereo frames need room for 2000
    // floats.
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    // Counts in frames, not in single samples. Reading the full number also shows that the file
    // decodes to its end.
    EXPECT_EQ(sf_readf_float(f, samples.data(), info.frames), info.frames);
    sf_close(f);
    float peak = 0.0f;
    // Samples swing to both sides of zero, so the absolute value is taken; a peak on the negative
    // side counts as well.
    for (float v : samples)
        peak = std::max(peak, std::fabs(v));
    // A silent or nearly silent file has a valid header and length and would pass the checks
    // above; only the decoded peak shows it.
    EXPECT_GT(peak, 0.1f);
    EXPECT_LE(peak, 1.0f);
}

}  // namespace
