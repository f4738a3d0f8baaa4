#pragma once
// The base of GUI effects: small animations a frame holds in its two effect
// slots. The frame starts, reverses and updates them and learns of their end
// through the finished callback; the effect types themselves register a
// constructor per type code (Effect_RegisterType). Without a registered type a
// record of that type creates nothing. Main thread only.

#include "engine/core/Str.h"

#include <functional>

namespace Zek
{
class CGui;
class CGuiFrame;
class CXmlNode;

class CEffect
{
public:
    explicit CEffect(int typeCode, const char* defaultName) : mName(defaultName), mTypeCode(typeCode) {}
    virtual ~CEffect() = default;
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;

    // Turns the frame uids of the effect into frame pointers of the document.
    virtual void ResolveFrames(CGui*) {}
    // Begins a run; false refuses.
    virtual bool Start(CGuiFrame*) { return true; }
    // Turns a run around.
    virtual void ResetForReverse() {}
    virtual void Update(float) {}
    // Measures the attached frames again after the screen size changed.
    virtual void CaptureBaseLayout() {}
    virtual void RemoveFrame(CGuiFrame*) {}
    // The type's own record keys and attached entries.
    virtual void WriteKeys(CXmlNode*) const {}
    virtual void ReadKeys(const CXmlNode*) {}

    static float CubicInOut(float t)
    {
        if (t < 0.5f)
            return 4.0f * t * t * t;
        const float u = 2.0f * t - 2.0f;
        return 0.5f * u * u * u + 1.0f;
    }
    // The shared timing rule: the elapsed time of the run moves on by dt within
    // 0..1, and the step factor of this update is its easing times the speed
    // times dt.
    float AdvanceStep(float dt)
    {
        mElapsed += dt;
        mElapsed = mElapsed < 0.0f ? 0.0f : (mElapsed > 1.0f ? 1.0f : mElapsed);
        return CubicInOut(mElapsed) * mInterpolationSpeed * dt;
    }

    // Reports the end of a run to whoever placed the effect.
    void Finish()
    {
        if (mFinishedCallback)
            mFinishedCallback(mId);
    }

    std::function<void(int)> mFinishedCallback;
    float mElapsed = 0.0f;
    float mInterpolationSpeed = 1.0f;
    int mId = 0;
    int mActivationType = 0;
    CStr mName;
    bool mReversing = false;
    int mTypeCode = 0;
};

// Constructs an effect of one type code (0..5). The six built-in types are
// registered from the start; registering none for a code restores its built-in
// type.
using EffectConstructor = CEffect* (*)();
void Effect_RegisterType(int typeCode, EffectConstructor constructor);

// Creates an effect of the type for the frame and places it in the frame's
// first free slot: its id is the frame's count of created effects, its finished
// callback the frame's OnEffectFinished, and a second effect of a type gets a
// number after its default name. None for an unknown type or a full frame.
CEffect* CreateEffect(CGuiFrame* frame, int typeCode);

}  // namespace Zek
