#include "game/golf/play/SavedGame.h"

#include "game/golf/play/PlayerRoster.h"

#include "engine/landscape/ZoneStorage.h"

#include "engine/core/File.h"
#include "engine/core/FileWriter.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Xml.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const char* const kTypeNames[] = {"stroke", "match", "scramble"};
const char* const kTeeNames[] = {"red", "yellow", "white", "black"};

// Holes whose score card is written: those before the current one, never past the 18th.
int CompletedHoles(int hole)
{
    const int n = hole - 1;
    return n < 0 ? 0 : (n > kSavedGameHoles ? kSavedGameHoles : n);
}
}  // namespace

namespace
{
const int kMulliganLimits[] = {0, 1, 3, 10, -1};
}  // namespace

int SavedGame_MulliganLimit(int choice)
{
    return choice >= 0 && choice < 5 ? kMulliganLimits[choice] : -1;
}

int SavedGame_MulliganChoice(int limit)
{
    for (int i = 0; i < 5; ++i)
        if (kMulliganLimits[i] == limit)
            return i;
    return -1;
}

const char* SavedGame_TeeName(int tee)
{
    return tee >= 0 && tee < 4 ? kTeeNames[tee] : kTeeNames[1];
}

int SavedGame_TeeFromName(const char* name)
{
    for (int i = 0; i < 4; ++i)
        if (name && std::strcmp(name, kTeeNames[i]) == 0)
            return i;
    return 1;
}

int SavedGame_PlayerScore(const SavedGame& game, const SavedGamePlayer& player)
{
    // Summed wide: the parts are only as sound as whatever filled them.
    int64_t score = 0;
    for (int k = 0; k < CompletedHoles(game.hole); ++k)
        if (game.played[k])
            score += player.holeScores[k];
    if (game.type == SAVEDGAME_STROKE && player.inHole)
        score += static_cast<int64_t>(player.shots) - game.par;
    return static_cast<int>(score < -kSavedGameMaxScore  ? -kSavedGameMaxScore
                            : score > kSavedGameMaxScore ? kSavedGameMaxScore
                                                         : score);
}

Zek::CStr SavedGame_LogText(const char* text)
{
    return Zek::CStr(Zek::LogQuote(text, 80).GetBuffer());
}

int SavedGame_ReadInt(const Zek::CXmlNode& node, const char* attribute, int def, int lo, int hi)
{
    if (!node.FindAttribute(attribute))
        return def;
    const int value = node.GetAttributeInt(attribute, def);
    if (value >= lo && value <= hi)
        return value;
    const int clamped = value < lo ? lo : hi;
    gLog.Warning("Game file: <%s %s=\"%s\"> is outside %d..%d; %d is used", node.GetName(), attribute,
                 SavedGame_LogText(node.GetAttribute(attribute, "")).GetBuffer(), lo, hi, clamped);
    return clamped;
}

float SavedGame_ReadFinite(const Zek::CXmlNode& node, const char* attribute, float def)
{
    if (!node.FindAttribute(attribute))
        return def;
    const float value = node.GetAttributeFloat(attribute, def);
    if (std::isfinite(value))
        return value;
    gLog.Warning("Game file: <%s %s=\"%s\"> is not a number; %g is used", node.GetName(), attribute,
                 SavedGame_LogText(node.GetAttribute(attribute, "")).GetBuffer(), def);
    return def;
}

namespace
{
bool IsPositionSeparator(char c)
{
    return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r';
}

// Three decimal numbers and nothing else: a word, a fourth number, "nan", "inf" or a hexadecimal form is no
// position a round wrote. Finite, since a decimal beyond a float's range reads as infinite.
bool ParseThreeNumbers(const char* text, float out[3])
{
    const char* p = text;
    for (int i = 0; i < 3; ++i)
    {
        while (IsPositionSeparator(*p))
            ++p;
        const char* start = p;
        while (*p && std::strchr("+-.0123456789eE", *p))
            ++p;
        if (p == start || (*p && !IsPositionSeparator(*p)))
            return false;
        char token[64];
        if (p - start >= static_cast<long>(sizeof(token)))
            return false;
        std::memcpy(token, start, static_cast<size_t>(p - start));
        token[p - start] = 0;
        char* end = nullptr;
        out[i] = std::strtof(token, &end);
        if (*end || !std::isfinite(out[i]))
            return false;
    }
    while (IsPositionSeparator(*p))
        ++p;
    return *p == 0;
}
}  // namespace

bool SavedGame_ReadPosition(const Zek::CXmlNode& node, const char* attribute, float limit, const char* without,
                            Zek::Vector3& position)
{
    if (!node.FindAttribute(attribute))
        return false;
    const char* text = node.GetAttribute(attribute, "");
    float v[3] = {0.0f, 0.0f, 0.0f};
    const bool numbers = ParseThreeNumbers(text, v);
    if (numbers && std::fabs(v[0]) <= limit && std::fabs(v[1]) <= limit && std::fabs(v[2]) <= limit)
    {
        position = Zek::Vector3(v[0], v[1], v[2]);
        return true;
    }
    gLog.Warning("Game file: <%s %s=\"%s\"> is %s; %s", node.GetName(), attribute, SavedGame_LogText(text).GetBuffer(),
                 numbers ? "beyond any course" : "not a position (three finite numbers)", without);
    return false;
}

namespace
{
// A whole number within lo..hi, blanks around it allowed; missing: def.
bool ReadWhole(const Zek::CXmlNode& node, const char* attribute, int lo, int hi, int def, int& value)
{
    value = def;
    if (!node.FindAttribute(attribute))
        return true;
    const char* text = node.GetAttribute(attribute, "");
    char* end = nullptr;
    const long read = std::strtol(text, &end, 10);
    while (end != text && IsPositionSeparator(*end))
        ++end;
    if (end == text || *end || read < lo || read > hi)
        return false;
    value = static_cast<int>(read);
    return true;
}

// A count of strokes or shots on a hole. Missing: 0.
bool ReadCount(const Zek::CXmlNode& node, const char* attribute, int& count)
{
    return ReadWhole(node, attribute, 0, kSavedGameMaxStrokes, 0, count);
}

void WritePosition(Zek::CXmlNode& node, const char* attribute, const Zek::Vector3& p)
{
    char text[96];
    std::snprintf(text, sizeof(text), "%.3f %.3f %.3f", p.x, p.y, p.z);
    node.AddAttribute(attribute, text);
}

// The line of a count refused in the "before" state, naming it.
void RefuseBefore(const Zek::CXmlNode& node, const char* attribute, const char* what)
{
    gLog.Warning("Saved game: <%s %s=\"%s\"> %s; the last shot cannot be taken back", node.GetName(), attribute,
                 SavedGame_LogText(node.GetAttribute(attribute, "")).GetBuffer(), what);
}
}  // namespace

void SavedShotBefore::Clear()
{
    turn = -1;
    counter = 0;
    players.Clear();
}

bool SavedShotBefore::Take(const ShotSnapshot& snapshot, const Zek::TArray<int>& entryPlayer, int count)
{
    Clear();
    const int striker = snapshot.currentIndex >= 0 && snapshot.currentIndex < entryPlayer.Count()
                            ? entryPlayer[snapshot.currentIndex]
                            : -1;
    if (striker < 0 || striker >= count)
        return false;
    Zek::TArray<bool> found;
    for (int i = 0; i < count; ++i)
    {
        players.Add(SavedPlayerBefore());
        found.Add(false);
    }
    for (int n = 0; n < snapshot.entries.Count() && n < entryPlayer.Count(); ++n)
    {
        const int saved = entryPlayer[n];
        if (saved < 0 || saved >= count)
            continue;
        const ShotSnapshotEntry& entry = snapshot.entries[n];
        SavedPlayerBefore& b = players[saved];
        b.lie = entry.position;
        b.strokes = entry.strokes;
        b.shots = entry.shots;
        b.side = entry.sideShare;
        b.inHole = entry.inHole;
        found[saved] = true;
    }
    for (int i = 0; i < count; ++i)
    {
        if (!found[i])
        {
            Clear();
            return false;
        }
    }
    turn = striker;
    counter = snapshot.counter;
    return true;
}

void SavedShotBefore::Restore(ShotSnapshot& snapshot, int hole, int onlineHoleId) const
{
    snapshot = ShotSnapshot();
    for (int i = 0; i < players.Count(); ++i)
    {
        const SavedPlayerBefore& b = players[i];
        ShotSnapshotEntry& entry = snapshot.entries[snapshot.entries.Add(ShotSnapshotEntry())];
        entry.position = b.lie;
        entry.strokes = b.strokes;
        entry.shots = b.shots;
        entry.sideShare = b.side;
        entry.inHole = b.inHole;
        entry.player = i;
    }
    snapshot.hole = hole;
    snapshot.onlineHoleId = onlineHoleId;
    snapshot.counter = counter;
    snapshot.currentIndex = turn;
    snapshot.fromSavedRound = true;
}

void SavedShotBefore::WriteInfo(Zek::CXmlNode& info, int count) const
{
    if (!IsKept(count))
        return;
    info.AddAttributeInt("turnbefore", turn);
    info.AddAttributeInt("counterbefore", counter);
}

void SavedShotBefore::WritePlayer(Zek::CXmlNode& p, int n, int count) const
{
    if (!IsKept(count) || n < 0 || n >= count)
        return;
    const SavedPlayerBefore& b = players[n];
    WritePosition(p, "liebefore", b.lie);
    p.AddAttributeInt("strokesbefore", b.strokes);
    p.AddAttributeInt("struckbefore", b.shots);
    p.AddAttributeInt("sidebefore", b.side);
    p.AddAttributeBool("holedbefore", b.inHole);
}

void SavedShotBefore::Read(const Zek::CXmlNode* info, const Zek::TArray<const Zek::CXmlNode*>& saved)
{
    Clear();
    if (!info || !info->FindAttribute("turnbefore"))
        return;
    const int count = saved.Count();
    int named = -1;
    if (!ReadWhole(*info, "turnbefore", 0, count - 1, -1, named))
    {
        gLog.Warning("Saved game: <info turnbefore=\"%s\"> names no player of the %d; its last shot cannot be taken "
                     "back",
                     SavedGame_LogText(info->GetAttribute("turnbefore", "")).GetBuffer(), count);
        return;
    }
    int atTurn = 0;
    if (!ReadWhole(*info, "counterbefore", 0, kMaxGamePlayers, 0, atTurn))
    {
        RefuseBefore(*info, "counterbefore", "is no player-order count");
        return;
    }
    // The shot is taken back to where every player stood, so every player must say where that was.
    Zek::TArray<SavedPlayerBefore> read;
    for (int i = 0; i < count; ++i)
    {
        const Zek::CXmlNode& p = *saved[i];
        SavedPlayerBefore& b = read[read.Add(SavedPlayerBefore())];
        if (!p.FindAttribute("liebefore"))
        {
            gLog.Warning("Saved game: player %d keeps no place before the last shot (\"liebefore\"); the shot cannot "
                         "be taken back",
                         i + 1);
            return;
        }
        if (!SavedGame_ReadPosition(p, "liebefore", kCourseMaxCoordinate, "the last shot cannot be taken back", b.lie))
            return;
        static const char* const kCounts[] = {"strokesbefore", "struckbefore", "sidebefore"};
        int* const counts[] = {&b.strokes, &b.shots, &b.side};
        for (int k = 0; k < 3; ++k)
        {
            if (!ReadCount(p, kCounts[k], *counts[k]))
            {
                RefuseBefore(p, kCounts[k], "is no count within 0..99");
                return;
            }
        }
        b.inHole = p.GetAttributeBool("holedbefore", false);
    }
    turn = named;
    counter = atTurn;
    players = read;
}

void SavedGame_ToText(const SavedGame& game, Zek::CStrL& text)
{
    Zek::CXmlDocument doc;
    Zek::CXmlNode* root = doc.NewElement("gamestate");
    doc.SetRoot(root);

    Zek::CXmlNode* info = root->AddElement("info");
    info->AddAttribute("course", game.course.GetBuffer());
    info->AddAttribute("type", kTypeNames[game.type >= 0 && game.type < 3 ? game.type : 0]);
    info->AddAttributeInt("hole", game.hole);
    info->AddAttributeInt("par", game.par);
    info->AddAttributeFloat("gimmie", game.gimme, 1);
    info->AddAttributeInt("pinseed", game.pinSeed);
    if (game.hasMulliganLimit)
        info->AddAttributeInt("mulliganlimit", game.mulliganLimit);
    if (game.sideStrokes >= 0)
        info->AddAttributeInt("sidestrokes", game.sideStrokes);
    if (game.hitter >= 0)
        info->AddAttributeInt("hitter", game.hitter);
    if (game.hasMasterDrag)
        info->AddAttributeFloat("masterdrag", game.masterDrag, 1);
    info->AddAttributeInt("counter", game.counter);
    if (game.teeOrder.Count() > 0)
    {
        Zek::CStr order;
        for (int i = 0; i < game.teeOrder.Count(); ++i)
        {
            if (i > 0)
                order += " ";
            order.AppendInt(game.teeOrder[i]);
        }
        info->AddAttribute("teeorder", order.GetBuffer());
    }
    game.before.WriteInfo(*info, game.players.Count());

    Zek::CXmlNode* holes = root->AddElement("holes");
    for (int h = 0; h < kSavedGameHoles; ++h)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "h%d", h + 1);
        holes->AddAttributeInt(name, game.played[h] ? 1 : 0);
    }

    Zek::CXmlNode* players = root->AddElement("players");
    for (int i = 0; i < game.players.Count(); ++i)
    {
        const SavedGamePlayer& player = game.players[i];
        Zek::CXmlNode* p = players->AddElement("p");
        p->AddAttribute("name", player.name.GetBuffer());
        p->AddAttribute("tee", SavedGame_TeeName(player.tee));
        p->AddAttributeBool("next", player.next);
        p->AddAttributeInt("score", SavedGame_PlayerScore(game, player));
        p->AddAttributeInt("shots", player.shots);
        p->AddAttributeBool("inhole", player.inHole);
        WritePosition(*p, "pos", player.pos);
        p->AddAttributeInt("mulligans", player.mulligans);
        p->AddAttribute("hand", player.leftHanded ? "left" : "right");
        p->AddAttributeInt("clubdist", player.clubDist);
        p->AddAttributeInt("struck", player.holeShots);
        game.before.WritePlayer(*p, i, game.players.Count());
        Zek::CXmlNode* card = p->AddElement("scorecard");
        for (int k = 0; k < CompletedHoles(game.hole); ++k)
        {
            // A hole the round leaves out was not played: nothing stands on it, whatever a resume read for it.
            char name[16];
            std::snprintf(name, sizeof(name), "h%d", k);
            card->AddAttributeInt(name, game.played[k] ? player.holeScores[k] : 0);
            std::snprintf(name, sizeof(name), "s%d", k);
            card->AddAttributeInt(name, game.played[k] ? player.strokes[k] : 0);
        }
    }
    // The writer appends: the text is the one saved game, not every save of the round one after another.
    text.Clear();
    doc.ToString(text);
}

namespace
{
// The saved tee order: every one of the count players once, by index. Anything else is not read (logged): the
// players then tee off in their saved order.
void ReadTeeOrder(const char* text, int count, Zek::TArray<int>& order)
{
    order.Clear();
    Zek::TArray<bool> seen;
    seen.SetCount(count);
    for (int i = 0; i < count; ++i)
        seen[i] = false;
    const char* p = text;
    bool sound = true;
    while (sound)
    {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        char* end = nullptr;
        const long index = std::strtol(p, &end, 10);
        sound = end != p && (*end == ' ' || *end == 0) && index >= 0 && index < count && !seen[int(index)];
        if (sound)
        {
            seen[int(index)] = true;
            order.Add(int(index));
            p = end;
        }
    }
    if (sound && order.Count() == count)
        return;
    gLog.Warning("Saved game: <info teeorder=\"%s\"> is no order of its %d players; they tee off in their "
                 "saved order",
                 SavedGame_LogText(text).GetBuffer(), count);
    order.Clear();
}

// The hole a saved "info" names, as a round is resumed on it: missing (-1) is the first, one outside 1..19
// too (told by the caller that wants it told).
int SavedHole(const Zek::CXmlNode* info, bool& outside)
{
    int hole = info ? info->GetAttributeInt("hole", -1) : -1;
    if (hole == -1)
        hole = 1;
    outside = hole < 1 || hole > kSavedGameHoles + 1;
    return outside ? 1 : hole;
}
}  // namespace

bool SavedGame_Summarize(const char* text, SavedGameSummary& summary)
{
    summary = SavedGameSummary();
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.Parse(Zek::CStrL(text ? text : ""));
    if (!root)
        return false;
    const Zek::CXmlNode* info = root->FindElement("info");
    if (info)
        summary.course = info->GetAttribute("course", "coursename");
    bool outside = false;
    summary.hole = SavedHole(info, outside);
    bool finished = true;
    if (const Zek::CXmlNode* players = root->FindElement("players"))
        for (const Zek::CXmlNode* p = players->GetFirstChild(); p; p = p->GetNext())
            if (p->GetKind() == Zek::XML_ELEMENT)
            {
                ++summary.players;
                finished = finished && p->GetAttributeBool("inhole", false);
            }
    // Every player has finished the hole: the round goes on at the next hole it plays, and is over after the
    // last.
    if (finished && summary.players > 0 && summary.hole <= kSavedGameHoles)
    {
        const Zek::CXmlNode* holes = root->FindElement("holes");
        int next = kSavedGameHoles + 1;
        for (int h = summary.hole + 1; h <= kSavedGameHoles && next > kSavedGameHoles; ++h)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "h%d", h);
            if (holes && holes->GetAttributeBool(name, false))
                next = h;
        }
        summary.over = next > kSavedGameHoles;
    }
    return true;
}

bool SavedGame_Parse(const char* text, SavedGame& game)
{
    game = SavedGame();
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.Parse(Zek::CStrL(text ? text : ""));
    if (!root)
    {
        gLog.Warning("Saved game does not parse: %s", doc.GetError() ? doc.GetError() : "no root element");
        return false;
    }
    if (const Zek::CXmlNode* info = root->FindElement("info"))
    {
        const char* type = info->GetAttribute("type", "stroke");
        game.type = SAVEDGAME_STROKE;
        for (int i = 0; i < 3; ++i)
            if (std::strcmp(type, kTypeNames[i]) == 0)
                game.type = i;
        game.course = info->GetAttribute("course", "coursename");
        game.par = SavedGame_ReadInt(*info, "par", 0, 0, kSavedGameMaxStrokes);
        game.gimme = SavedGame_ReadFinite(*info, "gimmie", 3.0f);
        game.pinSeed = info->GetAttributeInt("pinseed", -1);
        if (info->FindAttribute("mulliganlimit"))
        {
            // Only a whole number: a count read from anything else would be a choice the round never made.
            const char* written = info->GetAttribute("mulliganlimit", "");
            char* end = nullptr;
            const long limit = std::strtol(written, &end, 10);
            game.hasMulliganLimit = end != written && *end == 0 && limit >= -1 && limit <= 10 &&
                                    SavedGame_MulliganChoice(static_cast<int>(limit)) >= 0;
            if (game.hasMulliganLimit)
                game.mulliganLimit = static_cast<int>(limit);
            else
                gLog.Warning("Saved game: <info mulliganlimit=\"%s\"> is no choice of the round options; the "
                             "options' choice stands",
                             info->GetAttribute("mulliganlimit", ""));
        }
        if (info->FindAttribute("sidestrokes"))
            game.sideStrokes = SavedGame_ReadInt(*info, "sidestrokes", -1, 0, kSavedGameMaxStrokes);
        if (info->FindAttribute("hitter"))
            game.hitter = SavedGame_ReadInt(*info, "hitter", -1, 0, kMaxGamePlayers - 1);
        game.hasMasterDrag = info->FindAttribute("masterdrag") != nullptr;
        game.masterDrag = SavedGame_ReadFinite(*info, "masterdrag", 1.0f);
        game.counter = SavedGame_ReadInt(*info, "counter", 0, 0, kMaxGamePlayers);
    }
    bool outside = false;
    const Zek::CXmlNode* info = root->FindElement("info");
    game.hole = SavedHole(info, outside);
    if (outside)
        gLog.Warning("Saved game names hole %d: starting at hole 1", info->GetAttributeInt("hole", -1));
    if (const Zek::CXmlNode* holes = root->FindElement("holes"))
    {
        for (int h = 0; h < kSavedGameHoles; ++h)
        {
            char name[8];
            std::snprintf(name, sizeof(name), "h%d", h + 1);
            game.played[h] = holes->GetAttributeBool(name, false);
        }
    }
    // The players' elements as read, for the state before the hole's newest shot; and whether a player's hole was
    // read as not begun, which leaves no shot of it to take back.
    Zek::TArray<const Zek::CXmlNode*> read;
    bool notBegun = false;
    if (const Zek::CXmlNode* players = root->FindElement("players"))
    {
        int leftOut = 0;
        for (const Zek::CXmlNode* p = players->GetFirstChild(); p; p = p->GetNext())
        {
            if (p->GetKind() != Zek::XML_ELEMENT)
                continue;
            if (game.players.Count() >= kMaxGamePlayers)
            {
                ++leftOut;
                continue;
            }
            read.Add(p);
            SavedGamePlayer& player = game.players[game.players.Add(SavedGamePlayer())];
            player.name = Player_BoundName(p->GetAttribute("name", ""));
            player.tee = SavedGame_TeeFromName(p->GetAttribute("tee", "yellow"));
            player.next = p->GetAttributeBool("next", false);
            player.inHole = p->GetAttributeBool("inhole", false);
            player.mulligans = SavedGame_ReadInt(*p, "mulligans", 0, 0, kSavedGameMaxStrokes);
            player.leftHanded = std::strcmp(p->GetAttribute("hand", "right"), "left") == 0;
            player.clubDist = p->GetAttributeInt("clubdist", 0);
            // A count no hole has says nothing of where the player stands on it: his hole begins afresh, on his
            // tee, rather than from a count the game would make up.
            const char* unread = !ReadCount(*p, "shots", player.shots)        ? "shots"
                                 : !ReadCount(*p, "struck", player.holeShots) ? "struck"
                                                                              : nullptr;
            if (unread)
            {
                gLog.Warning("Saved game: <p %s=\"%s\"> is no count within 0..%d: player %d's hole is read as not "
                             "begun, his ball on his tee%s",
                             unread, SavedGame_LogText(p->GetAttribute(unread, "")).GetBuffer(), kSavedGameMaxStrokes,
                             game.players.Count(),
                             info && info->FindAttribute("turnbefore") ? ", and its last shot cannot be taken back"
                                                                       : "");
                player.shots = 0;
                player.holeShots = 0;
                player.inHole = false;
                notBegun = true;
            }
            else
            {
                if (!p->FindAttribute("struck"))
                    player.holeShots = player.shots;
                // A scramble's side plays the ball its first player's lie gives.
                const bool lieCounts = game.type != SAVEDGAME_SCRAMBLE || game.players.Count() == 1;
                player.placed = SavedGame_ReadPosition(
                    *p, "pos", kCourseMaxCoordinate,
                    lieCounts ? "the ball is put on the player's tee of the hole"
                              : "it is not read (the side plays the ball of its first player's lie)",
                    player.pos);
            }
            const Zek::CXmlNode* card = p->FindElement("scorecard");
            for (int k = 0; k < CompletedHoles(game.hole); ++k)
            {
                char name[16];
                std::snprintf(name, sizeof(name), "s%d", k);
                const int strokes = card ? card->GetAttributeInt(name, 0) : 0;
                player.strokes[k] = strokes >= 1 && strokes <= 10 ? strokes : 10;
                std::snprintf(name, sizeof(name), "h%d", k);
                player.holeScores[k] =
                    card ? SavedGame_ReadInt(*card, name, 0, -kSavedGameMaxStrokes, kSavedGameMaxStrokes) : 0;
            }
        }
        if (leftOut > 0)
            gLog.Warning("Saved game names %d players: the first %d are read, %d are left out",
                         kMaxGamePlayers + leftOut, kMaxGamePlayers, leftOut);
    }
    const int count = game.players.Count();
    if (info && info->FindAttribute("teeorder"))
        ReadTeeOrder(info->GetAttribute("teeorder", ""), count, game.teeOrder);
    if (!notBegun)
        game.before.Read(info, read);
    return true;
}

int SavedGame_ScrambleHitter(const int* strokes, int count)
{
    if (count <= 0)
        return 0;
    int hitter = count - 1;
    const int last = strokes[count - 1];
    for (int i = count - 2; i >= 0; --i)
    {
        if (strokes[i] > last)
        {
            hitter = i + 1;
            break;
        }
        if (strokes[i] == last)
            hitter = i;
    }
    return hitter;
}

bool SavedGame_WriteFile(const Zek::CStrL& text)
{
    const Zek::CStrL path = Zek::WritePath("lastgame.xml");
    return gFileWriter.Save(path.GetBuffer(), text.GetBuffer(), text.Length(), Zek::SAVE_DURABLE);
}

Zek::CStr RoundStats_DateText()
{
    LocalDateTime now;
    GetLocalDateTime(now);
    Zek::CStr date;
    date.Format("%02d-%02d-%d", now.day, now.month, now.year);
    return date;
}

bool RoundStats_Write(const char* folder, const char* date, const Zek::TArray<RoundStatsShot>& shots,
                      Zek::CStrL* writtenPath)
{
    Zek::CStrL base = Zek::MakeFolderPath(folder);
    CreateFolders(base.GetBuffer());
    base += "Stats_";
    base += date;
    Zek::CStrL path = base + ".json";
    for (int n = 2; Platform_GetPathKind(path.GetBuffer()) != PATH_NONE; ++n)
    {
        if (n > 999)
        {
            gLog.Warning("No free statistics file name for %s", date);
            return false;
        }
        path.Format("%s_%d.json", base.GetBuffer(), n);
    }

    cJSON* tree = cJSON_CreateObject();
    Json_AddString(tree, "dtRoundPlayed", date);
    cJSON* list = cJSON_AddArrayToObject(tree, "Shots");
    for (int i = 0; i < shots.Count(); ++i)
    {
        const RoundStatsShot& shot = shots[i];
        cJSON* item = cJSON_CreateObject();
        Json_AddInt(item, "HoleNumber", shot.hole);
        Json_AddInt(item, "ShotNumber", shot.shotNumber);
        Json_AddInt(item, "Club", shot.club);
        Json_AddString(item, "Surface", shot.surface.GetBuffer());
        Json_AddFloat(item, "Distance", shot.distance);
        Json_AddFloat(item, "CarryPosX", shot.carry.x);
        Json_AddFloat(item, "CarryPosY", shot.carry.y);
        Json_AddFloat(item, "CarryPosZ", shot.carry.z);
        Json_AddFloat(item, "PosX", shot.pos.x);
        Json_AddFloat(item, "PosY", shot.pos.y);
        Json_AddFloat(item, "PosZ", shot.pos.z);
        Json_AddFloat(item, "AimDir", shot.aim);
        Json_AddBool(item, "InHole", shot.inHole);
        Json_AddInt(item, "Reason", shot.reason);
        cJSON_AddItemToArray(list, item);
    }
    char* text = cJSON_Print(tree);
    cJSON_Delete(tree);
    if (!text)
        return false;
    const bool ok = Zek::SaveFile(path.GetBuffer(), text, static_cast<int>(std::strlen(text)), Zek::SAVE_DURABLE);
    cJSON_free(text);
    if (ok && writtenPath)
        *writtenPath = path;
    return ok;
}
