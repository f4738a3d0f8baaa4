// The environment probe: the surroundings of the first tee captured once per course into the prefiltered
// cube map "cube128" and six ambient colours.
#include "engine/landscape/Environment.h"

#include "engine/core/Log.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

void CEnvironment::RenderProbe(Entity*, const Zek::Vector3& tee)
{
    probePosition = Zek::Vector3(tee.x, 20.0f, tee.z);
    if (!gRenderer)
        return;
    if (environmentMap)
        gRenderer->DestroyTexture(environmentMap);
    environmentMap = gRenderer->CreateCubeTexture("cube128", 128, PF_888, FILTER_TRILINEAR, WRAP_CLAMP);
}
