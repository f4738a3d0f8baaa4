// The setup XML of an online round: what the offline menus would write for the same game, made from
// gOnlineRound, and its hand-over to the loading state.
#include <cstring>

#include "engine/core/DebugText.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "engine/framework/StateManager.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/WebGui.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineRound.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/CourseMount.h"
#include "game/screens/GameGlobals.h"
#include "game/screens/Settings.h"
#include "game/screens/StateBase.h"
#include "game/shotinput/ClubTable.h"

namespace
{
// Layouts of the practice range by online_practice_mode.
struct RangeLayout
{
    int value;
    int holeStarts;
    int pins;
    int tees;
    int centrePole;
};
const RangeLayout kRangeLayouts[] = {
    {2, 1, 9, 6, 0},
    {3, 10, 5, 5, 1},
    {4, 15, 3, 3, 2},
};

const RangeLayout* FindRangeLayout(int value)
{
    for (const RangeLayout& layout : kRangeLayouts)
        if (layout.value == value)
            return &layout;
    return nullptr;
}

// The "ply" attributes that closest to the pin and the range share, up to the resume attributes.
void AddPlayerIdentity(Zek::CXmlNode* ply, const OnlineRoundPlayer& player)
{
    ply->AddAttribute("name", player.name.GetBuffer());
    ply->AddAttributeInt("clubdist", player.clubDistCode);
    ply->AddAttribute("tee", player.tee.GetBuffer());
    ply->AddAttribute("uuid", player.uuid.GetBuffer());
    ply->AddAttribute("gameid", player.gameIdentifier.GetBuffer());
}

void AddResumeAttributes(Zek::CXmlNode* ply, const OnlineRoundPlayer& player)
{
    if (player.latestStrokes == 0)
        return;
    ply->AddAttributeInt("resume_shots", player.latestStrokes);
    ply->AddAttributeBool("resume_inhole", player.latestInHole);
    ply->AddAttribute("resume_pos", player.latestPosition.GetBuffer());
    ply->AddAttributeInt("resume_hole", player.latestHoleId);
    ply->AddAttributeFloat("resume_distance", player.latestDistance, 0);
}

void AddPlayer(Zek::CXmlNode* ply, const OnlineRoundPlayer& player, int gameMode)
{
    AddPlayerIdentity(ply, player);
    if (gameMode != GAMEMODE_CTP)
        ply->AddAttribute("hand", player.leftHanded ? "left" : "right");
    if (gameMode == GAMEMODE_CTP || gameMode == GAMEMODE_RANGE)
    {
        AddResumeAttributes(ply, player);
        return;
    }
    if (player.latestHoleId == -1)
        return;
    Zek::CXmlNode* resume = ply->AddElement("resume");
    resume->AddAttributeBool("inhole", player.latestInHole);
    resume->AddAttribute("pos", player.latestPosition.GetBuffer());
    resume->AddAttributeInt("hole", player.latestHoleId);
    resume->AddAttributeInt("shots", player.latestStrokes);
}
}  // namespace

Zek::CStr OnlineRound_SetupXml(int gameMode, const char* coursePath, int practiceLayout, int hardware, int& startHole)
{
    const OnlineRound& round = gOnlineRound;
    Zek::CXmlDocument doc;
    Zek::CXmlNode* setup = doc.NewElement("setup");
    doc.SetRoot(setup);
    Zek::CXmlNode* players = setup->AddElement("players");
    Zek::CXmlNode* info = setup->AddElement("info");
    info->AddAttribute("course", coursePath ? coursePath : "");

    const int hole = round.holeNumbers.IsEmpty() ? 1 : round.holeNumbers[0];
    const int holeId = round.holeIds.IsEmpty() ? 1 : round.holeIds[0];
    startHole = 1;

    // The player written when the round has none.
    OnlineRoundPlayer fallback;
    fallback.name = gameMode == GAMEMODE_CTP || gameMode == GAMEMODE_RANGE ? "CTP" : "Brindle";
    fallback.tee = "yellow";
    const bool noPlayer = round.players.IsEmpty();
    const char* par3Tee = noPlayer ? round.par3Tee.GetBuffer() : round.players[0].tee.GetBuffer();

    if (gameMode == GAMEMODE_CTP)
    {
        info->AddAttributeInt("hole", hole);
        info->AddAttributeInt("hole_id", holeId);
        info->AddAttribute("type", "ctp");
        info->AddAttributeInt("tries", round.tries);
        info->AddAttributeFloat("master_drag", round.masterDrag, 0);
        info->AddAttribute("Par3tee", par3Tee);
        startHole = hole;
    }
    else if (gameMode == GAMEMODE_RANGE)
    {
        info->AddAttributeInt("hole", hole);
        info->AddAttributeInt("hole_id", holeId);
        info->AddAttributeFloat("master_drag", round.masterDrag, 0);
        const RangeLayout* layout = FindRangeLayout(practiceLayout);
        info->AddAttribute("mode", layout ? "range2" : "range");
        if (layout)
        {
            info->AddAttributeInt("hole_starts", layout->holeStarts);
            info->AddAttributeInt("num_pins", layout->pins);
            info->AddAttributeInt("num_tees", layout->tees);
            info->AddAttributeInt("center_pole", layout->centrePole);
        }
        info->AddAttribute("Par3tee", par3Tee);
        startHole = layout ? kPracticeHole : hole;
    }
    else
    {
        // Devices that count putts themselves play every green out to a counted number of putts.
        const float gimme = hardware == 2 || hardware == 7 ? 99.0f : float(GimmeFeetFromCode(round.gimmeCode));
        info->AddAttributeFloat("gimmie", gimme, 1);
        info->AddAttributeInt("pinseed", round.pinSeed);
        info->AddAttributeInt("stimp", round.greenStimp);
        info->AddAttributeFloat("master_drag", round.masterDrag, 0);
        Zek::CXmlNode* holes = setup->AddElement("holes");
        for (int i = 0; i < round.holeNumbers.Count(); ++i)
        {
            const int number = round.holeNumbers[i];
            holes->AddAttributeBool(Zek::StrFormat("h%d", number).GetBuffer(), true);
            holes->AddAttributeInt(Zek::StrFormat("hid%d", number).GetBuffer(),
                                   i < round.holeIds.Count() ? round.holeIds[i] : 1);
        }
    }

    if (noPlayer)
        AddPlayer(players->AddElement("ply"), fallback, gameMode);
    for (int i = 0; i < round.players.Count(); ++i)
        AddPlayer(players->AddElement("ply"), round.players[i], gameMode);

    if (round.pending)
    {
        Zek::CXmlNode* pending = setup->AddElement("pending");
        pending->AddAttributeInt("id", round.strokeId);
        pending->AddAttributeFloat("aim_at_launch", round.aimAtLaunch, 0);
        pending->AddAttributeFloat("azimuth", round.azimuth, 0);
        pending->AddAttributeFloat("back_spin", round.backSpin, 0);
        pending->AddAttributeFloat("ball_speed", round.ballSpeed, 0);
        pending->AddAttributeInt("club", round.club);
        pending->AddAttributeFloat("launch_angle", round.launchAngle, 0);
        pending->AddAttributeFloat("side_spin", round.sideSpin, 0);
    }

    Zek::CStr text;
    doc.ToString(text);
    return text;
}

namespace
{
// The catalogue's course of the online id (the last one when several have it): the catalogue shown, else the
// last list of the folders (the catalogue may still hold an earlier round's course alone).
bool FindRoundCourse(int onlineId, CourseEntry& chosen)
{
    bool found = false;
    for (int i = 0; i < gCourseCatalog.Count(); ++i)
        if (gCourseCatalog[i].onlineId == onlineId)
        {
            chosen = gCourseCatalog[i];
            found = true;
        }
    if (found)
        return true;
    const CourseListPtr list = CourseCatalog_LastList();
    for (int i = 0; list && i < list->courses.Count(); ++i)
        if (list->courses[i].onlineId == onlineId)
        {
            chosen = list->courses[i];
            found = true;
        }
    return found;
}

// A round this machine cannot play: the player stays in the lobby, told on screen, and the page, which may
// already show the round, hears that it is over.
void RefuseRound(const char* why)
{
    gLog.Warning("Online round %d refused: %s; the player stays in the lobby", gOnlineGolfLink.mRoundId, why);
    gOnlineClient.OnlineLog().Printf("Round %d refused: %s \n", gOnlineGolfLink.mRoundId, why);
    AddDebugTextTimed(8.0f, "The round cannot start: %s", why);
    gOnlineRound.refusal = why;
    gWebGui->SendCommand(WEBGUI_ROUND_COMPLETED);
}
}  // namespace

bool CState_Base::WriteOnlineSetupXml(int gameMode, int roundKind)
{
    // The course is one this machine holds, or no round starts: the catalogue, the mounted archive and the game
    // set-up stay as they are for the next round.
    CourseEntry chosen;
    if (gameMode == GAMEMODE_RANGE)
    {
        if (online_practice_mode.GetInt() >= 2)
            gOnlineRound.courseId = 1002;
        if (!CourseCatalog_PracticeRange(gOnlineRound.courseId, chosen))
        {
            RefuseRound("its practice range is not on this machine");
            return false;
        }
    }
    else if (!FindRoundCourse(gOnlineRound.courseId, chosen))
    {
        RefuseRound(Zek::StrFormat("its course (online id %d) is not on this machine, or not yet downloaded",
                                   gOnlineRound.courseId)
                        .GetBuffer());
        return false;
    }
    const Zek::CStr coursePath(chosen.path);

    // The game plays kMaxGamePlayers at most: the set-up names no more, nor keeps the tokens of the others.
    if (gOnlineRound.players.Count() > kMaxGamePlayers)
    {
        gLog.Warning("Online round: %d players, the game plays the first %d", gOnlineRound.players.Count(),
                     kMaxGamePlayers);
        for (int i = kMaxGamePlayers; i < gOnlineRound.players.Count(); ++i)
            gOnlineRound.players[i] = OnlineRoundPlayer();
        gOnlineRound.players.SetCount(kMaxGamePlayers);
    }

    GameMode = gameMode;
    gOnlineRoundKind = roundKind;

    // The catalogue holds the round's course alone until the next scan.
    gCourseCatalog.Clear();
    gCourseCatalog.Add(chosen);
    gCourseIndex = 0;
    // Mounted at once when its directory is at hand, else read off the frame for the loading state to mount;
    // a course whose archive is refused is refused there, and the player is back in the lobby.
    CourseMount_Mount(chosen.archivePath, chosen.path.GetBuffer());

    int startHole = 1;
    const Zek::CStr setup = OnlineRound_SetupXml(gameMode, coursePath.GetBuffer(), online_practice_mode.GetInt(),
                                                 gSettings.Hardware, startHole);
    if (gameMode != GAMEMODE_CTP && gameMode != GAMEMODE_RANGE)
        gSettings.DistUnit = gOnlineRound.metric ? 1 : 0;

    // Every player position has a bag; a fifth player and later ones play with the standard clubs.
    for (int i = 0; i < gOnlineRound.players.Count(); ++i)
    {
        const Zek::TArray<int>& codes = gOnlineRound.players[i].bag;
        if (i < kClubBagCount)
        {
            // A bag that names no club the game knows would leave the player nothing to hit with.
            ClubBag bag;
            ClubBag_FromOnlineCodes(bag, codes.Count() ? &codes[0] : nullptr, codes.Count());
            if (bag.count > 0)
                gClubBags[i] = bag;
            else
                gLog.Warning("Online round: the bag of player %d names no club; the clubs he had are kept", i + 1);
        }
        else
            gLog.Warning("Online round: player %d has no bag of his own (the game keeps %d)", i + 1, kClubBagCount);
    }

    gStartHole = startHole;
    SetupGame(setup, coursePath.GetBuffer());
    gGameLog.Printf("State_Base Online Loading \n");
    (mManager ? mManager : &gStateManager)->SwitchTo("Loading");
    return true;
}
