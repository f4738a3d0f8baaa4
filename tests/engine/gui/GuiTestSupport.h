#pragma once
// What the GUI tests share: a renderer on the recording GL stand-in (so that
// textures, the batcher and the render-target size exist without a display),
// named textures made in the test, and documents loaded from small ".gui" texts
// written into a scratch folder.

#include "engine/framework/Input.h"
#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"
#include "engine/render/Batcher.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/Texture.h"
#include "tests/engine/render/RendererFixture.h"
#include "tests/support/Scratch.h"

#include <string>
#include <vector>

class GuiFixture : public RendererFixture
{
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        gRenderer->SetSize(1920, 1080);
        ResetBatch();
    }
    void TearDown() override
    {
        ResetBatch();
        for (Texture* t : mTextures)
            gResourceFactory.ReleaseTexture(&t);
        mTextures.clear();
        RendererFixture::TearDown();
    }
    static void ResetBatch()
    {
        gDraw2D.batchCount = 0;
        gDraw2D.vertices.Clear();
        gDraw2D.indices.Clear();
    }
    // A named texture in the factory's cache, with the GUI's texture settings.
    Texture* MakeTexture(const char* name, int w, int h)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 200);
        Texture* t = gResourceFactory.CreateTexture(name, TEX_2D, PF_8888, w, h, 1, Zek::kGuiTextureFilter,
                                                    Zek::kGuiTextureWrap, pixels.data(), Zek::kGuiTextureFlags);
        if (t)
            mTextures.push_back(t);
        return t;
    }
    std::string WriteGui(const char* name, const std::string& text) { return mDir.WriteText(name, text.c_str()); }
    bool LoadText(Zek::CGui& gui, const std::string& text, const char* name = "doc.gui")
    {
        return gui.Load(WriteGui(name, text).c_str());
    }
    std::string ReadText(const std::string& path) { return ReadWholeFile(path); }
    static InputEvent Event(int type, int x = 0, int y = 0, int code = 0) { return InputEvent{type, code, x, y}; }

    ScratchDir mDir{"zel_gui_test_"};
    std::vector<Texture*> mTextures;
};
