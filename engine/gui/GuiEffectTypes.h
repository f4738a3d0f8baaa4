/*
 * Declares the effects a CGuiFrame can own in its two slots and drive through the CEffect
 * interface. The frame calls Start, and only a true result makes it pass later updates to Update;
 * ResetForReverse is likewise forwarded only while the effect runs. Entries live by value in a
 * fixed EffectEntries array, so attaching a frame allocates nothing here. The frames themselves
 * are plain pointers that the effects do not own, which is why each class forwards RemoveFrame to
 * its entry list. The two scaling classes share their percentages, factors and progress through
 * ScaleState.
 */
#pragma once
// The six GUI effects: sweeps between positions, scaling, scaling that pushes
// neighbours aside, alpha fades, the radio-button marker and the one-step
// modifier. Each keeps up to eight attached entries that name frames by uid;
// ResolveFrames fills in the frames, and entries whose frame was not found are
// passed over. Main thread only.

#include "engine/core/Vector.h"
#include "engine/gui/GuiEffect.h"

#include <cstdint>

namespace Zek
{
class CGuiFrame_CheckBox;

// Sizes the array in EffectEntries, so raising it enlarges every effect object.
constexpr int kEffectMaxEntries = 8;
constexpr float kEffectArrival = 0.0001f;

// Each class below hands its own value to the CEffect constructor, and CGuiFrame::FindEffectByType
// searches by that code.
enum EffectTypeCode
{
    EFFECT_SWEEP = 0,
    EFFECT_SCALING = 1,
    EFFECT_SCALING_SWEEPING = 2,
    EFFECT_ALPHA_FADE = 3,
    EFFECT_RADIO_MARKER = 4,
    EFFECT_MODIFIER = 5,
};

// Fixed room for the attached entries; adds are refused when full or when the
// uid is already held.
template <class Entry>
struct EffectEntries
{
    Entry items[kEffectMaxEntries];
    int count = 0;

    // A linear search over the used part of the array; slots from count upwards may still hold old
    // data and are not looked at.
    bool Has(uint32_t uid) const
    {
        for (int i = 0; i < count; ++i)
            if (items[i].uid == uid)
                return true;
        return false;
    }
    // The new entry has only its uid set, so the caller must fill in the rest and must check for
    // null first. The pointer aims into the array: a later Remove can put another entry in that
    // place, so do not keep it.
    Entry* Add(uint32_t uid)
    {
        if (count >= kEffectMaxEntries || Has(uid))
            return nullptr;
        // Remove leaves stale values behind the last used slot, so the slot is reset before it is
        // reused.
        items[count] = Entry();
        items[count].uid = uid;
        return &items[count++];
    }
    // Matches by frame pointer, not by uid, and drops the first match only. An unknown frame
    // changes nothing.
    void Remove(CGuiFrame* frame)
    {
        for (int i = 0; i < count; ++i)
            if (items[i].frame == frame)
            {
                // The last entry fills the gap, so the order is not kept: removing the first of A,
                // B, C leaves C, B. When the match is the last entry it is copied onto itself.
                items[i] = items[--count];
                return;
            }
    }
};

class CEffectSweep : public CEffect
{
public:
    struct Entry
    {
        CGuiFrame* frame = nullptr;
        Vector2 start{0.0f, 0.0f};
        Vector2 end{0.0f, 0.0f};
        Vector2 current{0.0f, 0.0f};
        float alphaStart = 1.0f;
        float alphaEnd = 1.0f;
        float alpha = 1.0f;
        uint32_t uid = 0;
        bool done = false;
    };
    CEffectSweep() : CEffect(EFFECT_SWEEP, "Effect_Sweep") {}
    void ResolveFrames(CGui* document) override;
    // A false result leaves the owning frame idle, so its next TryStartEffect asks again.
    bool Start(CGuiFrame* trigger) override;
    void Update(float dt) override;
    // Drops the entry that points to this frame, so that later work on the entries does not reach
    // it.
    void RemoveFrame(CGuiFrame* frame) override { mEntries.Remove(frame); }
    void WriteKeys(CXmlNode* node) const override;
    void ReadKeys(const CXmlNode* node) override;
    bool AddFrame(CGuiFrame* frame, const Vector2& start, const Vector2& end, float alphaStart, float alphaEnd,
                  uint32_t uid);

    int mIndex = 0;
    bool mSimultaneous = false;
    bool mAlphaFade = false;
    int mState = 0;
    EffectEntries<Entry> mEntries;

private:
    bool Step(Entry& entry, float dt);
};

// Shared by the two scaling types: the scale and alpha approach of one update.
struct ScaleState
{
    float baseScale = 1.0f;
    float baseAlpha = 1.0f;
    float scaleFactor = 1.0f;
    float alphaFactor = 1.0f;
    float scalePercentage = 0.0f;
    float alphaPercentage = 0.0f;
    float scale = 1.0f;
    float alpha = 1.0f;
    bool alphaFade = false;
    int state = 0;  // 0 idle, 1 forward, 2 reverse
    // Sets the percentage and its factor together, as they must agree. The percentage is a change
    // from the normal size: 25 gives 1.25, -50 gives 0.5 and 0 gives 1.
    void SetScalePercentage(float p)
    {
        scalePercentage = p;
        scaleFactor = 1.0f + p / 100.0f;
    }
    // The same rule for alpha: -100 gives a factor of 0, and 0 leaves the alpha as it is.
    void SetAlphaPercentage(float p)
    {
        alphaPercentage = p;
        alphaFactor = 1.0f + p / 100.0f;
    }
};

class CEffectScaling : public CEffect
{
public:
    struct Entry
    {
        CGuiFrame* frame = nullptr;
        // Kept per entry, because every attached frame has a base size of its own.
        Vector2 baseSize{0.0f, 0.0f};
        float baseAlpha = 1.0f;
        uint32_t uid = 0;
        bool scaleUp = false;
    };
    CEffectScaling() : CEffect(EFFECT_SCALING, "Effect_Scaling") {}
    void ResolveFrames(CGui* document) override;
    bool Start(CGuiFrame* trigger) override;
    // Reached through CGuiFrame::ReverseCurrentEffect. Of the effects here, only the two scaling
    // ones override it.
    void ResetForReverse() override;
    void Update(float dt) override;
    // CGuiFrame::CaptureEffectBaseLayouts calls this on both slots, whether or not an effect is
    // running.
    void CaptureBaseLayout() override;
    void RemoveFrame(CGuiFrame* frame) override { mEntries.Remove(frame); }
    void WriteKeys(CXmlNode* node) const override;
    void ReadKeys(const CXmlNode* node) override;
    bool AddFrame(CGuiFrame* frame, const Vector2& baseSize, uint32_t uid, bool scaleUp);

    ScaleState mScale;
    EffectEntries<Entry> mEntries;
};

class CEffectScalingSweeping : public CEffect
{
public:
    struct Entry
    {
        CGuiFrame* frame = nullptr;
        Vector2 basePos{0.0f, 0.0f};
        float baseAlpha = 1.0f;
        uint32_t uid = 0;
    };
    CEffectScalingSweeping() : CEffect(EFFECT_SCALING_SWEEPING, "Effect_Scaling_Sweeping") {}
    void ResolveFrames(CGui* document) override;
    bool Start(CGuiFrame* trigger) override;
    void ResetForReverse() override;
    void Update(float dt) override;
    void CaptureBaseLayout() override;
    void RemoveFrame(CGuiFrame* frame) override { mEntries.Remove(frame); }
    void WriteKeys(CXmlNode* node) const override;
    void ReadKeys(const CXmlNode* node) override;
    bool AddFrame(CGuiFrame* frame, const Vector2& basePos, uint32_t uid);

    // The scaled frame is held apart from mEntries with its own uid, so it takes none of the eight
    // places and RemoveFrame does not look at it.
    CGuiFrame* mFrameToScale = nullptr;
    Vector2 mBaseSize{0.0f, 0.0f};
    ScaleState mScale;
    int mHorizontalSweep = 0;
    int mVerticalSweep = 0;
    uint32_t mFrameToScaleUid = 0;
    EffectEntries<Entry> mEntries;
};

class CCEffectAlphaFade : public CEffect
{
public:
    struct Entry
    {
        CGuiFrame* frame = nullptr;
        float alphaStart = 1.0f;
        float alphaEnd = 1.0f;
        float alpha = 1.0f;
        uint32_t uid = 0;
        bool done = false;
    };
    CCEffectAlphaFade() : CEffect(EFFECT_ALPHA_FADE, "Effect_AlphaFade") {}
    void ResolveFrames(CGui* document) override;
    bool Start(CGuiFrame* trigger) override;
    void Update(float dt) override;
    void RemoveFrame(CGuiFrame* frame) override { mEntries.Remove(frame); }
    void WriteKeys(CXmlNode* node) const override;
    void ReadKeys(const CXmlNode* node) override;
    bool AddFrame(CGuiFrame* frame, float alphaStart, float alphaEnd, uint32_t uid);

    int mIndex = 0;
    bool mSimultaneous = false;
    int mState = 0;
    EffectEntries<Entry> mEntries;

private:
    bool Step(Entry& entry, float dt);
};

class CEffectRadioButtonMarker : public CEffect
{
public:
    struct Entry
    {
        CGuiFrame* frame = nullptr;  // a check box
        uint32_t uid = 0;
    };
    CEffectRadioButtonMarker() : CEffect(EFFECT_RADIO_MARKER, "Effect_RadioButtonMarker") {}
    void ResolveFrames(CGui* document) override;
    bool Start(CGuiFrame* trigger) override;
    void Update(float dt) override;
    void CaptureBaseLayout() override;
    void RemoveFrame(CGuiFrame* frame) override { mEntries.Remove(frame); }
    void WriteKeys(CXmlNode* node) const override;
    void ReadKeys(const CXmlNode* node) override;
    bool AddRadioButton(CGuiFrame* checkBox, uint32_t uid);
    void SnapTo(CGuiFrame* checkBox);
    void OnRadioButtonReleased(CGuiFrame* checkBox, bool inside);

    // Like the scaled frame above, the marker stands outside mEntries; the entries are for the
    // check boxes.
    CGuiFrame* mMarker = nullptr;
    Vector2 mCurrent{0.0f, 0.0f};
    Vector2 mStart{0.0f, 0.0f};
    Vector2 mTarget{0.0f, 0.0f};
    uint32_t mMarkerUid = 0;
    bool mReleasedInside = false;
    bool mReturning = false;
    int mState = 0;  // 0 idle, 1 moving, 2 arrived and waiting
    EffectEntries<Entry> mEntries;

private:
    Vector2 CentredOn(CGuiFrame* checkBox) const;
};

// Separate bits, so one entry can carry several changes: 5 stands for enable and show together.
enum EffectModifierBit
{
    EMB_ENABLE = 1,
    EMB_DISABLE = 2,
    EMB_SHOW = 4,
    EMB_HIDE = 8,
};

class CEffectModifier : public CEffect
{
public:
    struct Entry
    {
        CGuiFrame* frame = nullptr;
        // A combination of EffectModifierBit values; 0 holds none of them.
        uint32_t modifier = 0;
        uint32_t uid = 0;
    };
    CEffectModifier() : CEffect(EFFECT_MODIFIER, "Effect_Modifier") {}
    void ResolveFrames(CGui* document) override;
    bool Start(CGuiFrame* trigger) override;
    void Update(float dt) override;
    void RemoveFrame(CGuiFrame* frame) override { mEntries.Remove(frame); }
    void WriteKeys(CXmlNode* node) const override;
    void ReadKeys(const CXmlNode* node) override;
    bool AddFrame(CGuiFrame* frame, uint32_t modifier, uint32_t uid);

    bool mPending = false;
    EffectEntries<Entry> mEntries;
};

// The constructor of a built-in type code, or none.
EffectConstructor Effect_BuiltinConstructor(int typeCode);

}  // namespace Zek
