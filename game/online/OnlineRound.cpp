#include "game/online/OnlineRound.h"

#include <cjson/cJSON.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Secrets.h"
#include "game/golf/play/StrokeAnswer.h"
#include "game/online/OnlineClient.h"
#include "game/screens/StateBase.h"

OnlineRound gOnlineRound;
OnlineRoundPages gOnlineRoundPages;
// Not clamped: min above max.
CConsoleVar online_practice_mode("online_practice_mode", -1, 1, 0);

namespace
{
// The ids the round's reports name (the round's, each hole's): read as the service's answers' ids are (a number or a
// string of its digits, StrokeAnswer_IdOf). Of the text being read: whether it gave the round's id, and the first id
// it gave that is none, for the line that refuses the round.
bool gRoundIdRead = false;
Zek::CStrL gBadId;
// A pending stroke's id was read: it is the stroke the resumed round finalizes, whatever comes after it in the text.
bool gPendingIdRead = false;

// An id of the text, by the id rule; false and noted (where is the member's place) for any other value.
bool IdOf(const cJSON* item, const char* where, int& value)
{
    if (StrokeAnswer_IdOf(item, value))
        return true;
    if (gBadId.IsEmpty())
    {
        char* printed = item ? cJSON_PrintUnformatted(item) : nullptr;
        gBadId.Format("%s %s", where, printed ? Zek::LogQuote(printed, 32).GetBuffer() : "none");
        cJSON_free(printed);
    }
    return false;
}

// Members are matched by their exact name.
bool Is(const cJSON* item, const char* name)
{
    return item->string && std::strcmp(item->string, name) == 0;
}

// A member of another type than expected reads as 0 or as an empty text.
int IntOf(const cJSON* item)
{
    return cJSON_IsNumber(item) ? item->valueint : 0;
}

float FloatOf(const cJSON* item)
{
    return cJSON_IsNumber(item) ? float(item->valuedouble) : 0.0f;
}

const char* TextOf(const cJSON* item)
{
    return cJSON_IsString(item) && item->valuestring ? item->valuestring : "";
}

// The players' tokens of a round text as the reader takes them: every "game_identifier" of every player of
// every "players" array.
std::vector<std::string> RoundTokens(const cJSON* root)
{
    std::vector<std::string> tokens;
    const cJSON* m = nullptr;
    if (cJSON_IsObject(root))
        cJSON_ArrayForEach(m, root)
        {
            if (!Is(m, "players") || !cJSON_IsArray(m))
                continue;
            const cJSON* player = nullptr;
            cJSON_ArrayForEach(player, m)
            {
                const cJSON* member = nullptr;
                if (cJSON_IsObject(player))
                    cJSON_ArrayForEach(member, player) if (Is(member, "game_identifier"))
                        tokens.emplace_back(TextOf(member));
            }
        }
    return tokens;
}

// The tokens of the round being read (until the lobby has set it up or not), and of the players of the round
// set up last (the set-up and the running round's players keep them): masked in every log while the game
// holds them.
Zek::CSecretHold gRoundHold;
Zek::CSecretHold gSetUpRoundHold;

// The decimal number a text starts with; 0 when there is none, kept to the int range.
int IntFromText(const char* text)
{
    const long long value = std::strtoll(text, nullptr, 10);
    return value > 2147483647LL ? 2147483647 : value < -2147483647LL - 1 ? int(-2147483647 - 1) : int(value);
}

// The player whose uuid is the name; the last such player. Null when no player has it.
OnlineRoundPlayer* PlayerByUuid(const char* uuid)
{
    OnlineRoundPlayer* found = nullptr;
    for (int i = 0; i < gOnlineRound.players.Count(); ++i)
        if (gOnlineRound.players[i].uuid == uuid)
            found = &gOnlineRound.players[i];
    return found;
}

void ReadSettings(const cJSON* settings)
{
    const cJSON* m = nullptr;
    cJSON_ArrayForEach(m, settings)
    {
        if (Is(m, "gimme_distance"))
            gOnlineRound.gimmeCode = GimmeCodeFromDistance(IntOf(m));
        else if (Is(m, "green_stimp"))
            gOnlineRound.greenStimp = IntOf(m);
        else if (Is(m, "tries"))
            gOnlineRound.tries = IntOf(m);
        else if (Is(m, "teeing_type"))
            gOnlineRound.par3Tee = TeeColourFromTeeingType(Zek::StrFormat("%d", IntOf(m)).GetBuffer());
        else if (Is(m, "elevation"))
            gOnlineRound.masterDrag = MasterDragFromElevation(IntOf(m));
    }
}

void ReadRound(const cJSON* round, int& gameMode)
{
    if (!cJSON_IsObject(round))
        return;
    const cJSON* m = nullptr;
    cJSON_ArrayForEach(m, round)
    {
        if (Is(m, "id"))
        {
            int id = 0;
            if (IdOf(m, "round.id", id))
            {
                gOnlineGolfLink.mRoundId = id;
                gRoundIdRead = true;
            }
        }
        else if (Is(m, "game_mode"))
            gameMode = IntOf(m);
        else if (Is(m, "settings") && cJSON_IsObject(m))
            ReadSettings(m);
        else if (Is(m, "holes") && cJSON_IsArray(m))
        {
            const cJSON* hole = nullptr;
            cJSON_ArrayForEach(hole, m)
            {
                if (!cJSON_IsObject(hole))
                    continue;
                const cJSON* h = nullptr;
                bool numbered = false, named = false;
                cJSON_ArrayForEach(h, hole)
                {
                    if (Is(h, "number"))
                    {
                        gOnlineRound.holeNumbers.Add(IntOf(h));
                        numbered = true;
                    }
                    else if (Is(h, "id"))
                    {
                        int id = 0;
                        gOnlineRound.holeIds.Add(IdOf(h, "round.holes[].id", id) ? id : 0);
                        named = true;
                    }
                }
                // A hole without its id would take the next hole's place in the ids.
                if (numbered && !named)
                {
                    int unused = 0;
                    IdOf(nullptr, "round.holes[].id", unused);
                }
            }
        }
        else if (Is(m, "course") && cJSON_IsObject(m))
        {
            const cJSON* c = nullptr;
            cJSON_ArrayForEach(c, m) if (Is(c, "in_game_id")) gOnlineRound.courseId = IntFromText(TextOf(c));
        }
        else if (Is(m, "pin_seed"))
            gOnlineRound.pinSeed = IntOf(m);
    }
}

void ReadPlayer(const cJSON* object)
{
    OnlineRoundPlayer player;
    const cJSON* m = nullptr;
    cJSON_ArrayForEach(m, object)
    {
        if (Is(m, "uuid"))
            player.uuid = TextOf(m);
        else if (Is(m, "game_identifier"))
            player.gameIdentifier = TextOf(m);
        else if (Is(m, "player_name"))
            player.name = TextOf(m);
        else if (Is(m, "bag") && cJSON_IsArray(m))
        {
            const cJSON* code = nullptr;
            cJSON_ArrayForEach(code, m) player.bag.Add(IntOf(code));
        }
        else if (Is(m, "interface_settings") && cJSON_IsObject(m))
        {
            const cJSON* s = nullptr;
            cJSON_ArrayForEach(s, m) gOnlineRound.metric = std::strcmp(TextOf(s), "imperial") != 0;
        }
        else if (Is(m, "player_settings") && cJSON_IsObject(m))
        {
            const cJSON* s = nullptr;
            cJSON_ArrayForEach(s, m)
            {
                if (Is(s, "hand"))
                    player.leftHanded = std::strcmp(TextOf(s), "L") == 0;
                else if (Is(s, "7_iron_distance"))
                    player.clubDistCode = ClubDistCodeFromSevenIron(IntOf(s));
                else if (Is(s, "teeing_type"))
                    player.tee = TeeColourFromTeeingType(Zek::StrFormat("%d", IntOf(s)).GetBuffer());
                else if (Is(s, "ball_type"))
                    player.ballType = TextOf(s);
                else if (Is(s, "club_set"))
                    player.clubSet = IntOf(s);
                else if (Is(s, "shot_shape"))
                    player.shotShape = IntOf(s);
            }
        }
    }
    gOnlineRound.players.Add(player);
}

void ReadLatestStroke(const cJSON* strokes)
{
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, strokes)
    {
        // A stroke of somebody who is not in the round has nobody to resume.
        OnlineRoundPlayer* player = entry->string ? PlayerByUuid(entry->string) : nullptr;
        if (!player)
        {
            gLog.Warning("Online round: the latest stroke of \"%s\" names no player of the round; ignored",
                         entry->string ? entry->string : "");
            continue;
        }
        const cJSON* m = nullptr;
        cJSON_ArrayForEach(m, entry)
        {
            if (Is(m, "hole_id"))
            {
                int id = -1;
                player->latestHoleId = IdOf(m, "latest_stroke.hole_id", id) ? id : -1;
            }
            else if (Is(m, "id") && !gPendingIdRead)
            {
                int id = -1;
                gOnlineRound.strokeId = StrokeAnswer_IdOf(m, id) ? id : -1;
            }
            else if (Is(m, "stroke_result") && cJSON_IsObject(m))
            {
                const cJSON* r = nullptr;
                cJSON_ArrayForEach(r, m)
                {
                    if (Is(r, "hole_completed"))
                        player->latestInHole = IntOf(r) != 0;
                    else if (Is(r, "coordinates"))
                        player->latestPosition = TextOf(r);
                    else if (Is(r, "num_strokes"))
                        player->latestStrokes = IntOf(r);
                    else if (Is(r, "distance_to_hole"))
                        player->latestDistance = float(IntOf(r)) * 0.01f;
                }
            }
        }
    }
}

void ReadPendingStrokes(const cJSON* strokes)
{
    const cJSON* stroke = nullptr;
    cJSON_ArrayForEach(stroke, strokes)
    {
        if (!cJSON_IsObject(stroke))
            continue;
        const cJSON* m = nullptr;
        cJSON_ArrayForEach(m, stroke)
        {
            if (Is(m, "id"))
            {
                // The stroke the resumed round finalizes: named by an id the game can read, or the round is refused.
                int id = -1;
                gOnlineRound.strokeId = IdOf(m, "pending_stroke[].id", id) ? id : -1;
                gPendingIdRead = true;
            }
            else if (Is(m, "stroke_data") && cJSON_IsObject(m))
            {
                const cJSON* d = nullptr;
                cJSON_ArrayForEach(d, m)
                {
                    gOnlineRound.pending = true;
                    if (Is(d, "ball_speed"))
                        gOnlineRound.ballSpeed = FloatOf(d);
                    else if (Is(d, "azimuth"))
                        gOnlineRound.azimuth = FloatOf(d);
                    else if (Is(d, "back_spin"))
                        gOnlineRound.backSpin = FloatOf(d);
                    else if (Is(d, "side_spin"))
                        gOnlineRound.sideSpin = FloatOf(d);
                    else if (Is(d, "aim_at_launch"))
                        gOnlineRound.aimAtLaunch = FloatOf(d);
                    else if (Is(d, "launch_angle"))
                        gOnlineRound.launchAngle = float(IntOf(d));
                    else if (Is(d, "club"))
                        gOnlineRound.club = IntOf(d);
                }
            }
        }
    }
}

void ReadStrokeCounts(const cJSON* counts)
{
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, counts)
    {
        OnlineRoundPlayer* player = entry->string ? PlayerByUuid(entry->string) : nullptr;
        if (!player)
        {
            gLog.Warning("Online round: the stroke count of \"%s\" names no player of the round; ignored",
                         entry->string ? entry->string : "");
            continue;
        }
        player->latestStrokes = IntOf(entry);
    }
}

void ReadCurrentPlayerSettings(const cJSON* settings)
{
    const cJSON* user = cJSON_GetObjectItemCaseSensitive(settings, "user");
    if (!cJSON_IsObject(user))
        return;
    if (gOnlineRound.players.IsEmpty())
    {
        gLog.Warning("Online round: the current player's settings come with no player in the round; ignored");
        return;
    }
    OnlineRoundPlayer& first = gOnlineRound.players[0];
    const cJSON* m = nullptr;
    cJSON_ArrayForEach(m, user)
    {
        if (Is(m, "hand"))
            first.leftHanded = std::strcmp(TextOf(m), "L") == 0;
        else if (Is(m, "seven_iron_distance"))
            first.clubDistCode = ClubDistCodeFromSevenIron(IntOf(m));
        else if (Is(m, "teeing_type"))
            first.tee = TeeColourFromTeeingType(TextOf(m));
    }
}
}  // namespace

int GimmeCodeFromDistance(int distance)
{
    switch (distance)
    {
    case 0:
        return 8;
    case 300:
        return 1;
    case 450:
        return 2;
    case 600:
        return 3;
    case 750:
        return 4;
    case 900:
        return 5;
    case 950:
        return 6;
    case 1000:
        return 7;
    default:
        return 0;
    }
}

int ClubDistCodeFromSevenIron(int distance)
{
    switch (distance)
    {
    case 12000:
        return 1;
    case 13000:
        return 2;
    case 15000:
        return 3;
    case 16000:
        return 4;
    default:
        return 0;
    }
}

const char* TeeColourFromTeeingType(const char* type)
{
    if (!type)
        return "yellow";
    if (std::strcmp(type, "10") == 0)
        return "red";
    if (std::strcmp(type, "30") == 0)
        return "black";
    return "yellow";
}

float MasterDragFromElevation(int elevation)
{
    switch (elevation)
    {
    case 20:
        return 0.95f;
    case 30:
        return 0.9f;
    case 40:
        return 0.85f;
    case 50:
        return 0.8f;
    default:
        return 1.0f;
    }
}

int GimmeFeetFromCode(int code)
{
    static const int kGimmeFeet[] = {0, 3, 10, 15, 20, 30, 40, 99, -1};
    return code >= 0 && code < 9 ? kGimmeFeet[code] : 15;
}

int OnlineRound_Read(const char* text)
{
    cJSON* root = cJSON_Parse(text ? text : "");
    // The players' tokens are masked in every log before the round keeps them; a round whose tokens the
    // registry has no room for is not read.
    Zek::CSecretHold tokens;
    if (!tokens.Set(RoundTokens(root), Zek::CSecretRegistry::kRoomForTheGame))
    {
        gLog.Warning("Online round: its players' tokens cannot be masked in the logs; no round is set up");
        cJSON_Delete(root);
        return -1;
    }
    gRoundHold = tokens;

    gOnlineRound.gimmeCode = 3;
    gOnlineRound.holeNumbers.Clear();
    gOnlineRound.holeIds.Clear();
    gOnlineRound.players.Clear();
    gOnlineRound.pending = false;
    gOnlineRound.masterDrag = 1.0f;
    gOnlineRound.courseId = -1;
    int gameMode = -1;
    gRoundIdRead = false;
    gPendingIdRead = false;
    gBadId.Clear();

    if (!root)
        gLog.Warning("Online round: the round text is not JSON; no round is set up");
    const cJSON* m = nullptr;
    if (cJSON_IsObject(root))
        cJSON_ArrayForEach(m, root)
        {
            if (Is(m, "round"))
                ReadRound(m, gameMode);
            else if (Is(m, "players") && cJSON_IsArray(m))
            {
                const cJSON* player = nullptr;
                cJSON_ArrayForEach(player, m) if (cJSON_IsObject(player)) ReadPlayer(player);
            }
            else if (Is(m, "latest_stroke") && cJSON_IsObject(m))
                ReadLatestStroke(m);
            else if (Is(m, "pending_stroke") && cJSON_IsArray(m))
                ReadPendingStrokes(m);
            else if (Is(m, "stroke_counts") && cJSON_IsObject(m))
                ReadStrokeCounts(m);
            else if (Is(m, "redirect_after"))
                gOnlineRoundPages.redirectAfter = TextOf(m);
            else if (Is(m, "welcome_screen"))
                gOnlineRoundPages.welcomeScreen = TextOf(m);
            else if (Is(m, "hole_pause_screen"))
                gOnlineRoundPages.holePauseScreen = TextOf(m);
            else if (Is(m, "current_player_settings") && cJSON_IsObject(m))
                ReadCurrentPlayerSettings(m);
        }
    cJSON_Delete(root);
    gOnlineRound.courseText.ReplaceChar('\\', '/');
    return gameMode;
}

bool OnlineRound_HoldTokens(const char* text, Zek::CSecretHold& hold)
{
    cJSON* root = cJSON_Parse(text ? text : "");
    const bool held = hold.Set(RoundTokens(root), Zek::CSecretRegistry::kRoomForTheGame);
    cJSON_Delete(root);
    return held;
}

void CState_Base::ParseOnlineRound(const Zek::CStr& text)
{
    gOnlineRound.refusal.Clear();
    const int gameMode = OnlineRound_Read(text.GetBuffer());
    if (online_practice_mode.GetInt() == -1)
    {
        if (gOnlineRound.courseId == 1001)
            online_practice_mode.SetInt(2);
        else if (gOnlineRound.courseId == 1002)
            online_practice_mode.SetInt(4);
        else if (gOnlineRound.courseId == 1003)
            online_practice_mode.SetInt(3);
    }
    bool setUp = false;
    // Every stroke of the round is reported to the round and hole its text names: a round whose ids cannot be read
    // would report them to another round (the last one read) or to none.
    const bool played = gameMode == 10 || gameMode == 20 || gameMode == 30 || gameMode == 50;
    if (played && (!gRoundIdRead || !gBadId.IsEmpty()))
    {
        gOnlineRound.refusal.Format("its text names no round, hole or stroke id the game can read (%s)",
                                    gBadId.IsEmpty() ? "no round.id" : gBadId.GetBuffer());
        gLog.Warning("Online round: %s; nothing is set up", gOnlineRound.refusal.GetBuffer());
    }
    else
        switch (gameMode)
        {
        case 50:
            setUp = WriteOnlineSetupXml(3, 3);
            break;
        case 30:
            setUp = WriteOnlineSetupXml(1, 0);
            break;
        case 20:
            setUp = WriteOnlineSetupXml(0, 1);
            break;
        case 10:
            setUp = WriteOnlineSetupXml(0, 2);
            break;
        default:
            gLog.Warning("Online round: game mode %d is not one the game plays; nothing is set up", gameMode);
            if (gameMode < 0)
                gOnlineRound.refusal = "its text names no game the game can read";
            else
                gOnlineRound.refusal =
                    Zek::StrFormat("its game mode %d is not one the game plays", gameMode).GetBuffer();
            break;
        }
    // Of the text's tokens, only those of the players the round sets up stay held (the set-up and the running
    // round keep them); a round not set up keeps none, and no player of it.
    if (setUp)
    {
        std::vector<std::string> tokens;
        for (int i = 0; i < gOnlineRound.players.Count(); ++i)
            tokens.emplace_back(gOnlineRound.players[i].gameIdentifier.GetBuffer());
        // Held by the round read, they are known: holding them again needs no room.
        if (!gSetUpRoundHold.Set(tokens))
            gLog.Warning("Online round: its players' tokens could not be held again; they stay masked while known");
    }
    else
        gOnlineRound.players.Clear();
    gRoundHold.Release();
    online_practice_mode.SetInt(-1);
}
