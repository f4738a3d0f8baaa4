#pragma once
// What the component tests share beyond SceneFixture: a material library written for the test (programs
// over an empty shader, so the recording GL builds them), a render queue that records what drawables
// hand it, and control of the frame number and frame time the components read.

#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/support/Scratch.h"

#include "engine/core/FrameTime.h"
#include "engine/core/Json.h"
#include "engine/render/Material.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/SceneServices.h"

#include <string>
#include <vector>

class RecordingQueue final : public ISceneRenderQueue
{
public:
    struct Item
    {
        Submesh* submesh;
        Material* material;
        Zek::Matrix4 world;
    };
    int AddSubmeshes(Submesh* const* submeshes, int count, const Zek::Matrix4& world, Material* const* materials,
                     int materialCount, void*) override
    {
        for (int i = 0; i < count; ++i)
            items.push_back({submeshes[i], i < materialCount && materials ? materials[i] : nullptr, world});
        return count;
    }
    std::vector<Item> items;
};

class ComponentFixture : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        ShaderClass_CreateAll();
        mScratch.WriteText("p.glsl", "void main() {}\n");
        SceneServices_SetRenderQueue(&mQueue);
        gFrameNumber = 1;
        gFrameTimes.Clear();
        gFrameTimes.Push(1.0f / 60.0f);
    }
    void TearDown() override
    {
        SceneServices_SetRenderQueue(nullptr);
        for (int n : mLoaded)
            gResourceFactory.UnloadMaterialLib(n);
        gResourceFactory.UnloadMaterialLib(1);
        SceneFixture::TearDown();
    }
    // A library of the given "Mat" lines plus the program "TestProg" they may use.
    int LoadMaterials(const std::string& body)
    {
        const std::string path = mScratch.WriteText("lib" + std::to_string(mLoaded.size()) + ".smt",
                                                    "<Materials>\n<Program Name=\"TestProg\" Shader=\"" +
                                                        mScratch.File("p.glsl") + "\"/>\n" + body + "</Materials>\n");
        const int n = gResourceFactory.LoadMaterialLib(path.c_str(), -1);
        if (n >= 0)
            mLoaded.push_back(n);
        return n;
    }
    static void NextFrame(float dt)
    {
        ++gFrameNumber;
        gFrameTimes.Push(dt);
    }
    static cJSON* Parse(const std::string& text) { return cJSON_Parse(text.c_str()); }

    ScratchDir mScratch{"zel_component_test_"};
    RecordingQueue mQueue;
    std::vector<int> mLoaded;
};
