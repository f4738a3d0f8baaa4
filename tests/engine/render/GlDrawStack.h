#pragma once
// The 2-D drawing stack the GUI's GL tests share, once per suite: a renderer on the test context, the
// default textures, the shader classes, the engine's material library and the batcher; with text, also the
// font renderer and the English texts of the generated content. Open in SetUpTestSuite (false when anything
// is missing; without a display the tests skip through GL_TEST_SKIP_WITHOUT_CONTEXT), Close in
// TearDownTestSuite.
#include "engine/core/Localization.h"
#include "engine/render/Batcher.h"
#include "engine/render/FontRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "tests/engine/render/GlTestContext.h"
#include "tests/support/ResetCore.h"

namespace GlDrawStack
{
inline int gMaterialLib = -1;
inline bool gWithText = false;

inline bool Open(const char* title, bool withText)
{
    if (!GlTestContext::Open(320, 240, title))
        return false;
    TestReset_Log();
    gRenderer = new Renderer();
    if (!gRenderer->Init(false))
        return false;
    gResourceFactory.CreateDefaultTextures();
    ShaderClass_CreateAll();
    gMaterialLib = gResourceFactory.LoadMaterialLib("content/materials/engine.smt", 0);
    if (gMaterialLib < 0 || !Draw2D_Init())
        return false;
    gWithText = withText;
    return !withText || (gFontRenderer.Init(1024, 1024) && Localization_Load("content_parvane/localization/eng.xml"));
}

inline void Close()
{
    if (gRenderer)
    {
        if (gWithText)
        {
            gFontRenderer.Shutdown();
            gFontRenderer.Clear();
        }
        Draw2D_Shutdown();
        if (gMaterialLib >= 0)
            gResourceFactory.UnloadMaterialLib(gMaterialLib);
        gMaterialLib = -1;
        ShaderClass_DeleteAll();
        gResourceFactory.ReportLeaks();
        delete gRenderer;
        gRenderer = nullptr;
    }
    gWithText = false;
    GlTestContext::Close();
}
}  // namespace GlDrawStack
