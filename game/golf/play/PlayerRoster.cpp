/*
 * Fills the game's roster from a set-up text, hands out the current player and club bags, and
 * frees the balls. Load appends all entries first and attaches balls and the current player once
 * the array has stopped growing; Clear empties the roster and also runs from the destructor. Load
 * reads gGolfSettings without a check, so the settings must exist before it is called.
 */
#include "game/golf/play/PlayerRoster.h"

#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "game/golf/course/CourseSettings.h"

CPlayerRoster gPlayerRoster;

Zek::CStr Player_BoundName(const char* name)
{
    if (!name)
        return Zek::CStr();
    // With 63 plain bytes and then a two-byte character, the count stops at 64, finds the
    // character's second byte there and steps back to 63, dropping the character whole.
    size_t length = 0;
    while (length < size_t(kPlayerNameMaxBytes) && name[length])
        ++length;
    // Cut before the character the bound falls into: a byte 10xxxxxx goes on a character begun before it.
    if (name[length])
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    Zek::CStr bounded;
    bounded.Assign(name, static_cast<int>(length));
    return bounded;
}

CGolfPlayer* GetCurrentPlayer()
{
    return gPlayerRoster.GetCurrentPlayer();
}

CPlayerRoster::~CPlayerRoster()
{
    Clear();
}

bool CPlayerRoster::Load(const char* setupXml)
{
    Zek::CXmlDocument doc;
    Zek::CXmlNode* root = doc.Parse(Zek::CStr(setupXml ? setupXml : ""));
    if (!root)
        gLog.Warning("The game set-up does not parse; the game has no players");

    const int first = mPlayers.Count();
    Zek::CXmlNode* players = root ? root->FindElement("players") : nullptr;
    const int listed = players ? players->CountElements() : 0;
    // Held at 0 so that a full roster never gives a negative count. With 60 players present and 10
    // listed, 4 play and 6 are left out.
    const int room = first < kMaxGamePlayers ? kMaxGamePlayers - first : 0;
    const int count = listed < room ? listed : room;
    if (count < listed)
        gLog.Warning("The game set-up names %d players: %d play, %d are left out", listed, count, listed - count);
    const bool pluginOptions = gGolfSettings->Hardware() == 2;
    for (int i = 0; i < count; ++i)
    {
        const Zek::CXmlNode* node = players->GetElement(i);
        CGolfPlayer& p = mPlayers[mPlayers.Add(CGolfPlayer())];
        p.name = Player_BoundName(node->GetAttribute("name", ""));
        p.uuid = node->GetAttribute("uuid", "");
        p.gameId = node->GetAttribute("gameid", "");
        p.index = i;
        const Zek::CStr tee(node->GetAttribute("tee", "yellow"));
        p.tee = tee == "red" ? TEE_RED : tee == "black" ? TEE_BLACK : tee == "white" ? TEE_WHITE : TEE_YELLOW;
        p.leftHanded = Zek::CStr(node->GetAttribute("hand", "right")) == "left" ? 1 : 0;
        p.clubDistTable = node->GetAttributeInt("clubdist", -1);
        if (p.clubDistTable < -1 || p.clubDistTable >= kClubDistanceTables)
        {
            gLog.Warning("Player \"%s\": no club distance table %d; the settings' table is used", p.name.GetBuffer(),
                         p.clubDistTable);
            p.clubDistTable = -1;
        }
        if (pluginOptions)
        {
            p.ballType = node->GetAttributeInt("BallType", 1);
            p.clubSet = node->GetAttributeInt("ClubSet", 1);
            p.shotShape = node->GetAttributeInt("ShotShape", 1);
        }
        mTeeOrder.Add(i);
    }
    // Set before the info element is looked for, so a set-up without one does not inherit the last
    // round's drag or game type.
    gMasterDrag = 1.0f;
    mGameType = "stroke";
    const Zek::CXmlNode* info = root ? root->FindElement("info") : nullptr;
    if (info)
    {
        mGameType = info->GetAttribute("type", "stroke");
        gCourse.mCourseName = info->GetAttribute("course", "coursename");
        // -1 means no factor was given: the altitude setting then decides, so a setting of 4 gives
        // 1 - 0.05 x 4 = 0.8.
        const float drag = info->GetAttributeFloat("master_drag", -1.0f);
        gMasterDrag = drag == -1.0f ? 1.0f - 0.05f * float(gGolfSettings->Altitude()) : drag;
    }
    const bool scramble = mGameType == "scramble";
    // A further scramble load keeps the side's ball, which players from the earlier load still
    // point to.
    if (scramble && !mScramble.ball)
        mScramble.ball = PlayerBall_New();

    // A scramble's players play the side's one ball by turns; everybody else plays a ball of his own.
    for (int i = first; i < mPlayers.Count(); ++i)
    {
        mPlayers[i].ball = scramble ? mScramble.ball : PlayerBall_New();
        mPlayers[i].holeResults[0] = 0;
    }
    // Appending moves the entries, so the current player is set after the last one.
    mCurrent = mPlayers.Count() ? &mPlayers[0] : nullptr;
    mNext = nullptr;
    mScramble.holeResults[0] = 0;
    mSnapshotCursor = 0;
    return true;
}

void CPlayerRoster::Clear()
{
    for (int i = 0; i < mPlayers.Count(); ++i)
    {
        // The side's ball is freed once, with the side.
        if (mPlayers[i].ball != mScramble.ball)
            PlayerBall_Delete(mPlayers[i].ball);
        mPlayers[i].ball = nullptr;
    }
    // Freed after the loop, which compares against this pointer; the reset below drops it, so a
    // repeated Clear, such as the destructor's, frees nothing twice.
    PlayerBall_Delete(mScramble.ball);
    // The side's scores are the round's: the next round starts its row empty.
    mScramble = CGolfPlayer();
    mPlayers.Clear();
    mTeeOrder.Clear();
    mTeeOrderPos = 0;
    mSnapshots.Clear();
    mSnapshotCursor = 0;
    mCurrent = nullptr;
    mNext = nullptr;
}

const ClubBag& PlayerRoster_GetBag(const CGolfPlayer& player)
{
    if (player.index >= 0 && player.index < kClubBagCount)
        return gClubBags[player.index];
    // Static because the caller gets a reference that must outlive this call; each call writes the
    // same rows again, so bags handed out earlier keep their contents.
    static ClubBag standard;
    static const int kRows[kClubBagSize] = {0, 2, 4, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, kClubPutter};
    standard.count = kClubBagSize;
    for (int i = 0; i < kClubBagSize; ++i)
        standard.clubs[i] = &gClubTable[kRows[i]];
    return standard;
}
