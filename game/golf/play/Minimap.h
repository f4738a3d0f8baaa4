#pragma once
// The minimap as the golf play sees it: the screens draw it, the golf logic feeds it. gMinimap is never
// null; the silent minimap draws nothing. The recording one keeps the calls for tests. Main thread only.

#include "engine/core/Array.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"

namespace Zek
{
class CGui;
}

class CMinimap
{
public:
    virtual ~CMinimap() = default;
    // frame: the GUI frame the map draws into ("MapFrame").
    virtual void Init(Zek::CGui* gui, const char* frame) = 0;
    virtual void Shutdown() = 0;
    virtual void Update(float dt, bool ballMoving, const Zek::Vector3& ballPosition, float headingDegrees,
                        bool flag) = 0;
    virtual void Draw() = 0;

    // Written by the golf logic: the map is shown, and it must render its top view again.
    bool mOn = false;
    bool mRedraw = false;
};

class CMinimapSilent : public CMinimap
{
public:
    void Init(Zek::CGui*, const char*) override {}
    void Shutdown() override {}
    void Update(float, bool, const Zek::Vector3&, float, bool) override {}
    void Draw() override {}
};

class CMinimapRecorder : public CMinimap
{
public:
    void Init(Zek::CGui* gui, const char* frame) override;
    void Shutdown() override;
    void Update(float dt, bool ballMoving, const Zek::Vector3& ballPosition, float headingDegrees, bool flag) override;
    void Draw() override;

    Zek::TArray<Zek::CStr> mCalls;
    Zek::Vector3 mLastBall{0.0f, 0.0f, 0.0f};
};

// Never null: the silent minimap until Minimap_Set installs another.
extern CMinimap* gMinimap;
void Minimap_Set(CMinimap* minimap);
