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

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const char* const kTypeNames[] = {"stroke", "match", "scramble"};
const char* const kTeeNames[] = {"red", "yellow", "white", "black"};
const char* const kHandNames[] = {"right", "left"};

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

namespace
{
// The lines one reading of a saved text may give, for the whole file: one edited (or spoilt) all over tells its
// first faults one by one and counts the rest in one line, not a line for each of thousands of values.
constexpr int kSavedGameLinesTold = 32;

// The budget of the reading under way on this thread, while ParseSaved reads; its closing line counts what it held
// back.
class ToldBudget
{
public:
    explicit ToldBudget(bool tell) : mTell(tell), mOuter(sCurrent) { sCurrent = this; }
    ~ToldBudget()
    {
        sCurrent = mOuter;
        if (mTell && mHeldBack > 0)
            gLog.Warning("Saved game: %d more of its values are not read as written; only the first %d are told",
                         mHeldBack, kSavedGameLinesTold);
    }
    ToldBudget(const ToldBudget&) = delete;
    ToldBudget& operator=(const ToldBudget&) = delete;

    // Whether a line may be told now; false counts it as held back.
    static bool Spend()
    {
        if (!sCurrent)
            return true;
        if (sCurrent->mTold < kSavedGameLinesTold)
        {
            ++sCurrent->mTold;
            return true;
        }
        ++sCurrent->mHeldBack;
        return false;
    }

private:
    bool mTell;
    ToldBudget* mOuter;
    int mTold = 0;
    int mHeldBack = 0;
    static thread_local ToldBudget* sCurrent;
};
thread_local ToldBudget* ToldBudget::sCurrent = nullptr;

// Every line the reading of a saved game gives goes through here: told, within the reading's budget, or left
// unsaid where the menu checks a saved round before the round reads it for real (which tells them then).
void Tell(bool tell, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Tell(bool tell, const char* format, ...)
{
    if (!tell || !ToldBudget::Spend())
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    gLog.Warning("%s", line);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char* SkipBlanks(const char* p)
{
    while (IsBlank(*p))
        ++p;
    return p;
}

// A decimal number (a sign, digits, a point, an exponent) and nothing after it but blanks. Not the words, "nan",
// "inf" or hexadecimal forms a C reader also takes, nor the 0 it makes of a word.
bool ParseDecimal(const char* text, double& value)
{
    const char* p = SkipBlanks(text);
    const char* end = p;
    while (*end && std::strchr("+-.0123456789eE", *end))
        ++end;
    char token[64];
    if (end == p || *SkipBlanks(end) || end - p >= static_cast<long>(sizeof(token)))
        return false;
    std::memcpy(token, p, static_cast<size_t>(end - p));
    token[end - p] = 0;
    char* stop = nullptr;
    value = std::strtod(token, &stop);
    return *stop == 0;
}

// A whole number (a sign and digits) and nothing after it but blanks. One past a long long's range reads as its
// end, which every bound of a saved game then clamps.
bool ParseWhole(const char* text, long long& value)
{
    const char* p = SkipBlanks(text);
    const char* digits = p + (*p == '+' || *p == '-' ? 1 : 0);
    const char* end = digits;
    while (*end >= '0' && *end <= '9')
        ++end;
    if (end == digits || *SkipBlanks(end))
        return false;
    value = std::strtoll(p, nullptr, 10);
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The eight hex digits of a float's bits as the document writes them, least significant byte first. Stops at the
// first byte that is no digit, so never reads past the text's end.
bool ParseFloatBits(const char* p, float& value)
{
    uint32_t bits = 0;
    for (int byte = 0; byte < 4; ++byte)
    {
        const int hi = HexValue(p[byte * 2]);
        if (hi < 0)
            return false;
        const int lo = HexValue(p[byte * 2 + 1]);
        if (lo < 0)
            return false;
        bits |= static_cast<uint32_t>(hi * 16 + lo) << (byte * 8);
    }
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

// How far a decimal written with its digits may lie from the value it shows: half its last digit.
double ShownPrecision(const char* text)
{
    const char* p = SkipBlanks(text);
    int decimals = 0;
    const char* point = std::strchr(p, '.');
    const char* exponent = std::strpbrk(p, "eE");
    if (point && (!exponent || point < exponent))
        for (const char* d = point + 1; *d >= '0' && *d <= '9'; ++d)
            ++decimals;
    const long scale = exponent ? std::strtol(exponent + 1, nullptr, 10) : 0;
    return 0.5 * std::pow(10.0, static_cast<double>(scale - decimals));
}

enum FloatText
{
    FLOATTEXT_READ,
    FLOATTEXT_NONE,    // no number in a form the document writes
    FLOATTEXT_EDITED,  // the exact form with a decimal beside it that does not show it
};

// A float in the forms the document writes (the exact form: "0x" and the eight digits of its bits, "0x0" for
// zero, or the eight digits alone before a blank; each may be followed by a blank and the decimal shown for the
// reader) or a decimal; blanks around it. A word in place of either is no number. The decimal beside the exact
// form is the one number a player can read and edit: one that does not show the bits (beyond its own last digit,
// and the float's) was edited, and which of the two the player meant cannot be told.
FloatText ParseFloatText(const char* text, float& value)
{
    const char* p = SkipBlanks(text);
    const char* after = nullptr;
    if (p[0] == '0' && p[1] == 'x' && ParseFloatBits(p + 2, value))
        after = p + 10;
    else if (p[0] == '0' && p[1] == 'x' && p[2] == '0' && (p[3] == 0 || IsBlank(p[3])))
    {
        value = 0.0f;
        after = p + 3;
    }
    else if (ParseFloatBits(p, value) && IsBlank(p[8]) && *SkipBlanks(p + 8))
        after = p + 8;
    if (after)
    {
        if (*after != 0 && !IsBlank(*after))
            return FLOATTEXT_NONE;
        if (*SkipBlanks(after) == 0)
            return FLOATTEXT_READ;
        double shown = 0.0;
        if (!ParseDecimal(after, shown))
            return FLOATTEXT_NONE;
        const double exact = static_cast<double>(value);
        // A value that is no number is refused as such whatever is shown beside it.
        const bool shows =
            !std::isfinite(exact) ||
            (std::isfinite(shown) && std::fabs(shown - exact) <= ShownPrecision(after) + std::fabs(exact) * 1e-7);
        return shows ? FLOATTEXT_READ : FLOATTEXT_EDITED;
    }
    double decimal = 0.0;
    if (!ParseDecimal(p, decimal))
        return FLOATTEXT_NONE;
    value = static_cast<float>(decimal);
    return FLOATTEXT_READ;
}

// "true" or "false" (in any case), "1" or "0", as the document writes a bool; blanks around it.
bool ParseBool(const char* text, bool& value)
{
    const char* p = SkipBlanks(text);
    const char* end = p;
    while (*end && !IsBlank(*end))
        ++end;
    if (*SkipBlanks(end))
        return false;
    const auto is = [p, end](const char* word)
    {
        const char* w = word;
        for (const char* c = p; c < end; ++c, ++w)
            if (!*w || std::tolower(static_cast<unsigned char>(*c)) != *w)
                return false;
        return *w == 0;
    };
    if (is("1") || is("true"))
        value = true;
    else if (is("0") || is("false"))
        value = false;
    else
        return false;
    return true;
}

int ReadIntAs(bool tell, const Zek::CXmlNode& node, const char* attribute, int def, int lo, int hi)
{
    if (!node.FindAttribute(attribute))
        return def;
    const char* text = node.GetAttribute(attribute, "");
    long long value = 0;
    if (!ParseWhole(text, value))
    {
        Tell(tell, "Game file: <%s %s=\"%s\"> is not a whole number; %d is used", node.GetName(), attribute,
             SavedGame_LogText(text).GetBuffer(), def);
        return def;
    }
    if (value >= lo && value <= hi)
        return static_cast<int>(value);
    const int clamped = value < lo ? lo : hi;
    Tell(tell, "Game file: <%s %s=\"%s\"> is outside %d..%d; %d is used", node.GetName(), attribute,
         SavedGame_LogText(text).GetBuffer(), lo, hi, clamped);
    return clamped;
}

float ReadFiniteAs(bool tell, const Zek::CXmlNode& node, const char* attribute, float def)
{
    if (!node.FindAttribute(attribute))
        return def;
    const char* text = node.GetAttribute(attribute, "");
    float value = 0.0f;
    const FloatText read = ParseFloatText(text, value);
    if (read == FLOATTEXT_READ && std::isfinite(value))
        return value;
    if (read == FLOATTEXT_EDITED)
        Tell(tell, "Game file: <%s %s=\"%s\"> shows a decimal that is not its exact value (%g); %g is used",
             node.GetName(), attribute, SavedGame_LogText(text).GetBuffer(), static_cast<double>(value), def);
    else
        Tell(tell, "Game file: <%s %s=\"%s\"> is not a number; %g is used", node.GetName(), attribute,
             SavedGame_LogText(text).GetBuffer(), def);
    return def;
}

bool ReadBoolAs(bool tell, const Zek::CXmlNode& node, const char* attribute, bool def)
{
    if (!node.FindAttribute(attribute))
        return def;
    const char* text = node.GetAttribute(attribute, "");
    bool value = def;
    if (ParseBool(text, value))
        return value;
    Tell(tell, "Game file: <%s %s=\"%s\"> is neither true nor false; %s is used", node.GetName(), attribute,
         SavedGame_LogText(text).GetBuffer(), def ? "true" : "false");
    return def;
}

bool IsPositionSeparator(char c)
{
    return IsBlank(c) || c == ',';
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

bool ReadPositionAs(bool tell, const Zek::CXmlNode& node, const char* attribute, float limit, const char* without,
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
    Tell(tell, "Game file: <%s %s=\"%s\"> is %s; %s", node.GetName(), attribute, SavedGame_LogText(text).GetBuffer(),
         numbers ? "beyond any course" : "not a position (three finite numbers)", without);
    return false;
}
}  // namespace

int SavedGame_ReadInt(const Zek::CXmlNode& node, const char* attribute, int def, int lo, int hi)
{
    return ReadIntAs(true, node, attribute, def, lo, hi);
}

float SavedGame_ReadFinite(const Zek::CXmlNode& node, const char* attribute, float def)
{
    return ReadFiniteAs(true, node, attribute, def);
}

bool SavedGame_ReadPosition(const Zek::CXmlNode& node, const char* attribute, float limit, const char* without,
                            Zek::Vector3& position)
{
    return ReadPositionAs(true, node, attribute, limit, without, position);
}

namespace
{
// A whole number within lo..hi; missing: def. Without a line: the caller tells what a refusal means.
bool ReadWhole(const Zek::CXmlNode& node, const char* attribute, int lo, int hi, int def, int& value)
{
    value = def;
    if (!node.FindAttribute(attribute))
        return true;
    long long read = 0;
    if (!ParseWhole(node.GetAttribute(attribute, ""), read) || read < lo || read > hi)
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

// The line of the state before the newest shot refused for one of its attributes, naming it as the file gives it.
void RefuseBefore(bool tell, const Zek::CXmlNode& node, const char* attribute, const char* what)
{
    if (node.FindAttribute(attribute))
        Tell(tell, "Saved game: <%s %s=\"%s\"> %s; the last shot cannot be taken back", node.GetName(), attribute,
             SavedGame_LogText(node.GetAttribute(attribute, "")).GetBuffer(), what);
    else
        Tell(tell, "Saved game: <%s> without \"%s\" %s; the last shot cannot be taken back", node.GetName(), attribute,
             what);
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

namespace
{
// The penalty one shot can draw: a stroke for water, out of bounds or an unplayable lie.
constexpr int kShotPenaltyStrokes = 1;
// How far, in metres, putting a ball at rest down for its player's turn may move it up or down: the put-down looks
// for the ground under the ball within five metres, and a ball at rest lies on ground.
constexpr float kPutDownHeight = 5.0f;

// Places as a round writes them (three decimals), or as a hand edit spells them otherwise: the same to a centimetre;
// over the ground only (height aside) when so asked.
bool SamePlace(const Zek::Vector3& a, const Zek::Vector3& b, bool overTheGround = false)
{
    return std::fabs(a.x - b.x) < 0.01f && (overTheGround || std::fabs(a.y - b.y) < 0.01f) &&
           std::fabs(a.z - b.z) < 0.01f;
}

// Whether the state read (every saved player as he stood when the hole's newest shot was struck, by striker) can
// be the one that shot was struck from, given the hole as the same text saves it: a mulligan puts every player
// back to it, so anything but the shot itself that it changed would be changed by the mulligan too. Every other
// player stands as saved (his strokes, shots, share and holing, his lie; in a scramble the side's strokes and ball
// are every player's, the striker's), and the striker's state comes before his saved one: no more strokes or shots,
// fewer strokes when he has struck since, at most one shot back (with its penalty, or its putts or pick-up when it
// holed the ball), and holed only as he still is. The one move besides the shot is the turn's own: the player whose
// turn it now is ("next") had his ball put down for it, onto the ground under it, or onto his tee when he has no
// stroke on the hole (from wherever it waited, the last hole's cup say); the ball put on his tee from elsewhere, or
// one the file has far above or below the ground it was put down on (told), is taken back to where the file saves
// it now. One line names the first attribute that does not agree (a lie already refused as a "pos" was told there).
bool BeforeAgreesWithTheHole(bool tell, Zek::TArray<SavedPlayerBefore>& before, int striker, const SavedGame& game,
                             const Zek::TArray<const Zek::CXmlNode*>& saved)
{
    const bool scramble = game.type == SAVEDGAME_SCRAMBLE;
    // The side's strokes as the resume takes them: those saved, or in a file without them, the sum of the shares.
    int sideStrokes = game.sideStrokes;
    if (scramble && sideStrokes < 0)
    {
        sideStrokes = 0;
        for (int i = 0; i < game.players.Count(); ++i)
            sideStrokes += game.players[i].shots;
    }
    const char* const strokesNamed = scramble ? "sidestrokes" : "shots";
    const SavedPlayerBefore& struck = before[striker];
    Zek::CStr what;
    for (int i = 0; i < before.Count(); ++i)
    {
        const Zek::CXmlNode& p = *saved[i];
        const SavedPlayerBefore& b = before[i];
        const SavedGamePlayer& s = game.players[i];
        const int strokes = scramble ? sideStrokes : s.shots;
        const int share = scramble ? s.shots : 0;
        if (i != striker)
        {
            // What the file saves of him after the shot, or of the striker before it where that is everyone's.
            const char* refused = nullptr;
            if (scramble ? b.strokes != struck.strokes : b.strokes != strokes)
            {
                refused = "strokesbefore";
                if (scramble)
                    what.Format("is not the side's strokes before the shot as the striker's (%d)", struck.strokes);
                else
                    what.Format("does not agree with player %d's hole as saved (shots %d)", i + 1, strokes);
            }
            else if (b.shots != s.holeShots)
            {
                refused = "struckbefore";
                what.Format("does not agree with player %d's hole as saved (struck %d)", i + 1, s.holeShots);
            }
            else if (scramble && b.side != share)
            {
                refused = "sidebefore";
                what.Format("does not agree with player %d's share as saved (shots %d)", i + 1, share);
            }
            else if (b.inHole != s.inHole)
            {
                refused = "holedbefore";
                what.Format("does not agree with player %d's hole as saved (inhole %s)", i + 1,
                            s.inHole ? "true" : "false");
            }
            else if (scramble ? !SamePlace(b.lie, struck.lie)
                              : s.placed && !(s.next && b.strokes == 0) && !SamePlace(b.lie, s.pos, s.next))
            {
                refused = "liebefore";
                const Zek::Vector3& at = scramble ? struck.lie : s.pos;
                what.Format("is not where player %d's ball lies as saved (%s %.3f %.3f %.3f)", i + 1,
                            scramble ? "the side's ball before the shot" : "pos", at.x, at.y, at.z);
            }
            if (!refused && !scramble && !s.placed)
            {
                // His ball goes on his tee: where the file has him before the shot cannot be checked against it.
                if (!p.FindAttribute("pos"))
                    RefuseBefore(tell, p, "liebefore", "cannot be checked: the player keeps no \"pos\"");
                return false;
            }
            if (refused)
            {
                RefuseBefore(tell, p, refused, what.GetBuffer());
                return false;
            }
            // Put on his tee from elsewhere, the ball is taken back no further than to his tee.
            if (!scramble && s.next && b.strokes == 0 && !SamePlace(b.lie, s.pos, true))
                before[i].lie = s.pos;
            // Put down from where it came to rest, on the ground, it never moved far: a height only the file gives
            // would lift it off the ground the mulligan leaves it on, and away from the pin it is measured to.
            if (!scramble && s.next && b.strokes > 0 && std::fabs(b.lie.y - s.pos.y) > kPutDownHeight)
            {
                Tell(tell,
                     "Saved game: <p liebefore=\"%s\"> is not on the ground under player %d's ball as saved (pos "
                     "%.3f %.3f %.3f); it is taken back to there",
                     SavedGame_LogText(p.GetAttribute("liebefore", "")).GetBuffer(), i + 1, s.pos.x, s.pos.y, s.pos.z);
                before[i].lie = s.pos;
            }
            continue;
        }
        what.Format("is not before player %d's shot as saved (%s %d, struck %d%s)", i + 1, strokesNamed, strokes,
                    s.holeShots, s.inHole ? ", holed" : "");
        const char* refused = nullptr;
        // One mulligan takes back one shot, with the penalty it drew; a ball it holed may have had its putts or
        // its pick-up counted with it. Strokes without a shot (a concession's) are taken back by none.
        const bool oneShot = b.shots == s.holeShots - 1;
        if (b.strokes > strokes || (b.shots < s.holeShots && b.strokes == strokes))
            refused = "strokesbefore";
        else if (b.shots > s.holeShots)
            refused = "struckbefore";
        else if (b.shots < s.holeShots - 1)
        {
            refused = "struckbefore";
            what.Format("is more than one shot before player %d's as saved (struck %d)", i + 1, s.holeShots);
        }
        else if (oneShot && !s.inHole && strokes - b.strokes > 1 + kShotPenaltyStrokes)
        {
            refused = "strokesbefore";
            what.Format("is more than one shot and its penalty before player %d's strokes as saved (%s %d)", i + 1,
                        strokesNamed, strokes);
        }
        else if (scramble && b.side > share)
            refused = "sidebefore";
        else if (b.inHole &&
                 (!s.inHole || b.strokes != strokes || b.shots != s.holeShots || (scramble && b.side != share)))
            refused = "holedbefore";
        if (refused)
        {
            RefuseBefore(tell, p, refused, what.GetBuffer());
            return false;
        }
    }
    return true;
}
}  // namespace

void SavedShotBefore::Read(const Zek::CXmlNode* info, const Zek::TArray<const Zek::CXmlNode*>& saved,
                           const SavedGame& game, bool tell)
{
    Clear();
    if (!info || !info->FindAttribute("turnbefore"))
        return;
    const int count = saved.Count();
    int named = -1;
    if (!ReadWhole(*info, "turnbefore", 0, count - 1, -1, named))
    {
        Tell(tell, "Saved game: <info turnbefore=\"%s\"> names no player of the %d; its last shot cannot be taken back",
             SavedGame_LogText(info->GetAttribute("turnbefore", "")).GetBuffer(), count);
        return;
    }
    int atTurn = 0;
    if (!ReadWhole(*info, "counterbefore", 0, kMaxGamePlayers, 0, atTurn))
    {
        RefuseBefore(tell, *info, "counterbefore", "is no player-order count");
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
            Tell(tell,
                 "Saved game: player %d keeps no place before the last shot (\"liebefore\"); the shot cannot be taken "
                 "back",
                 i + 1);
            return;
        }
        if (!ReadPositionAs(tell, p, "liebefore", kCourseMaxCoordinate, "the last shot cannot be taken back", b.lie))
            return;
        static const char* const kCounts[] = {"strokesbefore", "struckbefore", "sidebefore"};
        int* const counts[] = {&b.strokes, &b.shots, &b.side};
        for (int k = 0; k < 3; ++k)
        {
            if (!ReadCount(p, kCounts[k], *counts[k]))
            {
                RefuseBefore(tell, p, kCounts[k], "is no count within 0..99");
                return;
            }
        }
        if (p.FindAttribute("holedbefore") && !ParseBool(p.GetAttribute("holedbefore", ""), b.inHole))
        {
            RefuseBefore(tell, p, "holedbefore", "is neither true nor false");
            return;
        }
    }
    if (!BeforeAgreesWithTheHole(tell, read, named, game, saved))
        return;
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
// One of the words the game writes for an attribute, by index; missing: def. Any other word is told.
int ReadWordAs(bool tell, const Zek::CXmlNode& node, const char* attribute, const char* const* words, int count,
               int def)
{
    if (!node.FindAttribute(attribute))
        return def;
    const char* text = node.GetAttribute(attribute, "");
    Zek::CStr listed;
    for (int i = 0; i < count; ++i)
    {
        if (std::strcmp(text, words[i]) == 0)
            return i;
        listed += i > 0 ? ", " : "";
        listed += words[i];
    }
    Tell(tell, "Game file: <%s %s=\"%s\"> is none of %s; %s is used", node.GetName(), attribute,
         SavedGame_LogText(text).GetBuffer(), listed.GetBuffer(), words[def]);
    return def;
}

// A player's club distance table as the set-up takes it (-1 the settings' table, or one of the club table's
// columns); missing: 0. Any other is told, as the set-up tells it, and 0 is used.
int ReadClubDistance(bool tell, const Zek::CXmlNode& p)
{
    const int table = ReadIntAs(tell, p, "clubdist", 0, INT_MIN, INT_MAX);
    if (table >= -1 && table < kClubDistanceTables)
        return table;
    Tell(tell, "Game file: <p clubdist=\"%s\"> names no club distance table (-1..%d); 0 is used",
         SavedGame_LogText(p.GetAttribute("clubdist", "")).GetBuffer(), kClubDistanceTables - 1);
    return 0;
}

// The round's air-drag factor as the game gives it (kMasterDragLeast..kMasterDragMost, to the rounding of the
// steps that make it); missing: 1. Any other would fly every ball of the round in air no course has: a factor
// far out turns the flight to no number at all.
float ReadMasterDrag(bool tell, const Zek::CXmlNode& info)
{
    const float drag = ReadFiniteAs(tell, info, "masterdrag", 1.0f);
    const float slack = 0.001f;
    if (drag >= kMasterDragLeast - slack && drag <= kMasterDragMost + slack)
        return drag;
    Tell(tell, "Game file: <info masterdrag=\"%s\"> is no air-drag factor of a round (%g..%g); 1 is used",
         SavedGame_LogText(info.GetAttribute("masterdrag", "")).GetBuffer(), static_cast<double>(kMasterDragLeast),
         static_cast<double>(kMasterDragMost));
    return 1.0f;
}

// The saved tee order: every one of the count players once, by index. Anything else is not read (logged): the
// players then tee off in their saved order.
void ReadTeeOrder(bool tell, const char* text, int count, Zek::TArray<int>& order)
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
    Tell(tell, "Saved game: <info teeorder=\"%s\"> is no order of its %d players; they tee off in their saved order",
         SavedGame_LogText(text).GetBuffer(), count);
    order.Clear();
}

// Reads a saved text as SavedGame_Parse tells it, its lines told or not (tell). named: the players the text names,
// those left out past the limit too.
bool ParseSaved(const char* text, SavedGame& game, bool tell, int& named)
{
    const ToldBudget budget(tell);
    game = SavedGame();
    named = 0;
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.Parse(Zek::CStrL(text ? text : ""));
    if (!root)
    {
        Tell(tell, "Saved game does not parse: %s", doc.GetError() ? doc.GetError() : "no root element");
        return false;
    }
    const Zek::CXmlNode* info = root->FindElement("info");
    if (info)
    {
        game.type = ReadWordAs(tell, *info, "type", kTypeNames, 3, SAVEDGAME_STROKE);
        game.course = info->GetAttribute("course", "coursename");
        game.par = ReadIntAs(tell, *info, "par", 0, 0, kSavedGameMaxStrokes);
        game.gimme = ReadFiniteAs(tell, *info, "gimmie", 3.0f);
        game.pinSeed = ReadIntAs(tell, *info, "pinseed", -1, INT_MIN, INT_MAX);
        if (info->FindAttribute("mulliganlimit"))
        {
            // Only a count the round options give: any other would be a choice the round never made.
            const char* written = info->GetAttribute("mulliganlimit", "");
            long long limit = 0;
            game.hasMulliganLimit = ParseWhole(written, limit) && limit >= -1 && limit <= 10 &&
                                    SavedGame_MulliganChoice(static_cast<int>(limit)) >= 0;
            if (game.hasMulliganLimit)
                game.mulliganLimit = static_cast<int>(limit);
            else
                Tell(tell,
                     "Saved game: <info mulliganlimit=\"%s\"> is no choice of the round options; the options' "
                     "choice stands",
                     SavedGame_LogText(written).GetBuffer());
        }
        if (info->FindAttribute("sidestrokes"))
            game.sideStrokes = ReadIntAs(tell, *info, "sidestrokes", -1, 0, kSavedGameMaxStrokes);
        game.hasMasterDrag = info->FindAttribute("masterdrag") != nullptr;
        game.masterDrag = ReadMasterDrag(tell, *info);
        game.counter = ReadIntAs(tell, *info, "counter", 0, 0, kMaxGamePlayers);
    }
    const Zek::CXmlNode* holes = root->FindElement("holes");
    int firstPlayed = 0;
    for (int h = 0; holes && h < kSavedGameHoles; ++h)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "h%d", h + 1);
        game.played[h] = ReadBoolAs(tell, *holes, name, false);
        if (game.played[h] && firstPlayed == 0)
            firstPlayed = h + 1;
    }
    // The hole: missing (or -1) is the first; one that is none of a round's is refused for the first the round
    // plays, where a new round would start.
    long long hole = 1;
    if (info && info->FindAttribute("hole"))
    {
        const char* written = info->GetAttribute("hole", "");
        const int start = firstPlayed > 0 ? firstPlayed : 1;
        if (!ParseWhole(written, hole))
        {
            Tell(tell, "Game file: <info hole=\"%s\"> is not a whole number; %d is used",
                 SavedGame_LogText(written).GetBuffer(), start);
            hole = start;
        }
        else if (hole != -1 && (hole < 1 || hole > kSavedGameHoles + 1))
        {
            Tell(tell, "Saved game names hole %lld: starting at hole %d (<info hole=\"%s\"> is outside 1..%d)", hole,
                 start, SavedGame_LogText(written).GetBuffer(), kSavedGameHoles + 1);
            hole = start;
        }
    }
    game.hole = hole == -1 ? 1 : static_cast<int>(hole);
    // The players stand on the hole the file names, their strokes on it the round's: the hole is played, whatever
    // its flag says, rather than the round going on over a hole none of it counts.
    if (firstPlayed > 0 && game.hole <= kSavedGameHoles && !game.played[game.hole - 1])
    {
        Tell(tell, "Saved game: hole %d, the round's current one, is none <holes> plays; it is played", game.hole);
        game.played[game.hole - 1] = true;
    }
    // The player the file names as the striker of the hole's newest shot: every other player's lie must read for
    // that shot to be taken back (SavedShotBefore::Read), which his lie's line then says.
    const bool keepsBefore = info && info->FindAttribute("turnbefore");
    long long striker = -1;
    if (keepsBefore && !ParseWhole(info->GetAttribute("turnbefore", ""), striker))
        striker = -1;
    // The players' elements as read, for the state before the hole's newest shot; and whether a player's hole was
    // read as not begun, which leaves no shot of it to take back.
    Zek::TArray<const Zek::CXmlNode*> read;
    bool notBegun = false;
    if (const Zek::CXmlNode* players = root->FindElement("players"))
    {
        for (const Zek::CXmlNode* p = players->GetFirstChild(); p; p = p->GetNext())
        {
            if (p->GetKind() != Zek::XML_ELEMENT)
                continue;
            ++named;
            if (game.players.Count() >= kMaxGamePlayers)
                continue;
            read.Add(p);
            SavedGamePlayer& player = game.players[game.players.Add(SavedGamePlayer())];
            player.name = Player_BoundName(p->GetAttribute("name", ""));
            player.tee = ReadWordAs(tell, *p, "tee", kTeeNames, 4, TEE_YELLOW);
            player.next = ReadBoolAs(tell, *p, "next", false);
            player.inHole = ReadBoolAs(tell, *p, "inhole", false);
            player.mulligans = ReadIntAs(tell, *p, "mulligans", 0, 0, kSavedGameMaxMulligans);
            player.leftHanded = ReadWordAs(tell, *p, "hand", kHandNames, 2, 0) == 1;
            player.clubDist = ReadClubDistance(tell, *p);
            // A count no hole has says nothing of where the player stands on it: his hole begins afresh, on his
            // tee, rather than from a count the game would make up. In a scramble it is his share of the side's
            // strokes, which the side keeps itself ("sidestrokes"), with its ball and its holing: only his share
            // and shots are read as none.
            const bool sideKeepsItsHole = game.type == SAVEDGAME_SCRAMBLE && game.sideStrokes >= 0;
            const char* unread = !ReadCount(*p, "shots", player.shots)        ? "shots"
                                 : !ReadCount(*p, "struck", player.holeShots) ? "struck"
                                                                              : nullptr;
            if (unread)
            {
                Tell(tell, "Saved game: <p %s=\"%s\"> is no count within 0..%d: player %d's %s%s", unread,
                     SavedGame_LogText(p->GetAttribute(unread, "")).GetBuffer(), kSavedGameMaxStrokes,
                     game.players.Count(),
                     sideKeepsItsHole ? "share of the side's strokes and his shots are read as none"
                                      : "hole is read as not begun, his ball on his tee",
                     keepsBefore ? ", and its last shot cannot be taken back" : "");
                player.shots = 0;
                player.holeShots = 0;
                player.inHole = sideKeepsItsHole && player.inHole;
                notBegun = true;
            }
            else if (!p->FindAttribute("struck"))
                player.holeShots = player.shots;
            if (!unread || sideKeepsItsHole)
            {
                // A scramble's side plays the ball its first player's lie gives. A player who did not strike the
                // hole's newest shot stands where he stood when it was struck: without his lie that shot is not
                // taken back, as it would move his ball.
                const bool lieCounts = game.type != SAVEDGAME_SCRAMBLE || game.players.Count() == 1;
                const bool standsForBefore =
                    keepsBefore && game.type != SAVEDGAME_SCRAMBLE && game.players.Count() - 1 != striker;
                player.placed = ReadPositionAs(
                    tell, *p, "pos", kCourseMaxCoordinate,
                    !lieCounts        ? "it is not read (the side plays the ball of its first player's lie)"
                    : standsForBefore ? "the ball is put on the player's tee of the hole, and the last shot cannot be "
                                        "taken back"
                                      : "the ball is put on the player's tee of the hole",
                    player.pos);
            }
            const Zek::CXmlNode* card = p->FindElement("scorecard");
            for (int k = 0; k < CompletedHoles(game.hole); ++k)
            {
                char name[16];
                std::snprintf(name, sizeof(name), "s%d", k);
                const int strokes = card ? ReadIntAs(tell, *card, name, 10, INT_MIN, INT_MAX) : 10;
                player.strokes[k] = strokes >= 1 && strokes <= 10 ? strokes : 10;
                std::snprintf(name, sizeof(name), "h%d", k);
                player.holeScores[k] =
                    card ? ReadIntAs(tell, *card, name, 0, -kSavedGameMaxStrokes, kSavedGameMaxStrokes) : 0;
            }
        }
        if (named > kMaxGamePlayers)
            Tell(tell, "Saved game names %d players: the first %d are read, %d are left out", named, kMaxGamePlayers,
                 named - kMaxGamePlayers);
    }
    const int count = game.players.Count();
    if (info && info->FindAttribute("hitter") && !ReadWhole(*info, "hitter", 0, count - 1, -1, game.hitter))
    {
        Tell(tell, "Saved game: <info hitter=\"%s\"> names no player of the %d; the players' shares give the hitter",
             SavedGame_LogText(info->GetAttribute("hitter", "")).GetBuffer(), count);
        game.hitter = -1;
    }
    if (info && info->FindAttribute("teeorder"))
        ReadTeeOrder(tell, info->GetAttribute("teeorder", ""), count, game.teeOrder);
    if (!notBegun)
        game.before.Read(info, read, game, tell);
    return true;
}
}  // namespace

bool SavedGame_Parse(const char* text, SavedGame& game)
{
    int named = 0;
    return ParseSaved(text, game, true, named);
}

bool SavedGame_Summarize(const char* text, SavedGameSummary& summary)
{
    summary = SavedGameSummary();
    SavedGame game;
    int named = 0;
    if (!ParseSaved(text, game, false, named))
        return false;
    summary.course = game.course;
    summary.hole = game.hole;
    summary.players = named;
    // Every player has finished the hole: the round goes on at the next hole it plays, and is over after the
    // last.
    bool finished = game.players.Count() > 0;
    for (int i = 0; i < game.players.Count(); ++i)
        finished = finished && game.players[i].inHole;
    if (finished && game.hole <= kSavedGameHoles)
    {
        int next = kSavedGameHoles + 1;
        for (int h = game.hole + 1; h <= kSavedGameHoles && next > kSavedGameHoles; ++h)
            if (game.played[h - 1])
                next = h;
        summary.over = next > kSavedGameHoles;
    }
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
