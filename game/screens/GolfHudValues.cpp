// The HUD's texts that hold distances or name their unit, kept so that a change of the unit (the settings
// page over a game, a contest's feet, a putt in a mode that measures putts in feet) writes each again in the
// unit of now, instead of leaving the old reading up beside new ones until the panel happens to be written.

#include "game/screens/GolfHud.h"

#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"

#include <unordered_set>

namespace
{
void CollectFrames(Zek::CGuiFrame* frame, std::unordered_set<const Zek::CGuiFrame*>& into)
{
    if (!frame)
        return;
    into.insert(frame);
    for (int i = 0; i < frame->GetChildCount(); ++i)
        CollectFrames(frame->GetChild(i), into);
}
}  // namespace

void CGolfHudScreen::SetValueText(Zek::CGuiFrame* frame, ValueText compose)
{
    if (!frame || !compose)
        return;
    // A value written in a unit the others are not in yet takes them along: all read in one.
    FollowUnit();
    const Zek::CStr text = compose();
    frame->SetText(text.GetBuffer());
    for (ValueTextEntry& entry : mValueTexts)
        if (entry.frame == frame)
        {
            entry.compose = std::move(compose);
            entry.written = text;
            return;
        }
    mValueTexts.push_back(ValueTextEntry{frame, std::move(compose), text});
}

void CGolfHudScreen::SetValueText(const char* name, ValueText compose)
{
    SetValueText(Frame(name), std::move(compose));
}

void CGolfHudScreen::FollowUnit()
{
    const int key = HudValue_UnitKey();
    if (key == mUnitKey)
        return;
    mUnitKey = key;
    RewriteValueTexts();
}

void CGolfHudScreen::RewriteValueTexts()
{
    // Only frames of the documents the HUD writes now are touched: a frame a rebuilt list deleted is found in
    // neither, and its entry goes without being followed.
    std::unordered_set<const Zek::CGuiFrame*> live;
    if (mGui)
        CollectFrames(mGui->GetRoot(), live);
    CollectFrames(mShotInfoCenter, live);
    std::vector<ValueTextEntry> kept;
    kept.reserve(mValueTexts.size());
    for (ValueTextEntry& entry : mValueTexts)
    {
        if (!live.count(entry.frame))
            continue;
        const char* shown = entry.frame->GetText();
        // Written over since (a hidden panel emptied, a message put in its place): that text stands.
        if (entry.written != Zek::CStr(shown ? shown : ""))
            continue;
        entry.written = entry.compose();
        entry.frame->SetText(entry.written.GetBuffer());
        kept.push_back(std::move(entry));
    }
    mValueTexts.swap(kept);

    if (mStatsPageOpen)
        BuildStatsPage(nullptr);
    if (mScorecardShown)
        ShowFullScorecard(true);
}

void CGolfHudScreen::ForgetValueTexts()
{
    mValueTexts.clear();
    mUnitKey = HudValue_UnitKey();
}
