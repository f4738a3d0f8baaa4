/*
 * Holds the pointer through which golf play reaches its HUD, and the bodies of the HUD that writes
 * calls down as text. Each recorder method here, apart from the frame lookup and the two that work
 * on the list itself, formats its arguments into one line through Record, which appends it to
 * mCalls. Some methods also store what they were given, so the getters answer from the latest
 * call. Calls the recorder does not override fall through to the silent HUD and leave no line.
 */
#include "game/golf/play/GolfHud.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "engine/core/Color.h"
#include "engine/gui/Gui.h"
#include "game/golf/course/CourseSettings.h"

namespace
{
CGolfHudSilent gSilentHud;

// A null passed to printf's %s is undefined behaviour, so text that may be null goes through here
// first.
const char* Text(const char* text)
{
    return text ? text : "(null)";
}
}  // namespace

// Initialised with a constant address, so the pointer is already set before any dynamic
// initialisation runs.
CGolfHud* gGolfHud = &gSilentHud;
bool gDistanceInFeet = false;

// Takes no ownership and deletes nothing: a caller must install another HUD, or null, before
// destroying its own. Flags and the last shot live in the HUD object, so they do not carry over to
// the new one.
void GolfHud_Set(CGolfHud* hud)
{
    gGolfHud = hud ? hud : &gSilentHud;
}

void CGolfHudRecorder::Record(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // Cuts a longer line to 1023 characters plus the terminator.
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    mCalls.Add(Zek::CStr(buffer));
}

// A plain prefix match: "ShowCtpShots" also counts the "ShowCtpShotsLeft" lines, while
// "ShowCtpShots " with a trailing space does not.
int CGolfHudRecorder::Count(const char* prefix) const
{
    int n = 0;
    for (int i = 0; i < mCalls.Count(); ++i)
        n += mCalls[i].StartsWith(prefix) ? 1 : 0;
    return n;
}

// Drops only the lines; the stored messages, statistics, error kind and pending question stay.
void CGolfHudRecorder::Clear()
{
    mCalls.Clear();
}

void CGolfHudRecorder::Init(Zek::CGui* gui)
{
    Record("Init %s", gui ? "gui" : "none");
}

void CGolfHudRecorder::SetMode(int mode)
{
    Record("SetMode %d", mode);
}

void CGolfHudRecorder::SetShotPhase(int phase)
{
    Record("SetShotPhase %d", phase);
}

void CGolfHudRecorder::UpdateKillbox(int status, const Zek::Vector3& teePosition)
{
    Record("UpdateKillbox %d %.2f %.2f %.2f", status, teePosition.x, teePosition.y, teePosition.z);
}

void CGolfHudRecorder::ShowShotData(const CShotData& shot)
{
    // The base keeps the copy GetLastShot returns; the line below carries only the name.
    CGolfHudSilent::ShowShotData(shot);
    Record("ShowShotData");
}

void CGolfHudRecorder::ShowTotalDistance(float length, float carry, float toTarget)
{
    Record("ShowTotalDistance %.2f %.2f %.2f", length, carry, toTarget);
}

void CGolfHudRecorder::ShowBallCarry(float carry)
{
    Record("ShowBallCarry %.2f", carry);
}

void CGolfHudRecorder::ShowApex(float height)
{
    Record("ShowApex %.2f", height);
}

void CGolfHudRecorder::ShowLengthInfo(bool closestToPin)
{
    Record("ShowLengthInfo %d", closestToPin ? 1 : 0);
}

void CGolfHudRecorder::ShowOfflineOrToPin(float offset)
{
    Record("ShowOfflineOrToPin %.2f", offset);
}

void CGolfHudRecorder::ShowLaunchCheck(bool show, const char* difference, const char* range, const Zek::Color& colour)
{
    Record("ShowLaunchCheck %d %s %s %d %d %d", show ? 1 : 0, Text(difference), Text(range), colour.r, colour.g,
           colour.b);
}

void CGolfHudRecorder::ShowHitPercent(float fraction)
{
    Record("ShowHitPercent %.2f", fraction);
}

void CGolfHudRecorder::ShowSwingMeter(float value, float power, int state, float side)
{
    Record("ShowSwingMeter %.2f %.2f %d %.2f", value, power, state, side);
}

void CGolfHudRecorder::ClearShotData()
{
    Record("ClearShotData");
}

Zek::CGuiFrame* CGolfHudRecorder::FindFrame(const char* name)
{
    return mFrames && name ? mFrames->FindFrame(name, Zek::GUI_ANY, false) : nullptr;
}

void CGolfHudRecorder::ShowElevation(float factor)
{
    Record("ShowElevation %.2f", factor);
}

void CGolfHudRecorder::ShowSurface(const SurfaceInfo& surface)
{
    Record("ShowSurface %s %d %d", surface.name.GetBuffer(), surface.kind, surface.lie);
}

void CGolfHudRecorder::ShowTeeSurface()
{
    Record("ShowTeeSurface");
}

void CGolfHudRecorder::ShowShotStats(int line, const char* title, const char* text)
{
    Record("ShowShotStats %d %s|%s", line, Text(title), Text(text));
    // Other line numbers are recorded but not stored, as the arrays have two entries.
    if (line == 0 || line == 1)
    {
        mStatsTitle[line] = Text(title);
        mStatsText[line] = Text(text);
    }
}

void CGolfHudRecorder::AddResultLine(const char* text)
{
    Record("AddResultLine %s", Text(text));
}

void CGolfHudRecorder::AddShotListLine(const char* text)
{
    Record("AddShotListLine %s", Text(text));
}

void CGolfHudRecorder::ShowMessage(const char* text, int type)
{
    Record("ShowMessage %d %s", type, Text(text));
    // Null and empty text both store "", so mMessageShown tells a hidden frame from an emptied
    // one.
    if (type >= 0 && type < 3)
    {
        mMessageShown[type] = text != nullptr;
        mMessage[type] = text ? text : "";
    }
}

void CGolfHudRecorder::ShowOnlineError(bool shown, int kind)
{
    Record("ShowOnlineError %d %d", shown ? 1 : 0, kind);
    // IsOnlineErrorShown tests this for nonzero, so hiding must reset it.
    mOnlineErrorKind = shown ? kind : 0;
}

void CGolfHudRecorder::ShowClubName(const char* name)
{
    Record("ShowClubName %s", Text(name));
}

void CGolfHudRecorder::ShowMulligans(int left, const char* playerName)
{
    Record("ShowMulligans %d %s", left, Text(playerName));
}

void CGolfHudRecorder::UpdateCurrentScore(bool holeFinished)
{
    Record("UpdateCurrentScore %d", holeFinished ? 1 : 0);
}

void CGolfHudRecorder::ShowPlayerFrame(bool show, bool withScore)
{
    Record("ShowPlayerFrame %d %d", show ? 1 : 0, withScore ? 1 : 0);
}

void CGolfHudRecorder::ShowConfirm(const char* kind)
{
    Record("ShowConfirm %s", Text(kind));
    // A non-empty kind makes IsShotDataPanelShown false until HideConfirm clears it.
    mConfirmKind = kind ? kind : "";
}

void CGolfHudRecorder::HideConfirm()
{
    Record("HideConfirm");
    mConfirmKind.Clear();
}

void CGolfHudRecorder::ShowFrame(const char* name)
{
    Record("ShowFrame %s", Text(name));
}

void CGolfHudRecorder::HideFrame(const char* name)
{
    Record("HideFrame %s", Text(name));
}

void CGolfHudRecorder::HideScorecard()
{
    Record("HideScorecard");
}

void CGolfHudRecorder::ShowSignIn(bool show, int tee)
{
    Record("ShowSignIn %d %d", show ? 1 : 0, tee);
}

bool CGolfHudRecorder::ReadSignInName(Zek::CStr& name, bool flag)
{
    Record("ReadSignInName %d", flag ? 1 : 0);
    name = mSignInName;
    return !name.IsEmpty();
}

void CGolfHudRecorder::ShowCtpShots(float best, int shotsTaken, int tries)
{
    Record("ShowCtpShots %.2f %d %d", best, shotsTaken, tries);
}

void CGolfHudRecorder::ShowCtpShotsLeft(int number)
{
    Record("ShowCtpShotsLeft %d", number);
}
