// TEMPORARY: see GolfLogicStandIns.h.
#include "game/golf/GolfLogicStandIns.h"

#include "game/shotinput/ClubTable.h"

#include "engine/core/Xml.h"

#include <cstring>

CPlayerRoster gPlayerRoster;
CourseData gCourse;
CGolfGameMode* gGolfGameMode = nullptr;
bool gOnlineLoggedIn = false;
bool gGreenGridVisible = false;

// Replaces the whole roster. Text without a players element leaves it empty with mCurrent at -1
// and still returns true, so callers must check the player count.
bool CPlayerRoster::Load(const char* text)
{
    Clear();
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.Parse(Zek::CStrL(text ? text : ""));
    const Zek::CXmlNode* players = root ? root->FindElement("players") : nullptr;
    for (const Zek::CXmlNode* p = players ? players->GetFirstChild() : nullptr; p; p = p->GetNext())
    {
        if (p->GetKind() != Zek::XML_ELEMENT)
            continue;
        // The reference is good only until the next Add, which may move the array.
        CGolfPlayer& player = mPlayers[mPlayers.Add(CGolfPlayer())];
        player.mName = p->GetAttribute("name", "");
        player.mIndex = mPlayers.Count() - 1;
        const char* tee = p->GetAttribute("tee", "yellow");
        // Tee slots are 0 red, 1 yellow, 2 white and 3 black; an absent or unknown name falls to
        // 1.
        player.mTee = !strcmp(tee, "red") ? 0 : !strcmp(tee, "black") ? 3 : !strcmp(tee, "white") ? 2 : 1;
        mTeeOrder.Add(player.mIndex);
    }
    // Balls are made once the array has its final size. The roster owns them, and Clear deletes
    // them.
    for (int i = 0; i < mPlayers.Count(); ++i)
        mPlayers[i].mBall = new CPlayerBall();
    mCurrent = mPlayers.Count() > 0 ? 0 : -1;
    return true;
}

// Each call allocates a new ball that the caller must delete or store in a roster player; the
// index plays no part.
CPlayerBall* Roster_NewBall(int)
{
    return new CPlayerBall();
}

void GolfLogic_SetGreenSpeed(int) {}

// A null player gives an empty text, so callers need no check of their own.
Zek::CStr HoleScoreTextOf(const CGolfPlayer* player, int par)
{
    return player ? ScoreTermText(player->mStrokes, par) : Zek::CStr();
}

float Scene_GetWaterLevel(const Zek::Vector3&)
{
    return -1000.0f;
}

bool StrokeReport_RequestMulligan(int, int, CGolfPlayer&)
{
    return false;
}

void ShotCamera_SetBall(CPlayerBall*) {}
void ShotCamera_SetMode(int, int) {}
void ShotCamera_Reset(int, int) {}
void ShotCamera_SetTopViewHeight(float) {}
void ShotCamera_LookAlongAim(float) {}
void ShotCamera_Place(const Zek::Vector3&, const Zek::Vector3&) {}
Zek::Vector3 ShotCamera_GetPosition()
{
    return Zek::Vector3(0.0f, 0.0f, 0.0f);
}

void CGolfLogic::ReportStroke(bool)
{
    if (!gOnlineLoggedIn)
        return;
}
