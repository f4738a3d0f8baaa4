#pragma once
// What the scene tests share: a renderer on the recording GL stand-in (meshes need buffers), the engine
// log in a file the tests read, and meshes made from boxes.

#include "tests/support/GlRecorder.h"

#include "engine/core/Log.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshData.h"
#include "engine/render/Renderer.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/ShaderSource.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

class SceneFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mLog.Start();
        GlRecorder::Reset();
        gRenderer = new Renderer();
        ASSERT_TRUE(gRenderer->Init(false, GlRecorder::FakeLoader));
        gRenderer->SetSize(1920, 1080);
        gRenderer->SetViewportRect(0, 0, 1920, 1080);
        GlRecorder::SetRecording(false, false);
    }
    void TearDown() override
    {
        // Shader classes and sources stay registered until the engine shuts down; a test is its own run.
        ShaderClass_DeleteAll();
        ShaderSource_DeleteAll();
        delete gRenderer;
        gRenderer = nullptr;
        mLog.Stop();
    }

    std::string LogText() const { return mLog.Text(); }
    bool LogHas(const std::string& text) const { return mLog.Has(text); }
    int LogCount(const std::string& text) const
    {
        const std::string log = LogText();
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }

    LogCapture mLog;
};

// A box mesh of the half sizes, centred on the origin, with readable buffers.
inline Mesh* MakeBoxMesh(const char* name, float hx, float hy, float hz)
{
    MeshData box;
    box.BuildBox(hx, hy, hz);
    MeshCreateParams params;
    params.vertexBufferFlags = HWB_SHADOW;
    params.indexBufferFlags = HWB_SHADOW;
    return Mesh_CreateFromData(name, &box, 1, &params);
}
