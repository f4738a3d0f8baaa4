/*
 * Animates GUI frames in six ways: moving them, scaling them, scaling one while its neighbours
 * shift, fading, sliding a marker between check boxes, and switching frames on, off, visible or
 * hidden. Each effect keeps entries of a uid and a frame pointer: ReadKeys adds them with the uid
 * alone, ResolveFrames finds the frames afterwards, and entries still without a frame are passed
 * over. Start arms a state, Update carries the run on, and Finish reports its end. The timed types
 * take a step factor from AdvanceStep and close that share of the remaining distance per update,
 * so they slow down towards the target.
 */
#include "engine/gui/GuiEffectTypes.h"

#include "engine/core/StrUtils.h"
#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"
#include "engine/gui/GuiFrameControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Zek
{

namespace
{

float Length(const Vector2& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// Reads the alpha of colour 1 on the 0..1 scale. Entries read from a file have no frame yet, so
// null counts as fully opaque until ResolveFrames measures the real value.
float BaseAlpha(const CGuiFrame* frame)
{
    return frame ? frame->GetColor(1).a / 255.0f : 1.0f;
}

uint8_t AlphaByte(float alpha)
{
    return static_cast<uint8_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
}

void SetBaseAlpha(CGuiFrame* frame, uint8_t alpha)
{
    Color c = frame->GetColor(1);
    c.a = alpha;
    frame->SetColor(c, 1);
}

// Gives colours 1 and 2 the same alpha. Each colour is read back first, so the rest of it stays as
// it was.
void SetBaseAndHotAlpha(CGuiFrame* frame, uint8_t alpha)
{
    SetBaseAlpha(frame, alpha);
    Color c = frame->GetColor(2);
    c.a = alpha;
    frame->SetColor(c, 2);
}

// Divides by the parent's size, so the result still fits after the parent is resized: pixel (50,
// 20) in a parent of 200 by 100 becomes (0.25, 0.2). RelativeToPixels multiplies by the size the
// parent has at that later time.
Vector2 PixelsToRelative(const CGuiFrame* frame, const Vector2i& pixels)
{
    const Vector2i parent = frame->GetParentSize();
    return Vector2(static_cast<float>(pixels.x) / parent.x, static_cast<float>(pixels.y) / parent.y);
}

Vector2 RelativeToPixels(const CGuiFrame* frame, const Vector2& relative)
{
    const Vector2i parent = frame->GetParentSize();
    return Vector2(relative.x * parent.x, relative.y * parent.y);
}

CGuiFrame* FindByUid(CGui* document, uint32_t uid)
{
    return document ? document->FindFrameByUid(uid) : nullptr;
}

// Points each attached entry at the frame of its uid; `found(entry, frame)` then takes what the entry keeps
// of that frame. Entries whose frame is not in the document are left as they are.
template <class Entries, class Found>
void ResolveEntryFrames(CGui* document, Entries& entries, Found found)
{
    for (int i = 0; i < entries.count; ++i)
        if (CGuiFrame* f = FindByUid(document, entries.items[i].uid))
        {
            entries.items[i].frame = f;
            found(entries.items[i], f);
        }
}

Vector2 ToVector(const Vector2i& v)
{
    return Vector2(v.x, v.y);
}

// An alpha stored on the 0..255 scale: read as a float and divided by 255.
float ReadAlpha(const CXmlNode* node, const char* key)
{
    return node->GetAttributeFloat(key, 1.0f) / 255.0f;
}

// Stores the 0..255 scale that ReadAlpha divides away again, cut to a whole number: 0.5 is written
// as 127.
void WriteAlpha(CXmlNode* node, const char* key, float alpha)
{
    node->AddAttributeInt(key, static_cast<int>(alpha * 255.0f));
}

// A text shorter than the prefix fails at its terminator, so the walk stays inside the text and
// NumberedName may step over the prefix after a match.
bool StartsWithNoCaseAscii(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (ToLowerAscii(*text) != ToLowerAscii(*prefix))
            return false;
    return true;
}

// The k of a name that "<prefix>%d<suffix>" writes for a k from 1 to max, or 0 for any other name. The
// prefix is compared ignoring ASCII case when asked (as element lookups are), the rest exactly.
int NumberedName(const char* name, const char* prefix, const char* suffix, bool ignoreCase, int max)
{
    const size_t prefixLength = std::strlen(prefix);
    if (ignoreCase ? !StartsWithNoCaseAscii(name, prefix) : std::strncmp(name, prefix, prefixLength) != 0)
        return 0;
    const char* p = name + prefixLength;
    // The first digit must be 1 to 9, because the writers number from 1 without padding:
    // "AttachedFrame0" and "AttachedFrame01" are both turned away.
    if (*p < '1' || *p > '9')
        return 0;
    int k = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        // The limit is tested after each digit, so a long run of digits stops early instead of
        // overflowing. With a max of 10, "12" gives 1, then 12, and is refused.
        k = k * 10 + (*p - '0');
        if (k > max)
            return 0;
    }
    return std::strcmp(p, suffix) == 0 ? k : 0;
}

// Numbered entries are looked up by their names one after the other, and each lookup by name walks the
// whole list: the reader indexes the list once instead, keeping the first of each number as the lookup
// would find it. Entries 1 to k can only all be present when the list holds k of them, so the index
// needs no more slots than the list has (whatever its count attribute announces).
std::vector<const CXmlNode*> IndexAttachedFrames(const CXmlNode* list, int count)
{
    // Callers pass a count above zero. Slot 0 stays unused so that an entry's number is its index,
    // which is why the vector has one slot more.
    const int slots = std::min(count, list->CountElements());
    std::vector<const CXmlNode*> index(static_cast<size_t>(slots) + 1, nullptr);
    for (const CXmlNode* e = list->GetFirstChild(); e; e = e->GetNext())
        if (e->GetKind() == XML_ELEMENT)
            if (const int k = NumberedName(e->GetName(), "AttachedFrame", "", true, slots); k && !index[k])
                index[k] = e;
    return index;
}

// Does for attributes what IndexAttachedFrames does for elements: radio buttons are stored as
// attributes of a single element. Their names carry a suffix and are compared in exact case.
std::vector<const CXmlAttribute*> IndexRadioButtons(const CXmlNode* list, int count)
{
    const int slots = std::min(count, list->CountAttributes());
    std::vector<const CXmlAttribute*> index(static_cast<size_t>(slots) + 1, nullptr);
    for (const CXmlAttribute* a = list->GetFirstAttribute(); a; a = a->GetNext())
        if (const int k = NumberedName(a->GetName(), "RadioButton", "Uid", false, slots); k && !index[k])
            index[k] = a;
    return index;
}

// Calls read(element) for each announced "AttachedFrame%i"; a missing one ends
// the reading, so a count larger than the elements held costs nothing.
template <class Read>
void ReadAttachedFrames(const CXmlNode* node, Read read)
{
    const int count = node->GetAttributeInt("NumAttachedFrames", 0);
    if (count <= 0)
        return;
    const CXmlNode* list = node->FindElement("AttachedFrames");
    if (!list)
        return;
    const std::vector<const CXmlNode*> index = IndexAttachedFrames(list, count);
    for (int i = 1; i <= count; ++i)
    {
        // With 5 announced and elements 1, 2 and 4 present, the index covers 1 to 3 and drops 4.
        // Entries 1 and 2 are read, and the empty slot 3 ends the reading.
        const CXmlNode* e = i < static_cast<int>(index.size()) ? index[i] : nullptr;
        if (!e)
            return;
        read(e);
    }
}

// Takes the zero-based position in the entry list; the tag counts from 1, as NumberedName expects.
CXmlNode* AddAttachedFrame(CXmlNode* list, int index)
{
    char tag[32];
    std::snprintf(tag, sizeof(tag), "AttachedFrame%d", index + 1);
    return list->AddElement(tag);
}

// Scale and alpha of one update of the scaling types. True when the run ended
// (in either direction).
bool StepScale(ScaleState& s, CEffect& effect, float step)
{
    // State 1 runs from the present scale to scaleFactor, state 2 back to 1. Callers return early
    // on state 0, so anything but 1 is a reverse run here.
    const bool forward = s.state == 1;
    bool ended = false;
    const float target = forward ? s.scaleFactor : 1.0f;
    // Each update covers a share of what is left: with a factor of 1.5 and a step of 0.1, scale
    // goes from 1 to 1.05 and then to 1.095. The approach never quite lands by itself, hence the
    // arrival distance below.
    s.scale += (target - s.scale) * step;
    if (s.scale < 1.0f)
        s.scale = 1.0f;
    else if (s.scale > s.scaleFactor)
        s.scale = s.scaleFactor;
    if (std::fabs(target - s.scale) <= kEffectArrival)
    {
        s.scale = target;
        ended = true;
    }
    if (s.alphaFade)
    {
        const float alphaTarget = forward ? s.alphaFactor : 1.0f;
        s.alpha += (alphaTarget - s.alpha) * step;
        // The alpha factor may lie on either side of 1, so the bounds are sorted before clamping.
        // Arrival is judged on the scale alone; alpha just follows with the same step.
        s.alpha = std::clamp(s.alpha, std::min(1.0f, s.alphaFactor), std::max(1.0f, s.alphaFactor));
    }
    if (ended)
    {
        // A forward run that arrives goes idle without a report and keeps its size. Finish comes
        // at the end of the way back, after ResetForReverse. The state is cleared first, so a
        // callback that starts the effect again keeps its new state.
        s.state = 0;
        if (!forward)
        {
            effect.mReversing = false;
            effect.Finish();
        }
    }
    return ended;
}

// Files hold percentages, while StepScale works with scaleFactor and alphaFactor, so the values go
// in through the setters and not straight into the fields.
void ReadScaleKeys(ScaleState& s, CEffect& effect, const CXmlNode* node)
{
    s.SetScalePercentage(node->GetAttributeFloat("ScalePercentage", 0.0f));
    s.SetAlphaPercentage(node->GetAttributeFloat("AlphaPercentage", 0.0f));
    effect.mInterpolationSpeed = node->GetAttributeFloat("InterpolationSpeed", 1.0f);
}

void WriteScaleKeys(const ScaleState& s, const CEffect& effect, CXmlNode* node, int count)
{
    node->AddAttributeFloat("ScalePercentage", s.scalePercentage, 1);
    node->AddAttributeFloat("AlphaPercentage", s.alphaPercentage, 1);
    node->AddAttributeFloat("InterpolationSpeed", effect.mInterpolationSpeed, 1);
    node->AddAttributeInt("NumAttachedFrames", count);
}

// One plain function per class, so its address fits EffectConstructor. That type passes no
// arguments, so every effect class needs a default constructor. The caller owns the result.
template <class T>
CEffect* Construct()
{
    return new T();
}

}  // namespace

// Does nothing but pick a function address, so the constructor table can be filled from it during
// static initialisation. An unknown code gives null, which CreateEffect turns into a refusal.
EffectConstructor Effect_BuiltinConstructor(int typeCode)
{
    switch (typeCode)
    {
    case EFFECT_SWEEP:
        return &Construct<CEffectSweep>;
    case EFFECT_SCALING:
        return &Construct<CEffectScaling>;
    case EFFECT_SCALING_SWEEPING:
        return &Construct<CEffectScalingSweeping>;
    case EFFECT_ALPHA_FADE:
        return &Construct<CCEffectAlphaFade>;
    case EFFECT_RADIO_MARKER:
        return &Construct<CEffectRadioButtonMarker>;
    case EFFECT_MODIFIER:
        return &Construct<CEffectModifier>;
    default:
        return nullptr;
    }
}

// ---- Sweep ----

bool CEffectSweep::AddFrame(CGuiFrame* frame, const Vector2& start, const Vector2& end, float alphaStart,
                            float alphaEnd, uint32_t uid)
{
    // Add returning null means there is no entry to fill. The frame may be null here, as it is
    // when ReadKeys adds entries, and ResolveFrames supplies it later by uid.
    Entry* e = mEntries.Add(uid);
    if (!e)
        return false;
    e->frame = frame;
    e->start = start;
    e->end = end;
    e->current = start;
    e->alphaStart = alphaStart;
    e->alphaEnd = alphaEnd;
    e->alpha = alphaStart;
    return true;
}

void CEffectSweep::ResolveFrames(CGui* document)
{
    // The pointer is all that is needed: start, end and alpha come from the file and nothing is
    // measured on the frame.
    ResolveEntryFrames(document, mEntries, [](auto&, CGuiFrame*) {});
}

bool CEffectSweep::Start(CGuiFrame*)
{
    if (mEntries.count == 0)
        return false;
    // Prepares all entries before the first step, also those that wait their turn in sequence, so
    // a second run does not see the done flags of the first.
    for (int i = 0; i < mEntries.count; ++i)
    {
        Entry& e = mEntries.items[i];
        e.current = e.start;
        e.done = false;
        if (!e.frame)
        {
            // Nothing to move: the run passes over it.
            e.done = true;
            continue;
        }
        if (mAlphaFade)
        {
            SetBaseAlpha(e.frame, static_cast<uint8_t>(e.alphaStart * 255.0f));
            e.alpha = e.alphaStart;
        }
        const Vector2 present = PixelsToRelative(e.frame, e.frame->GetPosPixels());
        // Positions are shares of the parent's size, so 0.01 is one hundredth of it. A frame
        // already that close to its end is marked done, and the run passes over it.
        if (Length(present - e.end) <= 0.01f)
        {
            e.done = true;
            e.frame->ResetEffectChain();
        }
    }
    mElapsed = 0.0f;
    mIndex = 0;
    // State 0 is idle, 1 moves the entries one after the other, 2 moves them together. Start
    // succeeds even when every entry is already done; Update then reports the end.
    mState = mSimultaneous ? 2 : 1;
    return true;
}

bool CEffectSweep::Step(Entry& e, float step)
{
    if (e.done || !e.frame)
        return true;
    if (mAlphaFade)
    {
        e.alpha += (e.alphaEnd - e.alpha) * step;
        SetBaseAlpha(e.frame, static_cast<uint8_t>(e.alpha * 255.0f));
    }
    const Vector2 delta = e.end - e.current;
    const Vector2 before = e.current;
    // Closes the share given by step: from 0.2 towards 1.0 with a step of 0.1 the position becomes
    // 0.28. The distance tested below is the one measured before this move.
    e.current = e.current + delta * step;
    // When the move is too small to change either float, the distance can no longer shrink, so
    // this counts as arrival and the run can end. A step of 0, as from a dt of 0, must not count,
    // or a pause would finish the sweep.
    const bool stalled = step > 0.0f && e.current.x == before.x && e.current.y == before.y;
    if (Length(delta) > kEffectArrival && !stalled)
    {
        e.frame->SetPosKey(e.current);
        return false;
    }
    e.frame->ResetEffectChain();
    e.current = e.end;
    e.done = true;
    return true;
}

void CEffectSweep::Update(float dt)
{
    if (mState == 0)
        return;
    const float step = AdvanceStep(dt);
    if (mState == 1)
    {
        // One entry at most is completed per update, and an entry already done uses up an update
        // too, so three entries take at least three updates.
        if (mIndex < mEntries.count && !Step(mEntries.items[mIndex], step))
            return;
        // Elapsed time is shared by all entries and drives the easing. Setting it back lets the
        // next frame start slowly instead of at full speed.
        mElapsed = 0.0f;
        ++mIndex;
        if (mIndex < mEntries.count)
        {
            mEntries.items[mIndex].alpha = mEntries.items[mIndex].alphaStart;
            return;
        }
    }
    else
    {
        bool all = true;
        // The loop has no early exit, because each unfinished entry must get its step in this
        // update. Leaving at the first unfinished one would hold back the frames behind it.
        for (int i = 0; i < mEntries.count; ++i)
            if (!mEntries.items[i].done && !Step(mEntries.items[i], step))
                all = false;
        if (!all)
            return;
        mElapsed = 0.0f;
    }
    // Idle is set before the report, so a finished callback that calls Start again keeps the state
    // Start has set.
    mState = 0;
    Finish();
}

// Saves the settings and uids but no progress of a run. An entry whose frame was not found still
// has its uid, so it is written back unchanged.
void CEffectSweep::WriteKeys(CXmlNode* node) const
{
    node->AddAttributeFloat("InterpolationSpeed", mInterpolationSpeed, 1);
    node->AddAttributeInt("NumAttachedFrames", mEntries.count);
    node->AddAttributeBool("SweepSimultaneously", mSimultaneous);
    node->AddAttributeBool("AlphaFade", mAlphaFade);
    CXmlNode* list = node->AddElement("AttachedFrames");
    for (int i = 0; i < mEntries.count; ++i)
    {
        const Entry& e = mEntries.items[i];
        CXmlNode* a = AddAttachedFrame(list, i);
        a->AddAttributeVec2("StartPosition", e.start, 1);
        a->AddAttributeVec2("EndPosition", e.end, 1);
        WriteAlpha(a, "AlphaStart", e.alphaStart);
        WriteAlpha(a, "AlphaEnd", e.alphaEnd);
        a->AddAttributeUInt("FrameUid", e.uid);
    }
}

void CEffectSweep::ReadKeys(const CXmlNode* node)
{
    mInterpolationSpeed = node->GetAttributeFloat("InterpolationSpeed", 1.0f);
    mSimultaneous = node->GetAttributeBool("SweepSimultaneously", false);
    mAlphaFade = node->GetAttributeBool("AlphaFade", false);
    // Entries are added without frames, so ResolveFrames has to run before a Start can move
    // anything.
    ReadAttachedFrames(node,
                       [this](const CXmlNode* e)
                       {
                           AddFrame(nullptr, e->GetAttributeVec2("StartPosition", Vector2(0.0f, 0.0f)),
                                    e->GetAttributeVec2("EndPosition", Vector2(0.0f, 0.0f)), ReadAlpha(e, "AlphaStart"),
                                    ReadAlpha(e, "AlphaEnd"), e->GetAttributeUInt("FrameUid", 0));
                       });
}

// ---- Scaling ----

bool CEffectScaling::AddFrame(CGuiFrame* frame, const Vector2& baseSize, uint32_t uid, bool scaleUp)
{
    Entry* e = mEntries.Add(uid);
    if (!e)
        return false;
    e->frame = frame;
    e->baseSize = baseSize;
    // Without a frame this is 1, and a frame added in code gives its present alpha.
    e->baseAlpha = BaseAlpha(frame);
    e->scaleUp = scaleUp;
    return true;
}

void CEffectScaling::ResolveFrames(CGui* document)
{
    ResolveEntryFrames(document, mEntries,
                       [](Entry& e, CGuiFrame* f)
                       {
                           // The file holds no sizes for the entries, so the size the frame has at
                           // this moment becomes scale 1.
                           e.baseSize = ToVector(f->GetSizePixels());
                           e.baseAlpha = BaseAlpha(f);
                       });
}

bool CEffectScaling::Start(CGuiFrame*)
{
    if (mEntries.count == 0)
        return false;
    mElapsed = 0.0f;
    mScale.state = 1;
    // Alpha is measured again for each run, but base sizes stay as they were. A run started while
    // frames are still enlarged therefore does not take the enlarged size as its base.
    for (int i = 0; i < mEntries.count; ++i)
        if (mEntries.items[i].frame)
            mEntries.items[i].baseAlpha = BaseAlpha(mEntries.items[i].frame);
    return true;
}

// The scale is left where it is, so a reversal in mid-run turns around without a jump. It also
// works after a finished forward run, since it sets the state again. StepScale clears mReversing
// when the scale is back at 1.
void CEffectScaling::ResetForReverse()
{
    mElapsed = 0.0f;
    mReversing = true;
    mScale.state = 2;
}

void CEffectScaling::Update(float dt)
{
    if (mScale.state == 0)
        return;
    StepScale(mScale, *this, AdvanceStep(dt));
    for (int i = 0; i < mEntries.count; ++i)
    {
        const Entry& e = mEntries.items[i];
        if (!e.frame)
            continue;
        const Vector2 scaled = e.baseSize * mScale.scale;
        // An entry without scaleUp changes by the same amount the other way: a base of 100 by 40
        // at scale 1.25 becomes 125 by 50, or 75 by 30 when mirrored. Working from the base each
        // time keeps the cut fractions from adding up.
        const Vector2 size = e.scaleUp ? scaled : e.baseSize - (scaled - e.baseSize);
        e.frame->SetSizePixels(Vector2i(static_cast<int>(size.x), static_cast<int>(size.y)));
        if (mScale.alphaFade)
        {
            float a = e.baseAlpha * mScale.alpha;
            // Mirrors the fade around the base alpha: a base of 0.8 and a factor of 0.5 give 0.4,
            // mirrored 1.2, which AlphaByte limits to 255.
            if (!e.scaleUp)
                a = e.baseAlpha - (a - e.baseAlpha);
            SetBaseAndHotAlpha(e.frame, AlphaByte(a));
        }
    }
}

// Base sizes are in pixels and go stale when the screen changes size; without a new measurement
// Update would set frames back to sizes from the old screen.
void CEffectScaling::CaptureBaseLayout()
{
    for (int i = 0; i < mEntries.count; ++i)
        if (mEntries.items[i].frame)
            mEntries.items[i].baseSize = ToVector(mEntries.items[i].frame->GetSizePixels());
}

void CEffectScaling::WriteKeys(CXmlNode* node) const
{
    WriteScaleKeys(mScale, *this, node, mEntries.count);
    node->AddAttributeBool("AlphaFade", mScale.alphaFade);
    CXmlNode* list = node->AddElement("AttachedFrames");
    for (int i = 0; i < mEntries.count; ++i)
    {
        CXmlNode* a = AddAttachedFrame(list, i);
        a->AddAttributeUInt("FrameUid", mEntries.items[i].uid);
        a->AddAttributeBool("ScaleUp", mEntries.items[i].scaleUp);
    }
}

void CEffectScaling::ReadKeys(const CXmlNode* node)
{
    ReadScaleKeys(mScale, *this, node);
    mScale.alphaFade = node->GetAttributeBool("AlphaFade", false);
    ReadAttachedFrames(node,
                       [this](const CXmlNode* e) {
                           AddFrame(nullptr, Vector2(0.0f, 0.0f), e->GetAttributeUInt("FrameUid", 0),
                                    e->GetAttributeBool("ScaleUp", false));
                       });
}

// ---- Scaling that sweeps its neighbours ----

bool CEffectScalingSweeping::AddFrame(CGuiFrame* frame, const Vector2& basePos, uint32_t uid)
{
    Entry* e = mEntries.Add(uid);
    if (!e)
        return false;
    e->frame = frame;
    e->basePos = basePos;
    e->baseAlpha = BaseAlpha(frame);
    return true;
}

void CEffectScalingSweeping::ResolveFrames(CGui* document)
{
    // CreateEffect has already set the owning frame as the one to scale. If the uid from the file
    // is not found, that frame stays in place.
    if (CGuiFrame* f = FindByUid(document, mFrameToScaleUid))
    {
        mFrameToScale = f;
        mBaseSize = ToVector(f->GetSizePixels());
    }
    ResolveEntryFrames(document, mEntries,
                       [](Entry& e, CGuiFrame* f)
                       {
                           e.basePos = PixelsToRelative(f, f->GetPosPixels());
                           e.baseAlpha = BaseAlpha(f);
                       });
}

bool CEffectScalingSweeping::Start(CGuiFrame*)
{
    // The frame to scale is the one requirement. An empty entry list is accepted, and the frame
    // then scales without moving any neighbour.
    if (!mFrameToScale)
        return false;
    mBaseSize = ToVector(mFrameToScale->GetSizePixels());
    mElapsed = 0.0f;
    mScale.state = 1;
    for (int i = 0; i < mEntries.count; ++i)
        if (mEntries.items[i].frame)
            mEntries.items[i].baseAlpha = BaseAlpha(mEntries.items[i].frame);
    return true;
}

void CEffectScalingSweeping::ResetForReverse()
{
    mElapsed = 0.0f;
    mReversing = true;
    mScale.state = 2;
}

void CEffectScalingSweeping::Update(float dt)
{
    if (mScale.state == 0)
        return;
    // Runs before the frame is checked, so the state still reaches its end and a reverse run still
    // reports when there is no frame to scale.
    StepScale(mScale, *this, AdvanceStep(dt));
    if (!mFrameToScale)
        return;
    const Vector2 size = mBaseSize * mScale.scale;
    mFrameToScale->SetSizePixels(Vector2i(static_cast<int>(size.x), static_cast<int>(size.y)));
    // Negative while the frame grows: from 100 to 125 wide, d.x is -25. A neighbour with GKF_LEFT
    // then shifts by 25 times mHorizontalSweep, one without it by -25 times. A sweep of 0 holds
    // that axis still.
    const Vector2 d = mBaseSize - size;
    for (int i = 0; i < mEntries.count; ++i)
    {
        const Entry& e = mEntries.items[i];
        if (!e.frame)
            continue;
        const float dy = (e.frame->HasKeyFlag(GKF_TOP) ? -d.y : d.y) * mVerticalSweep;
        const float dx = (e.frame->HasKeyFlag(GKF_LEFT) ? -d.x : d.x) * mHorizontalSweep;
        // The base position is relative and the shift is in pixels, so they are added in pixels
        // and turned back. Starting from basePos each time keeps shifts from piling up over
        // updates.
        const Vector2 p = RelativeToPixels(e.frame, e.basePos) + Vector2(dx, dy);
        e.frame->SetPosKey(PixelsToRelative(e.frame, Vector2i(static_cast<int>(p.x), static_cast<int>(p.y))));
        // Neighbours fade opposite to the alpha factor: a base of 0.5 and a factor of 0.5 give
        // 0.75. The scaled frame's own alpha is not touched.
        if (mScale.alphaFade)
            SetBaseAndHotAlpha(e.frame, AlphaByte(e.baseAlpha - (e.baseAlpha * mScale.alpha - e.baseAlpha)));
    }
}

void CEffectScalingSweeping::CaptureBaseLayout()
{
    // The shifts come from the scaled frame's size and are added to the neighbours' positions, so
    // both are measured again together.
    if (mFrameToScale)
        mBaseSize = ToVector(mFrameToScale->GetSizePixels());
    for (int i = 0; i < mEntries.count; ++i)
        if (CGuiFrame* f = mEntries.items[i].frame)
            mEntries.items[i].basePos = PixelsToRelative(f, f->GetPosPixels());
}

void CEffectScalingSweeping::WriteKeys(CXmlNode* node) const
{
    WriteScaleKeys(mScale, *this, node, mEntries.count);
    node->AddAttributeInt("HorizontalSweep", mHorizontalSweep);
    node->AddAttributeInt("VerticalSweep", mVerticalSweep);
    node->AddAttributeUInt("FrameToScaleUid", mFrameToScaleUid);
    node->AddAttributeBool("AlphaFade", mScale.alphaFade);
    CXmlNode* list = node->AddElement("AttachedFrames");
    for (int i = 0; i < mEntries.count; ++i)
        AddAttachedFrame(list, i)->AddAttributeUInt("FrameUid", mEntries.items[i].uid);
}

void CEffectScalingSweeping::ReadKeys(const CXmlNode* node)
{
    ReadScaleKeys(mScale, *this, node);
    mHorizontalSweep = node->GetAttributeInt("HorizontalSweep", 0);
    mVerticalSweep = node->GetAttributeInt("VerticalSweep", 0);
    mFrameToScaleUid = node->GetAttributeUInt("FrameToScaleUid", 0);
    mScale.alphaFade = node->GetAttributeBool("AlphaFade", false);
    ReadAttachedFrames(node, [this](const CXmlNode* e)
                       { AddFrame(nullptr, Vector2(0.0f, 0.0f), e->GetAttributeUInt("FrameUid", 0)); });
}

// ---- Alpha fade ----

bool CCEffectAlphaFade::AddFrame(CGuiFrame* frame, float alphaStart, float alphaEnd, uint32_t uid)
{
    Entry* e = mEntries.Add(uid);
    if (!e)
        return false;
    e->frame = frame;
    e->alphaStart = alphaStart;
    e->alphaEnd = alphaEnd;
    e->alpha = alphaStart;
    return true;
}

void CCEffectAlphaFade::ResolveFrames(CGui* document)
{
    ResolveEntryFrames(document, mEntries, [](auto&, CGuiFrame*) {});
}

bool CCEffectAlphaFade::Start(CGuiFrame*)
{
    if (mEntries.count == 0)
        return false;
    // Every frame gets its start alpha at once, so in a sequence the later ones already show it
    // while they wait.
    mIndex = 0;
    for (int i = 0; i < mEntries.count; ++i)
    {
        Entry& e = mEntries.items[i];
        e.alpha = e.alphaStart;
        e.done = false;
        if (!e.frame)
        {
            e.done = true;
            continue;
        }
        // An entry that starts where it ends has nothing to fade (both on the
        // 0..1 scale).
        SetBaseAndHotAlpha(e.frame, static_cast<uint8_t>(e.alphaStart * 255.0f));
        if (std::fabs(e.alphaEnd - e.alphaStart) <= 0.01f)
        {
            e.done = true;
            e.frame->ResetEffectChain();
        }
    }
    mElapsed = 0.0f;
    mState = mSimultaneous ? 2 : 1;
    return true;
}

bool CCEffectAlphaFade::Step(Entry& e, float step)
{
    if (e.done || !e.frame)
        return true;
    // The distance is tested after this move, unlike in the sweep. From 0 towards 1 with a step of
    // 0.25, alpha becomes 0.25 and then 0.4375.
    e.alpha += (e.alphaEnd - e.alpha) * step;
    if (std::fabs(e.alphaEnd - e.alpha) <= kEffectArrival)
    {
        e.frame->ResetEffectChain();
        e.alpha = e.alphaEnd;
        e.done = true;
        return true;
    }
    SetBaseAndHotAlpha(e.frame, static_cast<uint8_t>(e.alpha * 255.0f));
    return false;
}

void CCEffectAlphaFade::Update(float dt)
{
    if (mState == 0)
        return;
    const float step = AdvanceStep(dt);
    if (mState == 1)
    {
        if (mIndex < mEntries.count && !Step(mEntries.items[mIndex], step))
            return;
        // Each fade in a sequence gets an easing of its own, so the time starts again from 0
        // before the next entry.
        mElapsed = 0.0f;
        ++mIndex;
        if (mIndex < mEntries.count)
            return;
    }
    else
    {
        bool all = true;
        for (int i = 0; i < mEntries.count; ++i)
            if (!mEntries.items[i].done && !Step(mEntries.items[i], step))
                all = false;
        if (!all)
            return;
        mElapsed = 0.0f;
    }
    mState = 0;
    Finish();
}

void CCEffectAlphaFade::WriteKeys(CXmlNode* node) const
{
    node->AddAttributeFloat("InterpolationSpeed", mInterpolationSpeed, 1);
    node->AddAttributeInt("NumAttachedFrames", mEntries.count);
    node->AddAttributeBool("SweepSimultaneously", mSimultaneous);
    CXmlNode* list = node->AddElement("AttachedFrames");
    for (int i = 0; i < mEntries.count; ++i)
    {
        CXmlNode* a = AddAttachedFrame(list, i);
        WriteAlpha(a, "AlphaStart", mEntries.items[i].alphaStart);
        WriteAlpha(a, "AlphaEnd", mEntries.items[i].alphaEnd);
        a->AddAttributeUInt("FrameUid", mEntries.items[i].uid);
    }
}

void CCEffectAlphaFade::ReadKeys(const CXmlNode* node)
{
    mInterpolationSpeed = node->GetAttributeFloat("InterpolationSpeed", 1.0f);
    mSimultaneous = node->GetAttributeBool("SweepSimultaneously", false);
    ReadAttachedFrames(node,
                       [this](const CXmlNode* e) {
                           AddFrame(nullptr, ReadAlpha(e, "AlphaStart"), ReadAlpha(e, "AlphaEnd"),
                                    e->GetAttributeUInt("FrameUid", 0));
                       });
}

// ---- Radio button marker ----

Vector2 CEffectRadioButtonMarker::CentredOn(CGuiFrame* checkBox) const
{
    const Vector2i p = checkBox->GetPosPixels();
    // Box centre less half the marker: a box at 100 that is 20 wide and a marker 10 wide give 105.
    // Without a marker its size counts as 0. The casts put the result on whole pixels.
    const Vector2i s = checkBox->GetSizePixels();
    const Vector2i m = mMarker ? mMarker->GetSizePixels() : Vector2i(0, 0);
    return Vector2(static_cast<int>(p.x + s.x * 0.5f - m.x * 0.5f), static_cast<int>(p.y + s.y * 0.5f - m.y * 0.5f));
}

void CEffectRadioButtonMarker::SnapTo(CGuiFrame* checkBox)
{
    if (!checkBox)
        return;
    mTarget = CentredOn(checkBox);
    // Start, current and target are made equal, so no distance is left to travel.
    mCurrent = mStart = mTarget;
    if (mMarker)
        mMarker->SetPosPixels(Vector2i(static_cast<int>(mTarget.x), static_cast<int>(mTarget.y)));
}

bool CEffectRadioButtonMarker::AddRadioButton(CGuiFrame* checkBox, uint32_t uid)
{
    const bool wasEmpty = mEntries.count == 0;
    Entry* e = mEntries.Add(uid);
    if (!e)
        return false;
    e->frame = checkBox;
    // The first button added with a frame places the marker. Buttons read from a file come without
    // one, and ResolveFrames places the marker by the checked box instead.
    if (checkBox && wasEmpty)
        SnapTo(checkBox);
    return true;
}

void CEffectRadioButtonMarker::ResolveFrames(CGui* document)
{
    // The marker must be found before the loop, because SnapTo needs its size to centre it and
    // moves it.
    if (CGuiFrame* f = FindByUid(document, mMarkerUid))
        mMarker = f;
    for (int i = 0; i < mEntries.count; ++i)
    {
        Entry& e = mEntries.items[i];
        auto* box = dynamic_cast<CGuiFrame_CheckBox*>(FindByUid(document, e.uid));
        if (!box)
            continue;
        // The callback holds a pointer to this effect, so the box must not call it once the effect
        // is gone. It is how Update learns whether the press ended inside the box.
        box->SetReleaseCallback([this](CGuiFrame_CheckBox* b, bool inside) { OnRadioButtonReleased(b, inside); });
        e.frame = box;
        if (box->IsChecked())
            SnapTo(box);
    }
}

bool CEffectRadioButtonMarker::Start(CGuiFrame* trigger)
{
    if (mEntries.count == 0 || !mMarker || !trigger || trigger->GetType() != GUI_CHECKBOX ||
        !mEntries.Has(trigger->GetUid()))
        return false;
    // Keeps the place the marker leaves from, so that a release outside the box can send it back
    // there. A start in mid-run goes on from the present position without a jump.
    mStart = mCurrent;
    mTarget = CentredOn(trigger);
    mElapsed = 0.0f;
    mReleasedInside = false;
    mReturning = false;
    mState = 1;
    return true;
}

void CEffectRadioButtonMarker::OnRadioButtonReleased(CGuiFrame*, bool inside)
{
    if (inside)
    {
        // Only noted here: Update ends the run, either on arrival or, when the marker already
        // waits in state 2, at its next call.
        mReleasedInside = true;
        return;
    }
    if (mActivationType == 0)
    {
        // The press was given up: the marker is put at the target and then runs back to where it
        // came from. mReturning lets that run end without a release inside.
        mCurrent = mTarget;
        mTarget = mStart;
        mElapsed = 0.0f;
        mReturning = true;
        mState = 1;
    }
}

void CEffectRadioButtonMarker::Update(float dt)
{
    if (mState == 2)
    {
        if (mReleasedInside)
        {
            mState = 0;
            Finish();
        }
        return;
    }
    if (mState != 1)
        return;
    const float step = AdvanceStep(dt);
    const Vector2 delta = mTarget - mCurrent;
    const Vector2 before = mCurrent;
    mCurrent = mCurrent + delta * step;
    bool finish = false;
    // At pixel magnitudes a float cannot come within 0.0001 of every target:
    // a step that no longer moves the marker counts as arrival too, so the run
    // ends.
    const bool stalled = step > 0.0f && mCurrent.x == before.x && mCurrent.y == before.y;
    if (Length(delta) <= kEffectArrival || stalled)
    {
        mCurrent = mTarget;
        // With activation type 0 the marker may arrive while the button is still held, so it waits
        // in state 2 for the release. Other types, and a run back, end on arrival.
        if (mActivationType != 0 || mReleasedInside || mReturning)
        {
            mState = 0;
            finish = true;
        }
        else
            mState = 2;
    }
    if (mMarker)
        mMarker->SetPosPixels(Vector2i(static_cast<int>(mCurrent.x), static_cast<int>(mCurrent.y)));
    // Reported after the marker has been moved, so the callback finds it in its final place.
    if (finish)
        Finish();
}

void CEffectRadioButtonMarker::CaptureBaseLayout()
{
    if (!mMarker)
        return;
    // Marker positions are in pixels, so after a change of screen size the marker is centred again
    // on the checked box. Boxes without a frame are skipped.
    for (int i = 0; i < mEntries.count; ++i)
        if (mEntries.items[i].frame && mEntries.items[i].frame->IsChecked())
            SnapTo(mEntries.items[i].frame);
}

void CEffectRadioButtonMarker::WriteKeys(CXmlNode* node) const
{
    node->AddAttributeVec2("MarkerPosition", mCurrent, 1);
    node->AddAttributeFloat("InterpolationSpeed", mInterpolationSpeed, 1);
    node->AddAttributeUInt("MarkerFrameUid", mMarkerUid);
    node->AddAttributeInt("NumAttachedRadioButtons", mEntries.count);
    // All uids become attributes of one element, numbered from 1 as "RadioButton1Uid", in the form
    // IndexRadioButtons looks for.
    CXmlNode* list = node->AddElement("AttachedRadioButtons");
    for (int i = 0; i < mEntries.count; ++i)
    {
        char key[32];
        std::snprintf(key, sizeof(key), "RadioButton%dUid", i + 1);
        list->AddAttributeUInt(key, mEntries.items[i].uid);
    }
}

void CEffectRadioButtonMarker::ReadKeys(const CXmlNode* node)
{
    mInterpolationSpeed = node->GetAttributeFloat("InterpolationSpeed", 1.0f);
    mMarkerUid = node->GetAttributeUInt("MarkerFrameUid", 0);
    const int count = node->GetAttributeInt("NumAttachedRadioButtons", 0);
    const CXmlNode* list = node->FindElement("AttachedRadioButtons");
    if (!list || count <= 0)
        return;
    const std::vector<const CXmlAttribute*> index = IndexRadioButtons(list, count);
    for (int i = 1; i <= count; ++i)
    {
        const CXmlAttribute* a = i < static_cast<int>(index.size()) ? index[i] : nullptr;
        if (!a)
            return;
        // Base 0 takes decimal as well as hexadecimal with a 0x prefix, so "0x10" is read as 16.
        // Text that is no number gives 0.
        AddRadioButton(nullptr, static_cast<uint32_t>(std::strtoul(a->GetValue(), nullptr, 0)));
    }
}

// ---- Modifier ----

bool CEffectModifier::AddFrame(CGuiFrame* frame, uint32_t modifier, uint32_t uid)
{
    Entry* e = mEntries.Add(uid);
    if (!e)
        return false;
    e->frame = frame;
    e->modifier = modifier;
    return true;
}

void CEffectModifier::ResolveFrames(CGui* document)
{
    ResolveEntryFrames(document, mEntries, [](auto&, CGuiFrame*) {});
}

bool CEffectModifier::Start(CGuiFrame*)
{
    if (mEntries.count == 0)
        return false;
    // Nothing changes yet: the switch is made in the next Update, which also reports the end. This
    // effect has no duration.
    mPending = true;
    return true;
}

void CEffectModifier::Update(float)
{
    if (!mPending)
        return;
    for (int i = 0; i < mEntries.count; ++i)
    {
        const Entry& e = mEntries.items[i];
        if (!e.frame)
            continue;
        // The two pairs are independent, so one entry can enable and hide a frame at once. Within
        // a pair, enable wins over disable and show over hide when both bits are set.
        if (e.modifier & EMB_ENABLE)
            e.frame->SetEnabled(true);
        else if (e.modifier & EMB_DISABLE)
            e.frame->SetEnabled(false);
        if (e.modifier & EMB_SHOW)
            e.frame->SetVisible(true);
        else if (e.modifier & EMB_HIDE)
            e.frame->SetVisible(false);
    }
    // Cleared before the report, so a callback that starts the effect again is not undone.
    mPending = false;
    Finish();
}

void CEffectModifier::WriteKeys(CXmlNode* node) const
{
    node->AddAttributeInt("NumAttachedFrames", mEntries.count);
    CXmlNode* list = node->AddElement("AttachedFrames");
    for (int i = 0; i < mEntries.count; ++i)
    {
        CXmlNode* a = AddAttachedFrame(list, i);
        a->AddAttributeUInt("Modifier", mEntries.items[i].modifier);
        a->AddAttributeUInt("FrameUid", mEntries.items[i].uid);
    }
}

void CEffectModifier::ReadKeys(const CXmlNode* node)
{
    // A missing modifier is read as 0, which leaves the frame as it is.
    ReadAttachedFrames(node, [this](const CXmlNode* e)
                       { AddFrame(nullptr, e->GetAttributeUInt("Modifier", 0), e->GetAttributeUInt("FrameUid", 0)); });
}

}  // namespace Zek
