#pragma once
// The 2-D drawing stack the GUI's GL tests share, once per suite: a renderer on the test context, the
// default textures, the shader classes, the engine's material library and the batcher; with text, also the
// font renderer and the English texts of the generated content. Open in SetUpTestSuite (false when anything
// is missing; without a display the tests skip through GL_TEST_SKIP_WITHOUT_CONTEXT), Close in
// TearDownTestSuite.
#include "engine/core/Localization.h"
#include "engine/render/Batcher.h"
#include "engine/render/FontRenderer.h"
#include "engine/render/Image.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "tests/engine/render/GlTestContext.h"
#include "tests/support/ResetCore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace GlDrawStack
{
inline int gMaterialLib = -1;
inline bool gWithText = false;

// Draws one picture of width x height off screen: a target cleared to the colour, the 2-D projection of that
// size, then `draw`; the pixels (RGBA, row 0 at the bottom), also written as "<name>.png" into GUISHOT_DIR
// when it is set.
inline std::vector<uint8_t> Picture(const char* name, int width, int height, const Zek::Vector4& clear,
                                    const std::function<void()>& draw)
{
    RenderTarget target;
    target.Init(name, width, height);
    Texture* colour = target.CreateAttachment(0, PF_8888, FILTER_NEAREST, WRAP_CLAMP);
    gRenderer->BindFrameBuffer(target.frameBuffer, true);
    gRenderer->SetSize(width, height);
    gRenderer->Clear(CLEAR_COLOR, clear, 1.0f);
    OverrideRenderProjection(Zek::Matrix4::Ortho(0.0f, float(width), float(height), 0.0f, 0.0f, 100.0f));
    draw();
    Draw2D_End();
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    EXPECT_TRUE(gRenderer->ReadTextureLevel(colour, pixels.data(), 0, 0, -1));
    RestoreRenderProjection();
    gRenderer->BindFrameBuffer(nullptr, true);
    target.Release(true);
    EXPECT_FALSE(gRenderer->CheckGLError());
    if (const char* shots = std::getenv("GUISHOT_DIR"))
        Image_SavePngFile((std::string(shots) + "/" + name + ".png").c_str(), pixels.data(), PF_8888, width, height,
                          true);
    return pixels;
}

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
