/*
 * Adjusts a frame tree to the screen: one pass widens and shifts marked image frames for aspects
 * other than 16:9, another turns frames to relative layout. Both recurse through the children and
 * accept a null frame.
 */
#include "engine/gui/GuiLayout.h"

#include "engine/gui/GuiFrame.h"
#include "engine/render/Renderer.h"

#include <cstring>

namespace
{
constexpr float kWideAspect = 1.7777778f;
constexpr float kSideShift = 0.1666666f;

// The name after its last '/', '\' or ':'.
const char* FileNamePart(const char* name)
{
    const char* part = name;
    for (const char* c = name; *c; ++c)
        if (*c == '/' || *c == '\\' || *c == ':')
            part = c + 1;
    return part;
}

bool Qualifies(const Zek::CGuiFrame* frame)
{
    return frame->GetImage(0).texture != nullptr &&
           std::strncmp(FileNamePart(frame->GetName().GetBuffer()), "f43", 3) == 0;
}
}  // namespace

void AdaptFramesToAspect(Zek::CGuiFrame* frame)
{
    float aspect = kWideAspect;
    if (gRenderer && gRenderer->GetHeight() > 0)
        aspect = static_cast<float>(gRenderer->GetWidth()) / static_cast<float>(gRenderer->GetHeight());
    AdaptFramesToAspect(frame, aspect);
}

void AdaptFramesToAspect(Zek::CGuiFrame* frame, float aspect)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negatives.
    if (!frame || !(aspect > 0.0f))
        return;
    const float k = kWideAspect / aspect;
    // An adapted frame ends the descent, so its children keep their own layout.
    if (k != 1.0f && Qualifies(frame))
    {
        const Zek::Vector2i size = frame->GetSizePixels();
        Zek::Vector2i pos = frame->GetPosPixels();
        // At 4:3, k is about 1.33: a frame 300 wide grows to about 400 and shifts by 50, half the
        // gain.
        const float shift = static_cast<float>(size.x) * kSideShift;
        if (frame->HasKeyFlag(Zek::GKF_LEFT))
            pos.x = static_cast<int>(static_cast<float>(pos.x) - shift);
        if (frame->HasKeyFlag(Zek::GKF_RIGHT))
            pos.x = static_cast<int>(static_cast<float>(pos.x) + shift);
        frame->SetPosPixels(pos);
        frame->SetSizePixels(Zek::Vector2i(static_cast<int>(static_cast<float>(size.x) * k), size.y));
        return;
    }
    for (int i = 0; i < frame->GetChildCount(); ++i)
        AdaptFramesToAspect(frame->GetChild(i), aspect);
}

void LayoutDesktopFrames(Zek::CGuiFrame* frame)
{
    if (!frame)
        return;
    // Children come first, so they are handled even when this frame returns early below.
    for (int i = 0; i < frame->GetChildCount(); ++i)
        LayoutDesktopFrames(frame->GetChild(i));
    if (frame->HasKeyFlag(Zek::GKF_REL_SIZE))
        return;
    frame->SetPosRelative(true);
    frame->SetSizeRelative(true);
    frame->SaveLayoutKey();
    if (std::strcmp(frame->GetName().GetBuffer(), "Desktop") == 0)
    {
        // The size key changes after the first save, so it is saved again.
        frame->SetSizeKey(Zek::Vector2(1.0f, 1.0f));
        frame->SaveLayoutKey();
    }
}
